/*
 * Decides by resolved path what belongs to the folders area, and creates directories there once
 * each level has passed.
 */
#include "shell/PersonalFolders.h"

#include "content/uMisc.h"
#include "platform/Files.h"

AnsiString FoldersRoot() { return AppDir + "folders\\"; }

bool InPersonalArea(const AnsiString& path) { return fs1251::IsInside(path, FoldersRoot()); }

bool BelowPersonalArea(const AnsiString& path) {
  return InPersonalArea(path) && fs1251::NormalPosix(path) != fs1251::NormalPosix(FoldersRoot());
}

bool ForcePersonalDirs(const AnsiString& relativePath) {
  // The levels as ForceDirs makes them: each prefix of the path split at "\".
  TStringList pieces;
  SplitString(pieces, relativePath + "\\", '\\');
  AnsiString at = FoldersRoot();
  // Testing comes before ForceDirs, so a refused path creates nothing: "a\..\..\b" is refused at
  // the second "..".
  for (const auto& piece : pieces) {
    if (!InPersonalArea(at + piece)) return false;
    at += piece + "\\";
  }
  ForceDirs(FoldersRoot(), relativePath);
  return true;
}
