// Text conversions between code page 1251 and UTF-8, UTF-16 and QString.
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

using namespace std::string_literals;

// Characters of code page 1251 with their bytes, across the upper half.
struct MappedChar {
  unsigned char byte;
  char16_t wide;
  const char* utf8;
};

// The letters from 0xC0 to 0xFF lie at a fixed distance of 0x350 from their Unicode values (0xC0 +
// 0x350 = 0x410, 0xFF + 0x350 = 0x44F). Ё, ё and the signs below 0xC0 do not follow that rule, so
// a conversion by offset alone would fail on them. The no-break space is written as an escape
// because it could not be told from a plain space here.
const MappedChar kMapped[] = {
    {0x80, u'\u0402', "Ђ"}, {0x88, u'\u20AC', "€"}, {0x97, u'\u2014', "—"}, {0xA0, u'\u00A0', "\u00A0"},
    {0xA8, u'\u0401', "Ё"}, {0xB8, u'\u0451', "ё"}, {0xB9, u'\u2116', "№"}, {0xC0, u'\u0410', "А"},
    {0xDF, u'\u042F', "Я"}, {0xE0, u'\u0430', "а"}, {0xFF, u'\u044F', "я"},
};

TEST(TextTest, MapsTheBytesOfCodePage1251BothWays) {
  for (const auto& m : kMapped) {
    SCOPED_TRACE(int(m.byte));
    const AnsiString ansi(1, static_cast<char>(m.byte));
    EXPECT_EQ(text::AnsiToUtf8(ansi), m.utf8);
    EXPECT_EQ(text::Utf8ToAnsi(m.utf8), ansi);
    EXPECT_EQ(text::AnsiToWide(ansi), WideString(1, m.wide));
    EXPECT_EQ(text::WideToAnsi(WideString(1, m.wide)), ansi);
    EXPECT_EQ(text::ToQString(ansi), QString(QChar(m.wide)));
    EXPECT_EQ(text::FromQString(QString(QChar(m.wide))), ansi);
  }
}

TEST(TextTest, EveryByteButTheUndefinedOneSurvivesTheRoundTrip) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end. Byte 0 is included, as a string of length one.
  for (int b = 0; b < 256; ++b) {
    const AnsiString ansi(1, static_cast<char>(b));
    const AnsiString expected = b == 0x98 ? "?" : ansi;  // 0x98 has no character
    EXPECT_EQ(text::Utf8ToAnsi(text::AnsiToUtf8(ansi)), expected) << b;
    EXPECT_EQ(text::WideToAnsi(text::AnsiToWide(ansi)), expected) << b;
  }
}

TEST(TextTest, WholeTextsKeepTheirLengthAndEmbeddedZeros) {
  // The s suffix carries the length of the literal; as a plain C string it would end at the zero
  // and lose the "x".
  const AnsiString ansi = "Вельмира 8а"_cp + "\0x"s;
  EXPECT_EQ(ansi, "\xC2\xE5\xEB\xFC\xEC\xE8\xF0\xE0 8\xE0\0x"s);
  // The sizes differ between the forms: nine Cyrillic letters, a space, "8", the zero and "x" are
  // 13 bytes in the code page, but 22 in UTF-8, where each of those letters takes two.
  EXPECT_EQ(text::AnsiToUtf8(ansi), "Вельмира 8а\0x"s);
  EXPECT_EQ(text::Utf8ToAnsi(text::AnsiToUtf8(ansi)), ansi);
  EXPECT_EQ(text::WideToAnsi(text::AnsiToWide(ansi)), ansi);
  EXPECT_EQ(text::FromQString(text::ToQString(ansi)), ansi);
  EXPECT_EQ(text::AnsiToUtf8(""), "");
  EXPECT_EQ(text::Utf8ToAnsi(""), "");
}

