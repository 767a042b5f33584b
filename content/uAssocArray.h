// An ordered string-to-string map: pairs stay in the order they were added,
// a key may occur more than once, and a lookup answers the first equal key.
#pragma once

#include "platform/Text.h"

#include <vector>

class TAssocStringArray {
public:
  void Add(const AnsiString& key, const AnsiString& value);
  // The value of the first pair whose key equals key exactly; "" otherwise.
  AnsiString GetValue(const AnsiString& key) const;
  // True when some pair has this key.
  bool Has(const AnsiString& key) const;
  int Count() const { return static_cast<int>(Keys.size()); }

  std::vector<AnsiString> Keys;
  std::vector<AnsiString> Values;
};
