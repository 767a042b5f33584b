// The program's single-instance guard: an advisory lock (flock) on a file
// named after the guard in the user's runtime folder (XDG_RUNTIME_DIR, else
// the temp folder). It is held for the whole run; the system releases it when
// the process ends in any way, so a crash never blocks the next start.
#pragma once

#include <string>

class TNamedMutex {
public:
  TNamedMutex() = default;
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Takes the guard. Answers false when another process holds it (the
  // "already exists" case) or the lock file cannot be opened.
  bool Create(const std::string& name);
  void Close();
  bool Held() const { return fd_ >= 0; }

  static std::string LockFilePath(const std::string& name);

private:
  int fd_ = -1;
};
