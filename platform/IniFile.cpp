/*
 * Keeps an ini file in memory as a list of raw lines and scans that list for each lookup, so
 * comments and blank lines survive a rewrite. The constructor fills the list once; later changes
 * to the file by other programs are not seen. Reads and writes both find their line through
 * FindKey. A write edits the list, saves all of it, and puts the old list back when the save
 * fails.
 */
#include "platform/IniFile.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <string>

namespace {

AnsiString Trim(const AnsiString& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool SameName(const AnsiString& a, const AnsiString& b) { return text::UpperLatin(a) == text::UpperLatin(b); }

// Text after the first closing bracket is ignored: "[Main] x" names the section "Main". Pass a
// null name to test the line only.
bool IsSection(const AnsiString& line, AnsiString* name) {
  const AnsiString t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  const auto close = t.find(']');
  if (close == AnsiString::npos) return false;
  if (name) *name = Trim(t.substr(1, close - 1));
  return true;
}

// The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". A header such as
// "[x]=1" would pass as a key too, so FindKey tests IsSection first.
bool IsKey(const AnsiString& line, AnsiString* key, AnsiString* value) {
  const AnsiString t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  const auto eq = t.find('=');
  if (eq == AnsiString::npos) return false;
  if (key) *key = Trim(t.substr(0, eq));
  if (value) *value = Trim(t.substr(eq + 1));
  return true;
}

} // namespace

TIniFile::TIniFile(const AnsiString& fileName) : fileName_(fileName) { Load(); }

void TIniFile::Load() {
  lines_.clear();
  const auto data = fs1251::ReadAll(fileName_);
  if (!data) return;
  AnsiString cur;
  for (std::uint8_t b : *data) {
    if (b == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines_.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(b);
    }
  }
  // A last line without a newline still counts, while a file that ends in one gets no extra empty
  // line.
  if (!cur.empty()) lines_.push_back(cur);
}

bool TIniFile::Save() const {
  AnsiString out;
  // Line ends become CRLF throughout, whatever the file had before.
  for (const auto& l : lines_) out += l + "\r\n";
  // Replaced as a whole: a write that fails keeps the file as it was.
  return fs1251::ReplaceFile(fileName_, out.data(), out.size());
}

// With duplicate sections the first one wins.
int TIniFile::FindSection(const AnsiString& section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    AnsiString name;
    if (IsSection(lines_[i], &name) && SameName(name, section)) return static_cast<int>(i);
  }
  return -1;
}

// The search ends at the next header, so keys under a second section of the same name are not
// found. Among duplicate keys the first wins.
int TIniFile::FindKey(const AnsiString& section, const AnsiString& key) const {
  const int s = FindSection(section);
  if (s < 0) return -1;
  for (std::size_t i = static_cast<std::size_t>(s) + 1; i < lines_.size(); ++i) {
    if (IsSection(lines_[i], nullptr)) break;
    AnsiString k;
    if (IsKey(lines_[i], &k, nullptr) && SameName(k, key)) return static_cast<int>(i);
  }
  return -1;
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& key) const {
  return FindKey(section, key) >= 0;
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) const {
  const int i = FindKey(section, key);
  // The default stands in for a missing key only; a key with nothing after '=' reads as empty.
  if (i < 0) return def;
  AnsiString value;
  IsKey(lines_[static_cast<std::size_t>(i)], nullptr, &value);
  // A value written in quotes reads without them, as the profile functions do.
  if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
    value = value.substr(1, value.size() - 2);
  return value;
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  const auto before = lines_;
  const int k = FindKey(section, key);
  if (k >= 0) {
    // The whole line is replaced: the key takes the caller's spelling, and spaces around '=' are
    // lost.
    lines_[static_cast<std::size_t>(k)] = key + "=" + value;
  } else {
    int s = FindSection(section);
    if (s < 0) {
      lines_.push_back("[" + section + "]");
      lines_.push_back(key + "=" + value);
    } else {
      // After the section's last key line.
      std::size_t at = static_cast<std::size_t>(s) + 1;
      // Comments count as well as keys, blank lines do not. With the header at 0, keys at 1 and 2,
      // a blank at 3 and the next header at 4, at ends as 3 and the new key goes in before the
      // blank.
      for (std::size_t i = at; i < lines_.size() && !IsSection(lines_[i], nullptr); ++i)
        if (!Trim(lines_[i]).empty()) at = i + 1;
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
    }
  }
  if (!Save()) {
    // Memory goes back to what it held before the call, so a later write does not carry the failed
    // change to disk.
    lines_ = before;
    throw EIniFileException("Unable to write to " + fileName_);
  }
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& key) {
  const int k = FindKey(section, key);
  if (k < 0) return;
  const auto before = lines_;
  lines_.erase(lines_.begin() + k);
  if (!Save()) lines_ = before;
}
