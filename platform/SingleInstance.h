// The program's single-instance guard, one per user's log-on: an advisory
// lock (flock) on a file named after the guard in the user's runtime folder
// (XDG_RUNTIME_DIR when it is the user's own), else in a private folder in
// the user's own cache folder (see platform/UserFolders.h). Other
// users never share the file. It is held for the whole run; the system
// releases it when the process ends in any way, so a crash never blocks the
// next start.
#pragma once

#include <string>

enum class TMutexResult {
  Created,        // the guard is ours now
  AlreadyExists,  // another process of this user holds it
  Failed,         // the lock file could not be made or locked (see Problem())
};

class TNamedMutex {
public:
  TNamedMutex() = default;
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  TMutexResult Create(const std::string& name);
  void Close();
  bool Held() const { return fd_ >= 0; }
  // After Failed: the lock file's path and the system's reason (UTF-8).
  const std::string& Problem() const { return problem_; }

  // The folder that holds the lock files of this user (no trailing "/"):
  // XDG_RUNTIME_DIR when set, a folder, and owned by this user; else the
  // private folder, which LockFilePath does not create.
  static std::string LockFolder();
  static std::string LockFilePath(const std::string& name);

private:
  int fd_ = -1;
  std::string problem_;
};
