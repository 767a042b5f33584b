// The file-system layer. Paths are 8-bit (code page 1251) texts built the way
// the program builds them, with "\" (or "/") between the levels; here they are
// mapped to POSIX paths with UTF-8 names. Only this layer touches the disk.
#pragma once

#include "Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fs1251 {

// "C:\x" style separators become "/", the names become UTF-8. A path holding
// a zero byte names nothing: it maps to the empty path. A path that begins
// with the 8-bit form of a native root (see FromNative) begins with that
// root's exact native form.
std::string ToPosix(const AnsiString& path);
// The 8-bit form of a native path: a path below a native root gets the
// root's 8-bit form; characters that code page 1251 has no byte for become
// "?" (so use it for names, and FromNative for paths that the system gives).
AnsiString FromPosix(const std::string& posixPath);

// ---- Native roots ------------------------------------------------------
//
// Paths that the system gives (the working directory, a disc's mount point,
// the desktop folder, a file chosen in a dialog) may hold characters that
// code page 1251 cannot write, or bytes that are no UTF-8 at all. Such a
// path, up to the end of its last level that needs it, is kept as a native
// root: its 8-bit form (with "?" for what cannot be written) stands for it
// inside the program, and every path that begins with that form, followed
// by a separator or nothing, reaches the file system with the exact native
// path in its place. Levels that code page 1251 writes whole, and that hold
// no backslash (which would read as a separator), need no root.
//
// Two native paths with the same 8-bit form cannot both be roots: the one
// given last stands for that form.

// The 8-bit form of a path that the system gave; registers its native root
// when its 8-bit form would lose something.
AnsiString FromNative(const std::string& posixPath);
// Forgets every native root (for tests).
void ClearNativeRoots();

bool FileExists(const AnsiString& path);       // a file (not a folder) is there
bool DirectoryExists(const AnsiString& path);  // a folder is there
bool PathExists(const AnsiString& path);       // anything is there
bool IsLink(const AnsiString& path);           // a symbolic link itself (not followed)

bool CreateDir(const AnsiString& path);        // one level; false when it fails or exists
bool RemoveDir(const AnsiString& path);        // an empty folder
bool DeleteFile(const AnsiString& path);

AnsiString GetCurrentDir();                    // without a trailing separator; a native root
bool SetCurrentDir(const AnsiString& path);

// Attributes as the program sees them.
struct Attributes {
  bool directory = false;
  bool readOnly = false;   // no write permission for the owner
  bool hidden = false;     // the name starts with "."
};
std::optional<Attributes> GetAttributes(const AnsiString& path);
// Never through a link: a link answers false and what it names stays as it is.
bool SetReadOnly(const AnsiString& path, bool readOnly);

struct DirEntry {
  AnsiString name;
  Attributes attr;
};
// The entries of a folder ("." and ".." included, as the system lists them);
// nullopt when the folder cannot be read.
std::optional<std::vector<DirEntry>> ListDir(const AnsiString& path);

// Whole-file reads and writes; false/nullopt on failure, errno kept.
std::optional<std::vector<std::uint8_t>> ReadAll(const AnsiString& path);
// Which file a name stands for (links followed): the same file under any
// name, any link to it included, has the same identity.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const AnsiString& path);
// The whole regular file open at fd (the descriptor stays open); nullopt
// for anything else or when reading fails. identity (when given) gets the
// file's.
std::optional<std::vector<std::uint8_t>> ReadRegularFile(int fd, FileIdentity* identity = nullptr);
bool WriteAll(const AnsiString& path, const void* data, std::size_t size);
// Writes every byte to the open descriptor, going on after interruptions;
// false (errno kept) when a write fails.
bool WriteFully(int fd, const void* data, std::size_t size);

// The path made absolute and lexically normal ("." and ".." resolved, one
// separator), as a POSIX path. Used for containment tests.
std::string NormalPosix(const AnsiString& path);
// True when path lies in or below folder (both resolved as above).
bool IsInside(const AnsiString& path, const AnsiString& folder);

// The running program's own file, as an 8-bit path (a native root).
AnsiString ExeName();

// ---- Whole-file replacement ------------------------------------------------

// Replaces the file at path as a whole: the data goes into a new file beside
// it, which is synced and then renamed over the old one, so a write that
// fails (a full disk, say) leaves the old file as it was. A link at path is
// followed to the file it names. When the folder takes no new file but the
// file itself is writable, the file is rewritten in place after its space
// has been reserved. The mode of a replaced file is kept. false on failure,
// errno kept; nothing is left behind.
bool ReplaceFile(const AnsiString& path, const void* data, std::size_t size);

// ---- Work confined to a folder tree -----------------------------------------
//
// The root is taken as it is (a link naming it is followed: it is the
// installation's). The relative path below it, levels separated by "\" or
// "/", is walked level by level from the opened root without following any
// link, so nothing below the root reaches outside it, also when the tree
// changes meanwhile. Empty levels and "." are passed over; a level ".." is
// refused. Every operation answers false (errno set) when a level is missing,
// is a link or is no folder.

// The folder at relative below root is there, reached without a link.
bool DirectoryExistsBelow(const AnsiString& root, const AnsiString& relative);
// Creates the last level of relative below root; its parents must exist.
bool CreateDirBelow(const AnsiString& root, const AnsiString& relative);
// ReplaceFile of the file at relative below root; a link or a folder of that
// name is not replaced.
bool ReplaceFileBelow(const AnsiString& root, const AnsiString& relative, const void* data, std::size_t size);
// The entries of the folder at relative below root, as ListDir gives them;
// links are entries of their own (neither folders nor followed).
std::optional<std::vector<DirEntry>> ListDirBelow(const AnsiString& root, const AnsiString& relative);
// Removes the entry at relative below root (never the root itself) with
// everything below it. Links are removed as links; nothing they point to is
// read, changed or removed. Write permission is added to the tree's own
// folders where the removal needs it. Entries go by their native names, so
// also those that the 8-bit names cannot spell. True when the entry is gone
// (or was not there, or its name is too long to have been made); false when
// a folder could not be removed.
bool RemoveTreeBelow(const AnsiString& root, const AnsiString& relative);
// The whole regular file at relative below root, as ReadAll reads it; a link
// of that name is not followed (nullopt). identity (when given) gets the
// file's.
std::optional<std::vector<std::uint8_t>> ReadFileBelow(const AnsiString& root, const AnsiString& relative,
                                                       FileIdentity* identity = nullptr);

} // namespace fs1251
