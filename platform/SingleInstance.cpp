#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

TNamedMutex::~TNamedMutex() { Close(); }

std::string TNamedMutex::LockFilePath(const std::string& name) {
  std::string dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    dir = run;
  } else {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec).string();
    if (dir.empty()) dir = "/tmp";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + name + ".lock";
}

bool TNamedMutex::Create(const std::string& name) {
  Close();
  const std::string path = LockFilePath(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void TNamedMutex::Close() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}
