// The catalogue of the book's media types: each type's folder below the
// content root, the caption of its viewer window and whether a Flash viewer
// of the type may print and save. Type keys compare exactly, case included.
#pragma once

#include "content/uAssocArray.h"
#include "platform/Text.h"

class TMediaObjects {
public:
  TMediaObjects();

  // "data\" + folder + "\"; "" for a type the catalogue does not hold.
  AnsiString GetFolder(const AnsiString& mediaType) const;
  AnsiString GetCaption(const AnsiString& mediaType) const;
  bool IsPrintable(const AnsiString& mediaType) const;
  bool IsSavable(const AnsiString& mediaType) const;
  // The file exists and loads as a Flash movie with at least one frame.
  bool CheckMovie(const AnsiString& fileName) const;

  TAssocStringArray Folders;
  TAssocStringArray Captions;
  TAssocStringArray Printable;
  TAssocStringArray Savable;
};
