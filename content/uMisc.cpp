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

bool InPersonalArea(const AnsiString& path) { return fs1251::IsInside(path, FoldersRoot()); }

bool BelowPersonalArea(const AnsiString& path) {
  return InPersonalArea(path) && fs1251::NormalPosix(path) != fs1251::NormalPosix(FoldersRoot());
}

bool PersonalLevelsContained(const AnsiString& relativePath) {
  // The levels as ForceDirs makes them: each prefix of the path split at "\".
  TStringList levels;
  SplitString(levels, relativePath + "\\", '\\');
  AnsiString at = FoldersRoot();
  for (const AnsiString& level : levels) {
    if (!InPersonalArea(at + level)) return false;
    at += level + "\\";
  }
  return true;
}

bool ForcePersonalDirs(const AnsiString& relativePath) {
  if (!PersonalLevelsContained(relativePath)) return false;
  ForceDirs(FoldersRoot(), relativePath);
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

namespace {
[[noreturn]] void RaiseInOut(const AnsiString& what) {
  const int code = errno;
  throw EInOutError(what + ": " + std::strerror(code), code);
}
} // namespace

void DeleteTree(const AnsiString& folder) {
  // The folder's own name, without trailing separators, so that a link is
  // seen as the link it is.
  AnsiString dir = folder;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  const AnsiString remembered = fs1251::GetCurrentDir();
  // A link is removed as a link: what it points to is no part of the tree.
  if (fs1251::IsLink(dir)) {
    if (!fs1251::DeleteFile(dir)) RaiseInOut("cannot remove " + dir);
    return;
  }
  if (!fs1251::DirectoryExists(dir)) return;
  fs1251::SetReadOnly(dir, false);  // outcome not tested
  if (!fs1251::SetCurrentDir(dir)) RaiseInOut("cannot enter " + dir);

  try {
    const auto entries = fs1251::ListDir(".");
    if (entries) {
      for (const auto& e : *entries) {
        if (e.name == "." || e.name == "..") continue;
        if (e.attr.directory) {
          DeleteTree(dir + "\\" + e.name);
        } else {
          fs1251::SetReadOnly(dir + "\\" + e.name, false);
          fs1251::DeleteFile(e.name);  // a failed deletion shows when the folder is removed
        }
      }
    }
  } catch (...) {
    fs1251::SetCurrentDir(remembered);
    throw;
  }

  if (!fs1251::SetCurrentDir(remembered)) RaiseInOut("cannot return to " + remembered);
  if (!fs1251::RemoveDir(dir)) RaiseInOut("cannot remove " + dir);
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
