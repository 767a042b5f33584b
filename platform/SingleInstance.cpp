#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// A folder that only this user can use: a real folder (not a link) that
// the user owns.
bool IsOwnFolder(const std::string& dir) {
  struct stat st;
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string PrivateTempFolder() {
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  if (tmp.empty()) tmp = "/tmp";
  return WithoutTrailingSlashes(tmp) + "/velmira-" + std::to_string(::geteuid());
}

// Makes the private temp folder where it is missing; answers the reason
// why it cannot serve, or "" when it can.
std::string PreparePrivateFolder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != ::geteuid()) return "the folder belongs to another user";
  // Ours: nobody else may reach into it.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::strerror(errno);
  return {};
}

} // namespace

TNamedMutex::~TNamedMutex() { Close(); }

std::string TNamedMutex::LockFolder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    // A runtime folder inherited from another user (su keeps the variable)
    // is not this user's.
    const std::string dir = WithoutTrailingSlashes(run);
    if (IsOwnFolder(dir)) return dir;
  }
  return PrivateTempFolder();
}

std::string TNamedMutex::LockFilePath(const std::string& name) { return LockFolder() + "/" + name + ".lock"; }

TMutexResult TNamedMutex::Create(const std::string& name) {
  Close();
  problem_.clear();
  const std::string folder = LockFolder();
  const std::string path = folder + "/" + name + ".lock";
  if (folder == PrivateTempFolder()) {
    const std::string why = PreparePrivateFolder(folder);
    if (!why.empty()) {
      problem_ = folder + ": " + why;
      return TMutexResult::Failed;
    }
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    problem_ = path + ": " + std::strerror(errno);
    return TMutexResult::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
