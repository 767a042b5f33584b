// The folder of this user's run-time files (the single-instance lock, the
// player engine's files): the user's runtime folder (XDG_RUNTIME_DIR) when it
// is a real folder of this user, else a private folder "velmira" (mode 0700)
// in the user's cache folder, inside his own home, where nobody else can
// make it first. A runtime folder or home inherited from another user (su
// keeps the variables) is not this user's.
#pragma once

#include <string>

namespace userdirs {

// No trailing "/". The private folder is not created here.
std::string RuntimeFolder();
// The private folder's path for this user: "velmira" in his cache folder
// (XDG_CACHE_HOME when it is a folder of his own, else ".cache" in his home:
// HOME when it is a folder of his own, else the account's home).
std::string PrivateFolder();
// Makes the private folder (and a missing cache folder, mode 0700) and
// checks that it is a real folder of this user that nobody else reaches
// into; answers "" when it can serve, else the reason (English, the
// system's words).
std::string PreparePrivateFolder(const std::string& dir);
// RuntimeFolder(), made ready where it is the private folder: "" when it can
// serve, else the reason.
std::string PrepareRuntimeFolder(const std::string& dir);

} // namespace userdirs
