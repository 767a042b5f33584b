// Program folder and content root, text and folder utilities, deciphered
// copies, desktop links and window/video services shared by the shell and
// the viewer windows.
#pragma once

#include "platform/Text.h"

#include <vector>

using TStringList = std::vector<AnsiString>;

// ---- Program folder and content root --------------------------------------

// The program folder: the current directory at start plus "\".
extern AnsiString AppDir;
// The content root, ending with "\": AppDir, or the content disc's root.
extern AnsiString DataDir;

// The installation's "InstallMode" value; "" when missing.
AnsiString ReadInstallMode();
// The mount point of the content disc (an optical disc whose root holds
// "start.swf"; the last in mount-point order wins), without a trailing
// separator; "" when there is none.
AnsiString FindContentDrive();
// The disc at the mount point answers a capacity query.
bool IsDriveReady(const AnsiString& mountPoint);
// Fixes AppDir and DataDir as the start code does.
void FormProgramFolders();
// Empties DataDir, then AppDir (end of the program).
void ClearProgramFolders();

// ---- Text and folder utilities --------------------------------------------

// Appends the pieces of s split at sep to list; answers list's count.
int SplitString(TStringList& list, const AnsiString& s, char sep);
// s without any of the characters in chars.
AnsiString RemoveChars(const AnsiString& s, const AnsiString& chars);
// Deletes the folder with everything in it; a missing folder is no error;
// raises EInOutError when a folder cannot be entered or removed.
void DeleteTree(const AnsiString& dir);
// Creates each missing level of path (levels separated by "\") below base.
void ForceDirs(const AnsiString& base, const AnsiString& path);
