// ActionScript values as the frame scripts see them, and the conversions of
// ActionScript 2 (movies of version 7 and later) between them. Movies of
// version 6 and earlier keep the older rules where these differ: undefined
// reads as "" and 0, null as 0, and a string is true when its number is not 0.
#pragma once

#include <string>
#include <string_view>

namespace flash::as {

struct Value {
  enum class Type { Undefined, Null, Boolean, Number, String };
  Type type = Type::Undefined;
  bool boolean = false;
  double number = 0;
  std::u16string string;

  static Value Undefined() { return {}; }
  static Value Null() { Value v; v.type = Type::Null; return v; }
  static Value Bool(bool b) { Value v; v.type = Type::Boolean; v.boolean = b; return v; }
  static Value Number(double d) { Value v; v.type = Type::Number; v.number = d; return v; }
  static Value String(std::u16string s) { Value v; v.type = Type::String; v.string = std::move(s); return v; }
};

// The language's number-to-text form: "NaN", "Infinity", "-Infinity",
// integers without a fraction, else up to 15 significant digits with an
// exponent such as "1e+21" or "1e-7" where the plain form gets long.
std::u16string NumberToString(double d);
// Text to number: blanks around it are ignored, "0x" introduces a
// hexadecimal integer, anything else that is no decimal number is NaN (the
// empty text included).
double StringToNumber(std::u16string_view s);

std::u16string ToString(const Value& v, int swfVersion);
double ToNumber(const Value& v, int swfVersion);
bool ToBoolean(const Value& v, int swfVersion);

// The operators of the actions of the same names.
Value Add2(const Value& a, const Value& b, int swfVersion);      // a + b
bool Equals2(const Value& a, const Value& b, int swfVersion);    // a == b
Value Less2(const Value& a, const Value& b, int swfVersion);     // a < b; undefined when a number is NaN

} // namespace flash::as
