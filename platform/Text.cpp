#include "platform/Text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace text {
namespace {

// Code page 1251 has a byte for every code it decodes, so decoding never
// fails; encoding turns every character without a byte into "?". iconv does
// both directions; the table of the upper half is built once from it, which
// keeps the hot paths free of iconv calls and of per-call descriptor setup.
struct Cp1251Table {
  std::array<char16_t, 128> upper{};  // byte 0x80+i -> UTF-16 (0 = undefined)

  Cp1251Table() {
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    for (int i = 0; i < 128; ++i) {
      char in = static_cast<char>(0x80 + i);
      char out[4] = {};
      char* pin = &in;
      char* pout = out;
      size_t inLeft = 1, outLeft = sizeof out;
      if (cd != reinterpret_cast<iconv_t>(-1) && iconv(cd, &pin, &inLeft, &pout, &outLeft) != static_cast<size_t>(-1) &&
          outLeft == 2) {
        upper[i] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                         (static_cast<unsigned char>(out[1]) << 8));
      }
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }

  char16_t Decode(unsigned char b) const {
    if (b < 0x80) return b;
    const char16_t c = upper[b - 0x80];
    return c ? c : u'?';  // 0x98 is the only byte without a character
  }

  char Encode(char32_t c) const {
    if (c < 0x80) return static_cast<char>(c);
    for (int i = 0; i < 128; ++i)
      if (upper[i] == c) return static_cast<char>(0x80 + i);
    return '?';
  }
};

const Cp1251Table& Table() {
  static const Cp1251Table t;
  return t;
}

// Appends the code point to a UTF-8 text.
void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

} // namespace

AnsiString Utf8ToAnsi(std::string_view utf8) {
  const auto& t = Table();
  AnsiString out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    int len;
    if (b < 0x80) { c = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
    else { out += '?'; ++i; continue; }
    // A broken sequence (cut short, or followed by a byte that does not
    // continue it) becomes one "?" for the bytes that belong to it; what
    // follows is read again.
    int got = 1;
    while (got < len && i + got < utf8.size() && (static_cast<unsigned char>(utf8[i + got]) & 0xC0) == 0x80) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + got]) & 0x3F);
      ++got;
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are no
    // characters either: an overlong "/" or "." must not turn into one.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = got == len && c >= kLeast[len] && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
    out += valid ? t.Encode(c) : '?';
    i += static_cast<std::size_t>(got);
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  const auto& t = Table();
  std::string out;
  out.reserve(ansi.size() * 2);
  for (char ch : ansi) PutUtf8(out, t.Decode(static_cast<unsigned char>(ch)));
  return out;
}

AnsiString WideToAnsi(std::u16string_view wide) {
  const auto& t = Table();
  AnsiString out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      ++i;  // a surrogate pair is one character, and never one of code page 1251
      out += '?';
      continue;
    }
    out += t.Encode(c);
  }
  return out;
}

bool Representable(std::u16string_view wide) {
  const auto& t = Table();
  for (char16_t c : wide)
    if (c != u'?' && t.Encode(c) == '?') return false;
  return true;
}

bool Representable8(std::string_view utf8) { return AnsiToUtf8(Utf8ToAnsi(utf8)) == utf8; }

WideString AnsiToWide(std::string_view ansi) {
  const auto& t = Table();
  WideString out;
  out.reserve(ansi.size());
  for (char ch : ansi) out += t.Decode(static_cast<unsigned char>(ch));
  return out;
}

QString ToQString(std::string_view ansi) {
  const WideString w = AnsiToWide(ansi);
  return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
}

AnsiString FromQString(const QString& s) {
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())));
}

AnsiString UpperLatin(std::string_view s) {
  AnsiString out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

} // namespace text
