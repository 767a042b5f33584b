// The reversible text encoding of stored passwords and the remembered log-in.
#include "content/uCrypto.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

using namespace std::string_literals;

// Byte i (from 1) is combined with key character (i mod 10) + 1: "B" for the
// first byte, ..., "J" for the ninth, "A" for the tenth, "B" again for the
// eleventh.
const AnsiString kKey = "ABCDEFGHIJ";

struct EncodeCase {
  const char* name;
  AnsiString plain;
  AnsiString hex;
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTextTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTextTest, EncodesAndDecodesBack) {
  const auto& c = GetParam();
  EXPECT_EQ(EncodeText(c.plain, kKey), c.hex);
  EXPECT_EQ(DecodeText(c.hex, kKey), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeTextTest,
    ::testing::Values(EncodeCase{"Empty", "", ""},  //
                      EncodeCase{"OneByte", "a", "23"},  // 0x61 ^ 'B'
                      EncodeCase{"TwoBytes", "ab", "2321"},
                      EncodeCase{"KeyWrapsAfterTenBytes", "aaaaaaaaaaa", "2322252427262928" "2B2023"},
                      EncodeCase{"CyrillicIsOneByte", "Я"_cp, "9D"},  // 0xDF ^ 'B'
                      EncodeCase{"HighResult", "\xBD", "FF"},         // upper-case letters, high half first
                      EncodeCase{"Name", "Иванов;8a"_cp, "8AA1A4A8A8A573712B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEncodingTest, EveryByteValueRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    const AnsiString plain = "x" + AnsiString(1, static_cast<char>(b));  // byte 2 uses key character "C"
    const AnsiString hex = EncodeText(plain, kKey);
    ASSERT_EQ(hex.size(), 4u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), AnsiString::npos) << hex;
    EXPECT_EQ(DecodeText(hex, kKey), plain) << b;  // also 'C', its key character, which encodes to "00"
  }
}

// A plain character equal to its key character gives the pair "00"; the
// text goes on after it (remembered classes such as "7б" hold one for some
// keys), and the encoded form stays as it always was.
TEST(TextEncodingTest, AZeroByteIsACharacterLikeAnyOther) {
  EXPECT_EQ(EncodeText("aCa", kKey), "230025");
  EXPECT_EQ(DecodeText("230025", kKey), "aCa");
  EXPECT_EQ(EncodeText("B", kKey), "00");
  EXPECT_EQ(DecodeText("00", kKey), "B");
  EXPECT_EQ(DecodeText("0023", kKey), "B`");  // 0x23 ^ 'C'
  EXPECT_EQ(DecodeText("0000000000", kKey), "BCDEF");
  EXPECT_EQ(EncodeText("a\0b"s, kKey), "234326");  // a zero byte of the plain text is kept
  EXPECT_EQ(DecodeText("234326", kKey), "a\0b"s);
  // A class "7б" under a key whose second and third characters are "7" and
  // "б": both of its bytes encode to zero.
  const AnsiString key = "x7"_cp + "б"_cp + "1234567";
  EXPECT_EQ(EncodeText("7б"_cp, key), "0000");
  EXPECT_EQ(DecodeText("0000", key), "7б"_cp);
}

struct DecodeCase {
  const char* name;
  AnsiString hex;
  AnsiString plain;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTextTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, Decodes) { EXPECT_EQ(DecodeText(GetParam().hex, kKey), GetParam().plain); }

INSTANTIATE_TEST_SUITE_P(
    Inputs, DecodeTextTest,
    ::testing::Values(DecodeCase{"LowerCase", "9d", "Я"_cp}, DecodeCase{"MixedCase", "fF", "\xBD"},
                      DecodeCase{"OddLengthDropsTheLastCharacter", "232", "a"},
                      DecodeCase{"SingleCharacter", "2", ""},
                      DecodeCase{"StopsAtABlank", "23 221", "a"},
                      DecodeCase{"StopsAtACharacterAbove_f", "23g121", "a"},
                      DecodeCase{"StopsBelow_0", "23/121", "a"},
                      // Characters between the digits and the letters, and
                      // beyond F, count as -1: 16 * -1 + 0 = 0xF0 (mod 256).
                      DecodeCase{"ColonCountsMinusOne", "G0", "\xB2"},    // 0xF0 ^ 'B'
                      DecodeCase{"SecondMinusOne", "0:", "\xBD"},         // 0xFF ^ 'B'
                      DecodeCase{"BothMinusOne", "@Z", "\xAD"},           // 0xEF ^ 'B'
                      DecodeCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEncodingTest, ShortKeysFollowTheSameRule) {
  // With "XY" byte 1 uses "Y", byte 2 "X", byte 3 "Y".
  EXPECT_EQ(EncodeText("aaa", "XY"), "383938");
  EXPECT_EQ(DecodeText("383938", "XY"), "aaa");
  EXPECT_EQ(EncodeText("ab", ""), "");  // no key, nothing encoded
  EXPECT_EQ(DecodeText("2321", ""), "");
}

TEST(TextEncodingTest, TheProgramsKeyIsTheSetting) {
  testing_support::UseTestSettings();
  EXPECT_EQ(TextEncodingKey(), testing_support::TestSettings().textEncodingKey);
  const AnsiString s = "Сидорова"_cp;
  EXPECT_EQ(DecodeText(EncodeText(s, TextEncodingKey()), TextEncodingKey()), s);
}

} // namespace
