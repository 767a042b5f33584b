// Whole-file replacement and the operations confined to a folder tree (see
// Files.h). Everything below a root is reached through file descriptors of
// the folders on the way, opened without following links.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace fs1251 {

namespace {

// Closes the descriptor at the end of its scope; errno survives the close.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = -1;
  }

private:
  int fd_;
};

bool Fail(int code) {
  errno = code;
  return false;
}


std::string TempName() {
  static std::mt19937_64 gen{std::random_device{}()};
  char buf[40];
  std::snprintf(buf, sizeof buf, ".velmira-%016llx.tmp", static_cast<unsigned long long>(gen()));
  return buf;
}

// Rewrites the regular file in place, its whole new size reserved first, so
// a lack of space shows before any of its bytes change.
bool RewriteInPlace(int dirFd, const std::string& name, const struct stat& old, const void* data, std::size_t size) {
  Fd fd(::openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return false;
  struct stat now;
  if (::fstat(fd.get(), &now) != 0 || now.st_ino != old.st_ino || now.st_dev != old.st_dev) return Fail(EAGAIN);
  if (static_cast<off_t>(size) > now.st_size) {
    const int rc = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(size));
    if (rc != 0) return Fail(rc);
  }
  if (!WriteFully(fd.get(), data, size)) return false;
  if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 || ::fsync(fd.get()) != 0) return false;
  return ::close(fd.release()) == 0;
}

// The file name in the folder dirFd replaced as a whole by data.
bool ReplaceAt(int dirFd, const std::string& name, const void* data, std::size_t size) {
  if (name.empty() || name == "." || name == "..") return Fail(EINVAL);
  struct stat old;
  bool exists = ::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && S_ISLNK(old.st_mode)) return Fail(ELOOP);
  if (exists && S_ISDIR(old.st_mode)) return Fail(EISDIR);
  if (exists && !S_ISREG(old.st_mode)) return Fail(EINVAL);

  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 100 && !fd.ok(); ++attempt) {
    tmp = TempName();
    fd = Fd(::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.ok() && errno != EEXIST) break;
  }
  if (!fd.ok()) {
    // A folder that takes no new file: the file itself may still be written,
    // unless it has other names too (a hard link): those would change with it.
    if (exists && old.st_nlink == 1 && (errno == EACCES || errno == EPERM || errno == EROFS))
      return RewriteInPlace(dirFd, name, old, data, size);
    return false;
  }
  const auto discard = [&] {
    const int saved = errno;
    fd.reset();
    ::unlinkat(dirFd, tmp.c_str(), 0);
    errno = saved;
    return false;
  };
  if (!WriteFully(fd.get(), data, size) || ::fsync(fd.get()) != 0) return discard();
  if (exists) ::fchmod(fd.get(), old.st_mode & 07777);
  if (::close(fd.release()) != 0) return discard();
  if (::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) return discard();
  ::fsync(dirFd);  // the new name on disk; a folder opened only as a path cannot be synced
  return true;
}

// The levels of a relative path; false for a ".." level or a zero byte.
bool SplitLevels(const AnsiString& relative, std::vector<std::string>& levels) {
  if (relative.find('\0') != AnsiString::npos) return Fail(EINVAL);
  const std::string p = ToPosix(relative);
  std::size_t i = 0;
  while (i <= p.size()) {
    const std::size_t j = p.find('/', i);
    const std::string level = p.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (level == "..") return Fail(EACCES);
    if (!level.empty() && level != ".") levels.push_back(level);
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return true;
}

// The folder name in dirFd, never through a link: readable when it may be,
// else as a path for the *at calls.
Fd OpenFolderAt(int dirFd, const std::string& name) {
  Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok() && errno == EACCES) fd = Fd(::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return fd;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fd.reset();
    errno = ENOTDIR;
  }
  return fd;
}

Fd OpenRoot(const AnsiString& root) {
  const std::string p = ToPosix(root);
  if (p.empty()) {
    errno = ENOENT;
    return Fd();
  }
  Fd fd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok() && errno == EACCES) fd = Fd(::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return fd;
}

// The root, then the first count levels below it.
Fd Walk(const AnsiString& root, const std::vector<std::string>& levels, std::size_t count) {
  Fd fd = OpenRoot(root);
  for (std::size_t i = 0; i < count && fd.ok(); ++i) fd = OpenFolderAt(fd.get(), levels[i]);
  return fd;
}

