// The error classes and the integer conversion StrToInt.
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <optional>

namespace {

// Runs StrToInt over a table of texts, each paired with its number or with nullopt where
// EConvertError must be raised, and checks that EInOutError keeps its message and code when caught
// as its base class.
struct IntCase {
  const char* text;
  std::optional<int> value;  // nullopt: EConvertError
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.text; }

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ConvertsOrRaises) {
  const auto& c = GetParam();
  // Tests whether a value is present, not whether it is nonzero, so the row for "0" is still
  // compared as a number.
  if (c.value) {
    EXPECT_EQ(StrToInt(c.text), *c.value);
  } else {
    try {
      StrToInt(c.text);
      // Reached only if nothing was thrown; an exception of another type passes the handler and
      // fails the test as well.
      ADD_FAILURE() << "no error for '" << c.text << "'";
    } catch (const EConvertError& e) {
      // The message quotes the text unchanged, blanks included.
      EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid integer value");
    }
  }
}

// Leading blanks are accepted, trailing ones are not. 4294967296 is 2^32, which would wrap to 0 in
// 32 bits, so it must raise instead.
INSTANTIATE_TEST_SUITE_P(
    Decimal, StrToIntTest,
    ::testing::Values(IntCase{"0", 0}, IntCase{"42", 42}, IntCase{"-42", -42}, IntCase{"+7", 7},
                      IntCase{"007", 7}, IntCase{"  12", 12}, IntCase{"2147483647", INT_MAX},
                      IntCase{"-2147483648", INT_MIN}, IntCase{"2147483648", std::nullopt},
                      IntCase{"-2147483649", std::nullopt}, IntCase{"4294967296", std::nullopt},
                      IntCase{"99999999999999999999999", std::nullopt}, IntCase{"", std::nullopt},
                      IntCase{" ", std::nullopt}, IntCase{"-", std::nullopt}, IntCase{"12 ", std::nullopt},
                      IntCase{"1 2", std::nullopt}, IntCase{"- 5", std::nullopt}, IntCase{"1e3", std::nullopt},
                      IntCase{"3.0", std::nullopt}, IntCase{"abc", std::nullopt}, IntCase{"--1", std::nullopt}));

// Hex digits fill all 32 bits: $FFFFFFFF is read as -1, while $100000000 needs a 33rd bit and
// raises.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, StrToIntTest,
    ::testing::Values(IntCase{"$FF", 255}, IntCase{"$ff", 255}, IntCase{"0x1A", 26}, IntCase{"0X1a", 26},
                      IntCase{"$7FFFFFFF", INT_MAX}, IntCase{"$FFFFFFFF", -1}, IntCase{"-$10", -16},
                      IntCase{"$100000000", std::nullopt}, IntCase{"$", std::nullopt}, IntCase{"0x", std::nullopt},
                      IntCase{"$G", std::nullopt}, IntCase{"FF", std::nullopt}));

TEST(ErrorsTest, InOutErrorCarriesTheSystemCodeAndIsAnException) {
  try {
    throw EInOutError("cannot remove x", 39);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "cannot remove x");
    const auto* io = dynamic_cast<const EInOutError*>(&e);
    // Stops here on a failed cast, before the null pointer would be used.
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->ErrorCode, 39);
  }
}

} // namespace
