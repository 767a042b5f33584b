/*
 * Turns script values into text, numbers and truth values, and builds addition, equality and
 * less-than on those conversions. NumberToString() and StringToNumber() do the work between text
 * and numbers; ToString() and ToNumber() choose by the value's type and pass on to them. The
 * operators first decide from the operand types whether to work on text or on numbers, then
 * convert both sides under the same movie version, which can change the result for undefined, null
 * and empty text. Nothing here keeps state, and text that is no number gives NaN instead of an
 * error.
 */
#include "Values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace flash::as {
namespace {

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

} // namespace

std::u16string NumberToString(double d) {
  if (std::isnan(d)) return u"NaN";
  if (std::isinf(d)) return d > 0 ? u"Infinity" : u"-Infinity";
  if (d == 0) return u"0";  // also -0
  // Whole numbers below 1e15 print in full; 1e15 itself takes the path below and becomes "1e+15".
  if (std::fabs(d) < 1e15 && d == std::trunc(d)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", d);
    return Ascii(buf);
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  std::string s = buf;
  // "1e-07" -> "1e-7", "1e+021" -> "1e+21".
  const auto e = s.find('e');
  if (e != std::string::npos) {
    // Steps over the 'e' and the sign that always follows it; at least one digit is kept.
    std::size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
  }
  return Ascii(s);
}

double StringToNumber(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  if (b == e) return std::nan("");
  std::string t;
  for (std::size_t i = b; i < e; ++i) {
    // Past this check the narrowing cast loses nothing.
    if (s[i] > 0x7F) return std::nan("");
    t.push_back(static_cast<char>(s[i]));
  }
  // "0x1F" gives 1 * 16 + 15 = 31. "0x" alone and "-0x1F" fall through to the decimal reader,
  // which stops at the x and gives NaN.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    double v = 0;
    for (std::size_t i = 2; i < t.size(); ++i) {
      const char c = t[i];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return std::nan("");
      v = v * 16 + digit;
    }
    return v;
  }
  // [sign] digits [. digits] [e [sign] digits], at least one digit before the exponent.
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  // Counts the digits on both sides of the point, so ".5" and "5." pass and "." does not.
  std::size_t mantissa = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissa;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissa;
  }
  if (mantissa == 0) return std::nan("");
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
    if (exp == 0) return std::nan("");
  }
  if (i != t.size()) return std::nan("");
  // The form is checked above because strtod also takes texts such as "inf" and "nan" and ignores
  // trailing characters.
  return std::strtod(t.c_str(), nullptr);
}

std::u16string ToString(const Value& v, int swfVersion) {
  switch (v.type) {
    case Value::Type::Undefined: return swfVersion >= 7 ? u"undefined" : u"";
    case Value::Type::Null: return u"null";
    case Value::Type::Boolean: return v.boolean ? u"true" : u"false";
    case Value::Type::Number: return NumberToString(v.number);
    case Value::Type::String: return v.string;
  }
  return {};
}

double ToNumber(const Value& v, int swfVersion) {
  switch (v.type) {
    case Value::Type::Undefined:
    case Value::Type::Null: return swfVersion >= 7 ? std::nan("") : 0.0;
    case Value::Type::Boolean: return v.boolean ? 1.0 : 0.0;
    case Value::Type::Number: return v.number;
    case Value::Type::String:
      if (v.string.empty() && swfVersion < 7) return 0.0;
      return StringToNumber(v.string);
  }
  return 0;
}

bool ToBoolean(const Value& v, int swfVersion) {
  switch (v.type) {
    case Value::Type::Undefined:
    case Value::Type::Null: return false;
    case Value::Type::Boolean: return v.boolean;
    case Value::Type::Number: return v.number != 0 && !std::isnan(v.number);
    case Value::Type::String:
      if (swfVersion >= 7) return !v.string.empty();
      {
        // In version 6 "abc" and "0" are both false; from version 7 on both are true.
        const double d = StringToNumber(v.string);
        return d != 0 && !std::isnan(d);
      }
  }
  return false;
}

Value Add2(const Value& a, const Value& b, int swfVersion) {
  // "1" + 2 gives "12", while true + 2 gives 3.
  if (a.type == Value::Type::String || b.type == Value::Type::String)
    return Value::String(ToString(a, swfVersion) + ToString(b, swfVersion));
  return Value::Number(ToNumber(a, swfVersion) + ToNumber(b, swfVersion));
}

bool Equals2(const Value& a, const Value& b, int swfVersion) {
  using T = Value::Type;
  const bool aNothing = a.type == T::Undefined || a.type == T::Null;
  const bool bNothing = b.type == T::Undefined || b.type == T::Null;
  // Undefined equals null but not 0 or "", even in version 6, where ToNumber() would make it 0.
  if (aNothing || bNothing) return aNothing && bNothing;
  if (a.type == b.type) {
    switch (a.type) {
      case T::Boolean: return a.boolean == b.boolean;
      case T::Number: return a.number == b.number;  // NaN equals nothing
      case T::String: return a.string == b.string;
      default: return true;
    }
  }
  // Mixed types meet as numbers (a boolean counts 1 or 0).
  return ToNumber(a, swfVersion) == ToNumber(b, swfVersion);
}

Value Less2(const Value& a, const Value& b, int swfVersion) {
  // Two texts compare by character code, so "10" < "9" is true, while "10" against the number 9
  // compares as numbers and is false.
  if (a.type == Value::Type::String && b.type == Value::Type::String) return Value::Bool(a.string < b.string);
  const double x = ToNumber(a, swfVersion), y = ToNumber(b, swfVersion);
  if (std::isnan(x) || std::isnan(y)) return Value::Undefined();
  return Value::Bool(x < y);
}

} // namespace flash::as