// Removes the folder name (described by st) in parentFd with its contents.
bool RemoveFolderAt(int parentFd, const std::string& name, const struct stat& st) {
  // The read-only attribute of the tree's own folder goes first.
  if ((st.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmodat(parentFd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
  Fd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return false;
  struct stat now;
  if (::fstat(fd.get(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) return Fail(EAGAIN);

  std::vector<std::string> names;
  {
    DIR* d = ::fdopendir(::dup(fd.get()));
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);  // every name as the system gives it
    }
    ::closedir(d);
  }
  for (const std::string& n : names) {
    struct stat est;
    if (::fstatat(fd.get(), n.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(est.st_mode))
      RemoveFolderAt(fd.get(), n, est);  // a failure shows when this folder is removed
    else
      ::unlinkat(fd.get(), n.c_str(), 0);  // links go as links
  }
  fd.reset();
  return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

bool ReplaceFile(const AnsiString& path, const void* data, std::size_t size) {
  std::string p = ToPosix(path);
  if (p.empty()) return Fail(ENOENT);
  struct stat st;
  if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The file that the link names is the one replaced.
    char* real = ::realpath(p.c_str(), nullptr);
    if (!real) return false;
    p = real;
    std::free(real);
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const auto slash = p.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok() && errno == EACCES) dir = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return false;
  return ReplaceAt(dir.get(), name, data, size);
}

bool DirectoryExistsBelow(const AnsiString& root, const AnsiString& relative) {
  std::vector<std::string> levels;
  return SplitLevels(relative, levels) && Walk(root, levels, levels.size()).ok();
}

bool CreateDirBelow(const AnsiString& root, const AnsiString& relative) {
  std::vector<std::string> levels;
  if (!SplitLevels(relative, levels)) return false;
  if (levels.empty()) return Fail(EEXIST);
  const Fd parent = Walk(root, levels, levels.size() - 1);
  return parent.ok() && ::mkdirat(parent.get(), levels.back().c_str(), 0777) == 0;
}

bool ReplaceFileBelow(const AnsiString& root, const AnsiString& relative, const void* data, std::size_t size) {
  std::vector<std::string> levels;
  if (!SplitLevels(relative, levels)) return false;
  if (levels.empty()) return Fail(EISDIR);
  const Fd parent = Walk(root, levels, levels.size() - 1);
  return parent.ok() && ReplaceAt(parent.get(), levels.back(), data, size);
}

std::optional<std::vector<DirEntry>> ListDirBelow(const AnsiString& root, const AnsiString& relative) {
  std::vector<std::string> levels;
  if (!SplitLevels(relative, levels)) return std::nullopt;
  const Fd folder = Walk(root, levels, levels.size());
  if (!folder.ok()) return std::nullopt;
  DIR* d = ::fdopendir(::dup(folder.get()));
  if (!d) return std::nullopt;
  std::vector<DirEntry> out;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    DirEntry entry;
    entry.name = FromPosix(n);
    struct stat st;
    if (::fstatat(folder.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.attr.directory = S_ISDIR(st.st_mode);
      entry.attr.readOnly = (st.st_mode & S_IWUSR) == 0;
    }
    entry.attr.hidden = !n.empty() && n[0] == '.' && n != "." && n != "..";
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  return out;
}

bool RemoveTreeBelow(const AnsiString& root, const AnsiString& relative) {
  std::vector<std::string> levels;
  if (!SplitLevels(relative, levels)) return false;
  if (levels.empty()) return Fail(EINVAL);  // never the root itself
  const Fd parent = Walk(root, levels, levels.size() - 1);
  // A level on the way that is missing, a link or no folder, or a name too
  // long for the file system (which can never have been made): there is no
  // such entry in the tree.
  if (!parent.ok()) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG;
  struct stat st;
  if (::fstatat(parent.get(), levels.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENAMETOOLONG;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent.get(), levels.back().c_str(), 0) == 0;
  return RemoveFolderAt(parent.get(), levels.back(), st);
}

std::optional<std::vector<std::uint8_t>> ReadFileBelow(const AnsiString& root, const AnsiString& relative,
                                                       FileIdentity* identity) {
  std::vector<std::string> levels;
  if (!SplitLevels(relative, levels)) return std::nullopt;
  if (levels.empty()) {
    errno = EISDIR;
    return std::nullopt;
  }
  const Fd parent = Walk(root, levels, levels.size() - 1);
  if (!parent.ok()) return std::nullopt;
  // Only a regular file of that name: a link is not followed, opening does
  // not wait for a FIFO's writer.
  const Fd fd(::openat(parent.get(), levels.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return std::nullopt;
  return ReadRegularFile(fd.get(), identity);
}

} // namespace fs1251
