// The in-memory byte stream.
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const TMemoryStream& s) { return std::string(s.Data.begin(), s.Data.end()); }

TEST(MemoryStreamTest, WritesAndReadsAtThePosition) {
  TMemoryStream s;
  s.Write("hello", 5);
  EXPECT_EQ(s.Position, 5u);
  s.Position = 1;
  s.Write("EL", 2);  // overwrites inside, does not grow
  EXPECT_EQ(Bytes(s), "hELlo");
  s.Position = 3;
  s.Write("LO!", 3);  // grows past the end
  EXPECT_EQ(Bytes(s), "hELLO!");

  char buf[8] = {};
  s.Position = 4;
  EXPECT_EQ(s.Read(buf, sizeof buf), 2u);  // only what is there
  EXPECT_EQ(std::string(buf, 2), "O!");
  EXPECT_EQ(s.Position, 6u);
  EXPECT_EQ(s.Read(buf, 1), 0u);
}

TEST(MemoryStreamTest, PositionsPastTheEnd) {
  TMemoryStream s(std::vector<std::uint8_t>{'a', 'b'});
  char c = 0;
  s.Position = 10;
  EXPECT_EQ(s.Read(&c, 1), 0u);  // nothing to read, position kept
  EXPECT_EQ(s.Position, 10u);
  s.Write("z", 1);  // the gap is filled with zeros
  EXPECT_EQ(Bytes(s), std::string("ab\0\0\0\0\0\0\0\0z", 11));
}

TEST(MemoryStreamTest, SetSizeKeepsThePositionInside) {
  TMemoryStream s(std::vector<std::uint8_t>{1, 2, 3, 4});
  s.Position = 4;
  s.SetSize(2);
  EXPECT_EQ(s.Size(), 2u);
  EXPECT_EQ(s.Position, 2u);
  s.SetSize(5);
  EXPECT_EQ(s.Position, 2u);
  EXPECT_EQ(s.Memory()[4], 0);
  s.Write(nullptr, 0);  // an empty write changes nothing
  EXPECT_EQ(s.Size(), 5u);
}

} // namespace
