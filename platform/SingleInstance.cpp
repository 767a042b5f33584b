/*
 * Builds a named mutex from an flock lock on a file in the runtime folder. The lock belongs to the
 * open descriptor in fd_, so the system drops it even after a crash, and a leftover file blocks
 * nobody.
 */
#include "platform/SingleInstance.h"

#include "platform/UserFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>


TNamedMutex::~TNamedMutex() { Close(); }

std::string TNamedMutex::LockFolder() { return userdirs::RuntimeFolder(); }

std::string TNamedMutex::LockFilePath(const std::string& name) { return LockFolder() + "/" + name + ".lock"; }

TMutexResult TNamedMutex::Create(const std::string& name) {
  // A lock already held is given up first; otherwise a second Create with the same name would
  // collide with this object's own lock.
  Close();
  problem_.clear();
  const std::string folder = LockFolder();
  const std::string path = folder + "/" + name + ".lock";
  {
    const std::string why = userdirs::PrepareRuntimeFolder(folder);
    if (!why.empty()) {
      problem_ = folder + ": " + why;
      return TMutexResult::Failed;
    }
  }
  // O_CLOEXEC keeps programs started from here from inheriting the descriptor and holding the lock
  // after this process ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    problem_ = path + ": " + std::strerror(errno);
    return TMutexResult::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved because close may change errno.
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) return TMutexResult::AlreadyExists;
    problem_ = path + ": " + std::strerror(code);
    return TMutexResult::Failed;
  }
  fd_ = fd;
  return TMutexResult::Created;
}

void TNamedMutex::Close() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}
