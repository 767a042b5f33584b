// Text inside the program is 8-bit code page 1251 (AnsiString). These are the
// only conversions to the outside world: UTF-16 (movies, Qt) and UTF-8 (file
// names, the database, settings files). A character that code page 1251 has
// no byte for becomes "?".
#pragma once

#include <QString>
#include <string>
#include <string_view>

using AnsiString = std::string;   // code page 1251 bytes
using WideString = std::u16string; // UTF-16, as the movie speaks

namespace text {

AnsiString Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
AnsiString WideToAnsi(std::u16string_view wide);
// Every character of the text has a byte in code page 1251 (WideToAnsi and
// Utf8ToAnsi keep it whole).
bool Representable(std::u16string_view wide);
bool Representable8(std::string_view utf8);
WideString AnsiToWide(std::string_view ansi);
QString ToQString(std::string_view ansi);
AnsiString FromQString(const QString& s);

// Upper-cases the Latin letters a..z only (the rest is left as it is).
AnsiString UpperLatin(std::string_view s);

} // namespace text

// "Вельмира"_cp: a UTF-8 literal of the source turned into code page 1251.
inline AnsiString operator""_cp(const char* s, std::size_t n) {
  return text::Utf8ToAnsi(std::string_view(s, n));
}
