// Splits the argument texts of the movie's store commands into fields at ";".
#pragma once

#include "content/uMisc.h"

// The signature of SplitString: appends the pieces, answers the count.
using TSplitter = int (*)(TStringList& list, const AnsiString& text, char separator);

class TDBParser {
public:
  explicit TDBParser(TSplitter splitter) : Splitter(splitter) {}

  // Appends the fields of text to list; answers the list's count.
  int Parse(TStringList& list, const AnsiString& text) const { return Splitter(list, text, ';'); }

  const TSplitter Splitter;
};
