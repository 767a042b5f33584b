// A settings file in the Windows profile format ("[Section]" lines and
// "Key=Value" lines), read and written as the program's ini file. Section
// and key names compare without regard to Latin letter case. Every write goes
// to disk at once, the file replaced as a whole (fs1251::ReplaceFile), so a
// failed write leaves it as it was and raises EIniFileException
// ("Unable to write to <file>").
#pragma once

#include "Text.h"

#include <string>
#include <vector>

class TIniFile {
public:
  explicit TIniFile(const AnsiString& fileName);

  bool ValueExists(const AnsiString& section, const AnsiString& key) const;
  AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) const;
  void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  void WriteInteger(const AnsiString& section, const AnsiString& key, int value);
  // Removes the key; a missing key or a failed write is no error.
  void DeleteKey(const AnsiString& section, const AnsiString& key);
  void UpdateFile() {}

  const AnsiString& FileName() const { return fileName_; }

private:
  struct Line {
    AnsiString text;
  };
  void Load();
  bool Save() const;
  int FindSection(const AnsiString& section) const;
  int FindKey(const AnsiString& section, const AnsiString& key) const;

  AnsiString fileName_;
  std::vector<AnsiString> lines_;
};
