// The folder of this user's run-time files (the single-instance lock, the
// player engine's files): the user's runtime folder (XDG_RUNTIME_DIR) when it
// is a real folder of this user, else a private folder of the user id below
// the temp folder ("velmira-" + uid, mode 0700). A runtime folder inherited
// from another user (su keeps the variable) is not this user's.
#pragma once

#include <string>

namespace userdirs {

// No trailing "/". The private temp folder is not created here.
std::string RuntimeFolder();
// The private temp folder's path for this user.
std::string PrivateTempFolder();
// Makes the private temp folder where it is missing and checks that it is a
// real folder of this user that nobody else reaches into; answers "" when it
// can serve, else the reason (English, the system's words).
std::string PreparePrivateFolder(const std::string& dir);

} // namespace userdirs
