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

// ---- Personal folders ------------------------------------------------------
//
// Everything the program creates, writes, lists or removes for a pupil lies
// in or below AppDir + "folders\". Names come from what pupils type, so a
// path that resolves elsewhere (through ".." or separators) is treated as not
// writable.

// AppDir + "folders\".
AnsiString FoldersRoot();
// path lies in or below FoldersRoot().
bool InPersonalArea(const AnsiString& path);
// path lies strictly below FoldersRoot() (never the root itself).
bool BelowPersonalArea(const AnsiString& path);
// Every level that ForceDirs(FoldersRoot(), relativePath) would create lies
// in the personal area.
bool PersonalLevelsContained(const AnsiString& relativePath);
// ForceDirs below FoldersRoot(), only when PersonalLevelsContained; answers
// whether it was allowed to run.
bool ForcePersonalDirs(const AnsiString& relativePath);

// ---- Text and folder utilities --------------------------------------------

// The list's item at index; raises ERangeError past its end, as a string
// list does.
const AnsiString& ListItem(const TStringList& list, std::size_t index);
// Appends the pieces of s split at sep to list; answers list's count.
int SplitString(TStringList& list, const AnsiString& s, char sep);
// s without any of the characters in chars.
AnsiString RemoveChars(const AnsiString& s, const AnsiString& chars);
// Deletes the folder with everything in it; a missing folder is no error;
// raises EInOutError when a folder cannot be entered or removed.
void DeleteTree(const AnsiString& dir);
// Creates each missing level of path (levels separated by "\") below base.
void ForceDirs(const AnsiString& base, const AnsiString& path);

// ---- Deciphered copies, desktop links, window and video services ----------

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

class QWidget;

// A plain copy of a media object's companion file: the file of the same base
// name (fileName without its last three characters) and the extension kind
// in srcFolder, delivered as kind by the media deciphering. Both answer
// whether the copy was written; no error leaves them.
//
// Into AppDir + "folders\" + userFolder (its missing levels are created). A
// destination or a folder level that does not resolve to a place below
// AppDir + "folders\" is neither created nor written.
bool SaveToPersonalFolder(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& userFolder,
                          const AnsiString& kind);
// To destPath, chosen by the pupil; its folder is not created.
bool SaveToPath(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& destPath,
                const AnsiString& kind);

// Desktop links are freedesktop link files ("Вельмира <name>.desktop", Type
// Link, URL the target, Comment the description, Path the working directory).
// Link locations by mode: 0 the desktop folder, 3 the user's applications
// folder, 4 subFolder itself; modes 1 and 2 (quick launch, Send To) and any
// other mode have no place here and write nothing. For modes 0 and 3 a
// non-empty subFolder is a folder below the location (not created). An empty
// workDir gives the target's parent folder. linkPath receives the link's
// path when a link was written and is left alone otherwise. Arguments have
// no place in a link file and are not stored.
void CreateShortcut(const AnsiString& target, std::uint8_t mode, const AnsiString& subFolder,
                    const AnsiString& workDir, const AnsiString& args, const AnsiString& description,
                    AnsiString& linkPath);
// The desktop link of a personal folder, described "Description".
void CreateDesktopShortcut(const AnsiString& target);
// Removes the desktop link made for a personal folder of that name (the
// pupil's surname, a blank and the first name); nothing when there is none.
// A link is named "Вельмира " + the last component of its target (or of
// this name) + ".desktop", dots included, so the deletion always finds the
// link that the creation made, and no name reaches outside the desktop
// folder.
void DeleteDesktopShortcut(const AnsiString& name);

// Where a window of the outer size goes in the work area: centred on each
// axis where the area is larger than the window, at the screen coordinate 0
// on an axis where it is not.
QPoint CenteredPosition(const QRect& workArea, const QSize& outerSize);
// Places the window, its frame included, in the middle of the primary
// screen's available area.
void CenterOnWorkArea(QWidget* form);

// True when the variable (a pointer or a smart pointer) holds no object.
template <class Ptr>
bool IsObjectInvalid(const Ptr& obj) {
  return !obj;
}

// How long the video test waits for the file to be ready to play.
inline constexpr int kVideoTestTimeoutMs = 5000;
// Whether the video file can be played (the media framework builds and
// prerolls a playback pipeline for it, nothing shown); every failure is false.
bool CanRenderVideo(const AnsiString& fileName);
