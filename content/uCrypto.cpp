/*
 * Turns disguised names back into plain ones through a fixed table, and converts text to and from
 * hexadecimal by XOR with a repeating key. EncodeText and DecodeText share KeyChar, so both walk
 * the key in step and one undoes the other when given the same key. TextEncodingKey supplies the
 * configured key, which the two functions take as a parameter instead of reading it themselves.
 */
#include "content/uCrypto.h"

#include "platform/Settings.h"

#include <array>
#include <utility>

AnsiString GetExtension(const AnsiString& fileName) {
  // The search runs from the front, so "a.b.swf" gives "b.swf", and a name ending in its only dot
  // gives an empty string.
  const auto p = fileName.find('.');
  if (p == AnsiString::npos) return fileName;
  return fileName.substr(p + 1);
}

namespace {
// Tried in this order; the first exact match wins.
constexpr std::array<std::pair<const char*, const char*>, 21> kUnmask = {{
    {"dfg", "swf"},          {"vcx", "jpg"},           {"rte", "avi"},        {"uyt", "doc"},
    {"data1", "animation"},  {"data2", "article"},     {"data3", "biography"}, {"data4", "description"},
    {"data5", "geomap"},     {"data6", "interact"},    {"data7", "interest"}, {"data8", "lab"},
    {"data9", "photo"},      {"data10", "picture"},    {"data11", "slide"},   {"data12", "table"},
    {"data13", "test"},      {"data14", "video"},      {"data15", "vocab"},   {"data16", "wpage"},
    {"data17", "xrestomatia"},
}};

// Key character used for plain byte number i (from 1): key[(i mod L) + 1].
inline unsigned char KeyChar(const AnsiString& key, std::size_t i) {
  // An empty key would divide by zero here, so both callers return before their loops. With the
  // key "abc", i = 1, 2, 3 picks b, c, a.
  return static_cast<unsigned char>(key[i % key.size()]);
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
} // namespace

AnsiString UnmaskName(const AnsiString& s) {
  for (const auto& [disguised, plain] : kUnmask)
    if (s == disguised) return plain;
  return s;
}

AnsiString EncodeText(const AnsiString& text, const AnsiString& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  AnsiString out;
  if (key.empty()) return out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 1; i <= text.size(); ++i) {
    // 'A' (41 hex) under the one-character key "B" (42 hex) gives 3, written as "03" with the high
    // digit first.
    const unsigned char b = static_cast<unsigned char>(text[i - 1]) ^ KeyChar(key, i);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

AnsiString DecodeText(const AnsiString& hex, const AnsiString& key) {
  AnsiString bytes;
  if (key.empty()) return bytes;
  const std::size_t pairs = hex.size() / 2;
  for (std::size_t k = 0; k < pairs; ++k) {
    const unsigned char c1 = static_cast<unsigned char>(hex[2 * k]);
    const unsigned char c2 = static_cast<unsigned char>(hex[2 * k + 1]);
    // Bytes collected before the stop are kept and still deciphered below.
    if (c1 < 48 || c1 > 102 || c2 < 48 || c2 > 102) break;
    // A zero byte is a character equal to its key character, not the end of
    // the text: every pair counts.
    bytes += static_cast<char>((16 * HexValue(c1) + HexValue(c2)) & 0xFF);
  }
  for (std::size_t i = 1; i <= bytes.size(); ++i)
    bytes[i - 1] = static_cast<char>(static_cast<unsigned char>(bytes[i - 1]) ^ KeyChar(key, i));
  return bytes;
}

const AnsiString& TextEncodingKey() { return settings::Current().textEncodingKey; }
