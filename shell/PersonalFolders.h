// The containment rule of the personal folders: everything the shell
// creates, writes, lists or removes for a pupil lies in or below
// AppDir + "folders\". Names come from what pupils type, so a path that
// resolves elsewhere (through ".." or separators) is treated as not writable.
#pragma once

#include "platform/Text.h"

// AppDir + "folders\".
AnsiString FoldersRoot();
// path lies in or below FoldersRoot().
bool InPersonalArea(const AnsiString& path);
// path lies strictly below FoldersRoot() (never the root itself).
bool BelowPersonalArea(const AnsiString& path);
// ForceDirs below FoldersRoot(), only when every level it would create lies
// in the personal area; answers whether it was allowed to run.
bool ForcePersonalDirs(const AnsiString& relativePath);
