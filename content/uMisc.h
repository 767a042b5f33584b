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
// in or below AppDir + "folders\". Names come from what pupils type: a folder
// is made of a user's names only when none of them holds a separator, so it
// is always his own place and never another user's or a class folder. Below
// "folders" every level is entered without following links (see
// fs1251::ReplaceFileBelow and its kin), and a level ".." is refused, so a
// link planted anywhere in the personal area, or a ".." in a folder or a file
// name, reaches nothing outside a user's own folder.

// AppDir + "folders\".
AnsiString FoldersRoot();
// The user folder of a user whose names give him no folder of his own: every
// operation below refuses it, so nothing is created, written, listed or
// removed for him.
AnsiString NoPersonalFolder();
// The name holds no separator ("\" or "/") and no zero byte.
bool IsPlainName(const AnsiString& name);
// A pupil's folder, classPart + sep + surname + " " + name, or
// NoPersonalFolder() when a name is not plain or classPart is empty, "." or
// "..".
AnsiString PupilFolder(const AnsiString& classPart, const AnsiString& surname, const AnsiString& name, char sep);
// A privileged user's folder directly below "folders", surname + " " + name,
// or NoPersonalFolder() when a name is not plain.
AnsiString OwnFolder(const AnsiString& surname, const AnsiString& name);
// ForceDirs below FoldersRoot() (levels split at "\" only, so a level written
// with "/" needs its parent already), never through a link; answers false,
// creating nothing, for a folder with a ".." level.
bool ForcePersonalDirs(const AnsiString& relativePath);
// The user folder is there as a folder of its own, reached without a link.
bool PersonalFolderExists(const AnsiString& userFolder);
// Replaces the file name (relative to the user folder) as a whole; false when
// it cannot be written there.
bool WritePersonalFile(const AnsiString& userFolder, const AnsiString& name, const void* data, std::size_t size);
// The names of the files (every entry but folders) of the user folder, in the
// system's order; empty when it cannot be read there.
TStringList PersonalFileNames(const AnsiString& userFolder);
// Removes a pupil's folder (PupilFolder of the parts) with everything in it,
// never anything directly below "folders" and nothing outside the folder;
// raises EInOutError when it cannot be removed. Answers whether the names
// gave a pupil's folder at all.
bool DeletePupilFolder(const AnsiString& classPart, const AnsiString& surname, const AnsiString& name);

// ---- Text and folder utilities --------------------------------------------

// The list's item at index; raises ERangeError past its end, as a string
// list does.
const AnsiString& ListItem(const TStringList& list, std::size_t index);
// Appends the pieces of s split at sep to list; answers list's count.
int SplitString(TStringList& list, const AnsiString& s, char sep);
// s without any of the characters in chars.
AnsiString RemoveChars(const AnsiString& s, const AnsiString& chars);
// Deletes the folder with everything in it; a missing folder is no error;
// raises EInOutError when a folder cannot be entered or removed. Links in the
// tree are removed as links; nothing outside the tree is changed.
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
// The source must lie in srcFolder. Into AppDir + "folders\" + userFolder
// (its missing levels are created), through WritePersonalFile: a destination
// that is not the user's own place is neither created nor written.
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
// pupil's surname, a blank and the first name); nothing when there is none,
// and nothing for a name holding a separator, which never had a link.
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
