/*
 * Keeps pairs in two parallel vectors: Add pushes to both, and the linear lookups rely on equal
 * indexes in Keys and Values belonging together.
 */
#include "content/uAssocArray.h"

void TAssocStringArray::Add(const AnsiString& key, const AnsiString& value) {
  Keys.push_back(key);
  Values.push_back(value);
}

AnsiString TAssocStringArray::GetValue(const AnsiString& key) const {
  for (std::size_t i = 0; i < Keys.size(); ++i)
    if (Keys[i] == key) return Values[i];
  return {};
}

bool TAssocStringArray::Has(const AnsiString& key) const {
  for (const auto& k : Keys)
    if (k == key) return true;
  return false;
}
