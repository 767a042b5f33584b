/*
 * Works out where this user's run-time files go, from the environment and then the account
 * database, and makes the private folder ready. A variable counts only when it holds an absolute
 * path to a folder that the effective user owns; otherwise the next candidate is tried. Finding a
 * path creates nothing, so the result has to go through the matching Prepare function before files
 * are put there.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace userdirs {
namespace {

// A trailing slash would make lstat follow a symbolic link, so it is cut before IsOwnFolder looks;
// "/" alone stays.
std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool IsOwnFolder(const std::string& dir) {
  struct stat st;
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The variable's value when it is an absolute path to a folder of this user.
std::string OwnFolderOf(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return {};
  const std::string dir = WithoutTrailingSlashes(value);
  return IsOwnFolder(dir) ? dir : std::string();
}

std::string AccountHome() {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir ||
      pw.pw_dir[0] != '/')
    return {};
  return WithoutTrailingSlashes(pw.pw_dir);
}

std::string CacheFolder() {
  if (std::string cache = OwnFolderOf("XDG_CACHE_HOME"); !cache.empty()) return cache;
  std::string home = OwnFolderOf("HOME");
  if (home.empty()) home = AccountHome();
  if (home.empty()) home = "/nonexistent";  // no home: the folder cannot be made, and that is told
  // A home of "/" gives "/.cache" instead of "//.cache".
  return (home == "/" ? "" : home) + "/.cache";
}

} // namespace

std::string PrivateFolder() { return CacheFolder() + "/velmira"; }

std::string RuntimeFolder() {
  if (std::string run = OwnFolderOf("XDG_RUNTIME_DIR"); !run.empty()) return run;
  return PrivateFolder();
}

std::string PreparePrivateFolder(const std::string& dir) {
  // The cache folder itself, where it is still missing (a new account).
  const auto slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string cache = dir.substr(0, slash);
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return cache + ": " + std::strerror(errno);
  }
  // EEXIST is accepted because the checks below decide whether what already stands there can
  // serve.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != ::geteuid()) return "the folder belongs to another user";
  // A folder left at 0755 has bits in 077 and is narrowed to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::strerror(errno);
  return {};
}

std::string PrepareRuntimeFolder(const std::string& dir) {
  return dir == PrivateFolder() ? PreparePrivateFolder(dir) : std::string();
}

} // namespace userdirs
