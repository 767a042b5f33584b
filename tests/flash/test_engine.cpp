// The engine descriptor "FLASHOCX": accepted as the program ships it,
// refused when missing or damaged; no movie plays without an engine.
#include "FlashTestUtil.h"

#include <zlib.h>

#include <cstdio>
#include <functional>

using namespace flashtest;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Engine, TheShippedDescriptorStartsTheEngine) {
  flash::ResetEngine();
  EXPECT_FALSE(flash::EngineReady());
  StartEngine();
  EXPECT_TRUE(flash::EngineReady());
  flash::ResetEngine();
}

TEST(Engine, TheStreamIsReadFromItsStartAndNotKept) {
  flash::ResetEngine();
  {
    TMemoryStream stream(DescriptorBytes());
    stream.Position = stream.Size();
    flash::SetFlashCodeStream(stream);
  }
  EXPECT_TRUE(flash::EngineReady());
  flash::ResetEngine();
}

struct DamageCase {
  const char* name;
  std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> damage;
};

const DamageCase kDamage[] = {
    {"empty", [](auto) { return std::vector<std::uint8_t>{}; }},
    {"one_byte_changed",
     [](auto b) {
       b[30] ^= 0x01;
       return b;
     }},
    {"cut_short",
     [](auto b) {
       b.resize(b.size() / 2);
       return b;
     }},
    {"no_checksum",
     [](auto b) {
       const std::string s(b.begin(), b.end());
       return Bytes(s.substr(0, s.find("crc32=")));
     }},
    {"wrong_checksum",
     [](auto b) {
       const std::string s(b.begin(), b.end());
       return Bytes(s.substr(0, s.find("crc32=")) + "crc32=00000000\n");
     }},
    {"text_after_checksum",
     [](auto b) {
       b.insert(b.end(), {'x', '=', '1', '\n'});
       return b;
     }},
    {"a_windows_dll", [](auto) { return Bytes(std::string("MZ\x90\0\3\0\0\0", 8) + std::string(200, 'A')); }},
    {"huge", [](auto b) { b.resize(1u << 20, ' '); return b; }},
};

class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, RaisesAndStartsNothing) {
  flash::ResetEngine();
  EXPECT_THROW(flash::SetFlashCodeStream(TMemoryStream(GetParam().damage(DescriptorBytes()))), flash::EFlashError);
  EXPECT_FALSE(flash::EngineReady());
}

INSTANTIATE_TEST_SUITE_P(Descriptors, Damaged, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// A descriptor with a correct checksum.
std::vector<std::uint8_t> Signed(const std::string& body) {
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  char line[32];
  std::snprintf(line, sizeof line, "crc32=%08lx\n", crc);
  return Bytes(body + line);
}

TEST(Engine, RefusesAnotherEngineEvenWhenWellFormed) {
  flash::ResetEngine();
  EXPECT_THROW(flash::SetFlashCodeStream(TMemoryStream(Signed("VELMIRA-FLASH-ENGINE/1\nengine=gnash\nversion=9.0\n"))),
               flash::EFlashError);
  EXPECT_THROW(flash::SetFlashCodeStream(TMemoryStream(Signed("VELMIRA-FLASH-ENGINE/1\nengine=velmira-swf\nversion=10.1\n"))),
               flash::EFlashError);
  EXPECT_NO_THROW(flash::SetFlashCodeStream(TMemoryStream(Signed("VELMIRA-FLASH-ENGINE/1\r\nengine=velmira-swf\r\nversion=9.1\r\n"))));
  EXPECT_TRUE(flash::EngineReady());
  flash::ResetEngine();
}

TEST(Engine, PlayersMadeBeforeTheEngineLoadNothing) {
  flash::ResetEngine();
  swfgen::Movie m;
  m.frames(2);
  flash::TFlashPlayerControl early;
  StartEngine();
  flash::TFlashPlayerControl later;
  Load(early, m);
  Load(later, m);
  EXPECT_EQ(early.TotalFrames(), 0);
  EXPECT_EQ(later.TotalFrames(), 2);
  flash::ResetEngine();
}

} // namespace

