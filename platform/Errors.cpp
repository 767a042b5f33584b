/*
 * Turns text into a signed 32-bit integer in one pass over blanks, sign, base prefix and digits,
 * throwing EConvertError for whatever breaks that order or range.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

int StrToInt(const std::string& s) {
  // Leading blanks are allowed, as are a sign and "$" or "0x" for
  // hexadecimal; anything else (trailing blanks too) is not an integer.
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) { negative = s[i] == '-'; ++i; }
  int base = 10;
  if (i < n && s[i] == '$') { base = 16; ++i; }
  else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { base = 16; i += 2; }
  // Without a digit after the blanks, sign or prefix, the loop below would not run and the result
  // would be 0.
  if (i >= n) throw EConvertError("'" + s + "' is not a valid integer value");
  long long value = 0;
  for (; i < n; ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else throw EConvertError("'" + s + "' is not a valid integer value");
    value = value * base + d;
    // Tested after each digit, so the next multiplication cannot overflow the long long, however
    // long the text.
    if (value > 0x100000000LL) throw EConvertError("'" + s + "' is not a valid integer value");
  }
  // Hexadecimal without a minus may fill all 32 bits: "$FFFFFFFF" gives -1, while decimal
  // 4294967295 fails the range check below.
  if (base == 16 && !negative && value <= 0xFFFFFFFFLL) {
    return static_cast<int>(static_cast<unsigned int>(value));
  }
  // Negating in 64 bits lets "-2147483648" through.
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) throw EConvertError("'" + s + "' is not a valid integer value");
  return static_cast<int>(value);
}
