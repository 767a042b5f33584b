#include "content/uMisc.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Settings.h"

#include <cerrno>
#include <cstring>
#include <string>

AnsiString AppDir;
AnsiString DataDir;

// ---- Program folder and content root --------------------------------------

AnsiString ReadInstallMode() {
  try {
    return settings::ReadInstallMode();
  } catch (...) {
    return {};
  }
}

bool IsDriveReady(const AnsiString& mountPoint) { return drives::IsDriveReady(fs1251::ToPosix(mountPoint)); }

AnsiString FindContentDrive() {
  AnsiString result;
  // Every disc is tried; a later match replaces an earlier one.
  for (const std::string& mountPoint : drives::OpticalMountPoints()) {
    try {
      const AnsiString root = fs1251::FromNative(mountPoint);
      if (IsDriveReady(root) && fs1251::FileExists(root + "\\" + "start.swf")) result = root;
    } catch (...) {
      // this disc is no match
    }
  }
  return result;
}

void FormProgramFolders() {
  AppDir = fs1251::GetCurrentDir() + "\\";
  const AnsiString mode = ReadInstallMode();
  if (mode == "DVD") {
    const AnsiString drive = FindContentDrive();
    DataDir = drive.empty() ? AppDir : drive + "\\";
  } else {
    DataDir = AppDir;
  }
}

void ClearProgramFolders() {
  DataDir.clear();
  AppDir.clear();
}

// ---- Personal folders ------------------------------------------------------

AnsiString FoldersRoot() { return AppDir + "folders\\"; }

AnsiString NoPersonalFolder() { return ".."; }

bool IsPlainName(const AnsiString& name) { return name.find_first_of(AnsiString("\\/\0", 3)) == AnsiString::npos; }

AnsiString PupilFolder(const AnsiString& classPart, const AnsiString& surname, const AnsiString& name, char sep) {
  if (classPart.empty() || classPart == "." || classPart == ".." || !IsPlainName(classPart) || !IsPlainName(surname) ||
      !IsPlainName(name))
    return NoPersonalFolder();
  return classPart + sep + surname + " " + name;
}

AnsiString OwnFolder(const AnsiString& surname, const AnsiString& name) {
  if (!IsPlainName(surname) || !IsPlainName(name)) return NoPersonalFolder();
  return surname + " " + name;
}

namespace {
// A level ".." anywhere in the path, with either separator.
bool HasParentLevel(const AnsiString& path) {
  TStringList levels;
  AnsiString p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  SplitString(levels, p, '\\');
  for (const AnsiString& level : levels)
    if (level == "..") return true;
  return false;
}
} // namespace

bool ForcePersonalDirs(const AnsiString& relativePath) {
  if (HasParentLevel(relativePath)) return false;
  // The levels as ForceDirs makes them: each prefix of the path split at "\".
  TStringList pieces;
  SplitString(pieces, relativePath + "\\", '\\');
  AnsiString at;
  for (const AnsiString& piece : pieces) {
    at += piece;
    // An empty first level (an empty path) makes the folders folder itself.
    if (at.empty())
      fs1251::CreateDir(FoldersRoot());
    else
      fs1251::CreateDirBelow(FoldersRoot(), at);  // an existing folder or a failure is passed over
    at += "\\";
  }
  return true;
}

bool PersonalFolderExists(const AnsiString& userFolder) {
  return !HasParentLevel(userFolder) && fs1251::DirectoryExistsBelow(FoldersRoot(), userFolder);
}

bool WritePersonalFile(const AnsiString& userFolder, const AnsiString& name, const void* data, std::size_t size) {
  return fs1251::ReplaceFileBelow(FoldersRoot(), userFolder + "\\" + name, data, size);
}

TStringList PersonalFileNames(const AnsiString& userFolder) {
  TStringList names;
  if (const auto entries = fs1251::ListDirBelow(FoldersRoot(), userFolder))
    for (const auto& e : *entries)
      if (!e.name.empty() && e.name != "." && e.name != ".." && !e.attr.directory) names.push_back(e.name);
  return names;
}

namespace {
[[noreturn]] void RaiseInOut(const AnsiString& what) {
  const int code = errno;
  throw EInOutError(what + ": " + std::strerror(code), code);
}
} // namespace

bool DeletePupilFolder(const AnsiString& classPart, const AnsiString& surname, const AnsiString& name) {
  const AnsiString folder = PupilFolder(classPart, surname, name, '\\');
  if (folder == NoPersonalFolder()) return false;
  if (!fs1251::RemoveTreeBelow(FoldersRoot(), folder)) RaiseInOut("cannot remove " + FoldersRoot() + folder);
  return true;
}

// ---- Text and folder utilities --------------------------------------------

const AnsiString& ListItem(const TStringList& list, std::size_t index) {
  if (index >= list.size()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  return list[index];
}

int SplitString(TStringList& list, const AnsiString& s, char sep) {
  AnsiString piece;
  for (char c : s) {
    if (c == sep) {
      list.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) list.push_back(piece);
  return static_cast<int>(list.size());
}

AnsiString RemoveChars(const AnsiString& s, const AnsiString& chars) {
  AnsiString out = s;
  for (char c : chars) {
    AnsiString kept;
    kept.reserve(out.size());
    for (char k : out)
      if (k != c) kept += k;
    out.swap(kept);
  }
  return out;
}

void DeleteTree(const AnsiString& folder) {
  // The folder's own name, without trailing separators, so that a link is
  // seen as the link it is.
  AnsiString dir = folder;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  // A link is removed as a link: what it points to is no part of the tree.
  if (fs1251::IsLink(dir)) {
    if (!fs1251::DeleteFile(dir)) RaiseInOut("cannot remove " + dir);
    return;
  }
  if (!fs1251::DirectoryExists(dir)) return;
  // The tree is walked below its parent folder without following links, and
  // the current directory is never changed.
  const auto sep = dir.find_last_of("\\/");
  const AnsiString parent = sep == AnsiString::npos ? AnsiString(".") : sep == 0 ? AnsiString("/") : dir.substr(0, sep);
  const AnsiString name = sep == AnsiString::npos ? dir : dir.substr(sep + 1);
  if (!fs1251::RemoveTreeBelow(parent, name)) RaiseInOut("cannot remove " + dir);
}

void ForceDirs(const AnsiString& base, const AnsiString& path) {
  TStringList pieces;
  SplitString(pieces, path + "\\", '\\');
  AnsiString at = base;
  for (const auto& piece : pieces) {
    fs1251::CreateDir(at + piece);  // an existing folder or a failure is passed over
    at = at + piece + "\\";
  }
}