// UTF-8 that code page 1251 cannot hold, or that is no valid UTF-8: each
// character (or each broken piece) becomes one "?", the rest is kept.
struct Utf8Case {
  // Becomes the suffix of the test's name, so it must be unique within the suite and made of
  // letters and digits.
  const char* name;
  std::string utf8;
  AnsiString ansi;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; failures then show the case's name.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8ToAnsiTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToAnsiTest, Converts) { EXPECT_EQ(text::Utf8ToAnsi(GetParam().utf8), GetParam().ansi); }

// Literals are split before a "b" or "a" because a hex escape takes in every hex digit that
// follows: "\x80b" would be one oversized escape. In CutFourByteSequence the three bytes F0 9F 98
// give a single "?", "b" is kept, and the whole pair D0 90 still becomes А, byte 0xC0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToAnsiTest,
    ::testing::Values(Utf8Case{"LatinWithAccent", "caf\xC3\xA9!", "caf?!"},
                      Utf8Case{"ThreeByteCharacter", "a\xE4\xB8\xAD" "b", "a?b"},
                      Utf8Case{"FourByteCharacter", "a\xF0\x9F\x98\x80" "b", "a?b"},
                      Utf8Case{"StrayContinuationByte", "a\x80" "b", "a?b"},
                      Utf8Case{"InvalidLeadByte", "a\xFF" "b", "a?b"},
                      Utf8Case{"TruncatedAtTheEnd", "ab\xD0", "ab?"},
                      // A broken sequence must not swallow the characters after it.
                      Utf8Case{"TruncatedBeforeAscii", "\xE2\x82" "ab", "?ab"},
                      Utf8Case{"LeadByteBeforeAscii", "\xD0" "ab", "?ab"},
                      Utf8Case{"ThreeByteLeadBeforeTheLastByte", "\xE2" "a", "?a"},
                      Utf8Case{"CutFourByteSequence", "\xF0\x9F\x98" "b\xD0\x90", "?b\xC0"},
                      // Overlong forms are no characters: "/" and "." must not appear.
                      Utf8Case{"OverlongSlash", "a\xC0\xAF" "b", "a?b"},
                      Utf8Case{"OverlongDotDot", "\xE0\x80\xAE\xE0\x80\xAE", "??"},
                      Utf8Case{"OverlongNul", "a\xC0\x80" "b", "a?b"},
                      Utf8Case{"EncodedSurrogate", "a\xED\xA0\x80" "b", "a?b"},
                      Utf8Case{"BeyondUnicode", "a\xF4\x90\x80\x80" "b", "a?b"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WideCase {
  const char* name;
  WideString wide;
  AnsiString ansi;
};
void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideToAnsiTest : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideToAnsiTest, Converts) {
  EXPECT_EQ(text::WideToAnsi(GetParam().wide), GetParam().ansi);
  // The length is passed explicitly, so the QString gets exactly the units of the case, lone
  // surrogates included.
  const QString q = QString::fromUtf16(GetParam().wide.data(), static_cast<qsizetype>(GetParam().wide.size()));
  EXPECT_EQ(text::FromQString(q), GetParam().ansi);
}

INSTANTIATE_TEST_SUITE_P(Cases, WideToAnsiTest,
                         ::testing::Values(WideCase{"Cyrillic", u"Привет", "Привет"_cp},
                                           WideCase{"OutsideTheCodePage", u"a\u00E9\u4E2D" "b", "a??b"},
                                           WideCase{"SurrogatePairIsOneCharacter", u"a\U0001F600b", "a?b"},
                                           WideCase{"LoneHighSurrogate", u"a\xD800" "b", "a?b"},
                                           WideCase{"LoneLowSurrogate", u"a\xDC00", "a?"},
                                           WideCase{"C1Control", u"\u0098", "?"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextTest, RepresentableTellsWhatCodePage1251KeepsWhole) {
  struct Case {
    std::string utf8;
    bool whole;
  };
  // "a?b" counts as whole: a question mark in the text itself must not be mistaken for the
  // substitute of a lost character.
  const Case cases[] = {{"", true},          {"Петров Иван", true}, {"a?b", true},      {"№ «книга» €", true},
                        {"Łódź", false},     {"Jürgen", false},     {"日本", false},    {"😀", false},
                        {"\xff\xfe", false}, {"\xd0", false},      {"a\xc0\xaf" "b", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(text::Representable8(c.utf8), c.whole) << c.utf8;
    const QString q = QString::fromUtf8(c.utf8.data(), static_cast<qsizetype>(c.utf8.size()));
    // QString::fromUtf8 puts U+FFFD in place of broken input, so "\xff\xfe" comes back as other
    // bytes and skips the UTF-16 check.
    if (q.toUtf8().toStdString() == c.utf8) {  // valid UTF-8: the same answer for its UTF-16 form
      EXPECT_EQ(text::Representable(std::u16string_view(reinterpret_cast<const char16_t*>(q.utf16()),
                                                        static_cast<std::size_t>(q.size()))),
                c.whole)
          << c.utf8;
    }
  }
  EXPECT_FALSE(text::Representable(u"\xD83D"));  // a lone surrogate
}

TEST(TextTest, UpperLatinChangesOnlyLatinLetters) {
  EXPECT_EQ(text::UpperLatin("abz AZ 09_"), "ABZ AZ 09_");
  // ё is byte 0xB8 and has a capital in the code page, yet it must stay as it is; only "van"
  // changes.
  EXPECT_EQ(text::UpperLatin("ёжик Ivan"_cp), "ёжик IVAN"_cp);
  EXPECT_EQ(text::UpperLatin(""), "");
}

} // namespace
