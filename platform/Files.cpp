#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

namespace fs1251 {

namespace {

struct NativeRoot {
  AnsiString ansi;     // the 8-bit form, without a trailing separator
  std::string native;  // the path as the system gave it, likewise
};

std::mutex gRootsMutex;
std::vector<NativeRoot> gRoots;  // the longest 8-bit form first

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// s begins with prefix as a whole path: what follows is nothing or a separator.
bool BeginsWithPath(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0 &&
         (s.size() == prefix.size() || IsSeparator(s[prefix.size()]) || (!prefix.empty() && IsSeparator(prefix.back())));
}

std::string PlainPosix(std::string_view path) {
  std::string utf8 = text::AnsiToUtf8(path);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}

} // namespace

std::string ToPosix(const AnsiString& path) {
  // The system ends a name at a zero byte, so a path holding one would act
  // on a shorter path than the one tested; it names nothing (the empty path,
  // which every operation here refuses).
  if (path.find('\0') != AnsiString::npos) return {};
  {
    std::lock_guard<std::mutex> lock(gRootsMutex);
    for (const NativeRoot& root : gRoots)
      if (BeginsWithPath(path, root.ansi)) return root.native + PlainPosix(std::string_view(path).substr(root.ansi.size()));
  }
  return PlainPosix(path);
}

AnsiString FromPosix(const std::string& posixPath) {
  {
    std::lock_guard<std::mutex> lock(gRootsMutex);
    for (const NativeRoot& root : gRoots)
      if (BeginsWithPath(posixPath, root.native))
        return root.ansi + text::Utf8ToAnsi(std::string_view(posixPath).substr(root.native.size()));
  }
  return text::Utf8ToAnsi(posixPath);
}

// The end of the path's last level that code page 1251 cannot write whole
// or that holds a backslash (which would read as a separator); 0 for none.
std::size_t EndOfLastForeignLevel(std::string_view path) {
  std::size_t end = 0;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t next = path.find('/', start);
    if (next == std::string_view::npos) next = path.size();
    const std::string_view level = path.substr(start, next - start);
    if (level.find('\\') != std::string_view::npos || !text::Representable8(level)) end = next;
    start = next + 1;
  }
  return end;
}

AnsiString FromNative(const std::string& posixPath) {
  if (posixPath.find('\0') != std::string::npos) return {};
  // The root ends with the last level that needs it, so that the names
  // beside and below the levels after it are built as usual (the ini file
  // beside the executable).
  const std::size_t end = EndOfLastForeignLevel(posixPath);
  if (end == 0) return FromPosix(posixPath);
  const std::string native = posixPath.substr(0, end);
  const AnsiString ansi = text::Utf8ToAnsi(native);
  {
    std::lock_guard<std::mutex> lock(gRootsMutex);
    // The same 8-bit form for another native path: the newer one stands for
    // it from now on (the system gives one working directory, one desktop).
    std::erase_if(gRoots, [&](const NativeRoot& r) { return r.ansi == ansi; });
    gRoots.push_back({ansi, native});
    std::stable_sort(gRoots.begin(), gRoots.end(),
                     [](const NativeRoot& a, const NativeRoot& b) { return a.ansi.size() > b.ansi.size(); });
  }
  return ansi + text::Utf8ToAnsi(std::string_view(posixPath).substr(native.size()));
}

void ClearNativeRoots() {
  std::lock_guard<std::mutex> lock(gRootsMutex);
  gRoots.clear();
}

namespace {
bool StatPath(const AnsiString& path, struct stat& st) {
  const std::string p = ToPosix(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0;
}
} // namespace

bool FileExists(const AnsiString& path) {
  struct stat st;
  return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const AnsiString& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool PathExists(const AnsiString& path) {
  struct stat st;
  return StatPath(path, st);
}

bool IsLink(const AnsiString& path) {
  const std::string p = ToPosix(path);
  struct stat st;
  return !p.empty() && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateDir(const AnsiString& path) {
  const std::string p = ToPosix(path);
  return !p.empty() && ::mkdir(p.c_str(), 0777) == 0;
}

bool RemoveDir(const AnsiString& path) {
  const std::string p = ToPosix(path);
  return !p.empty() && ::rmdir(p.c_str()) == 0;
}

bool DeleteFile(const AnsiString& path) {
  const std::string p = ToPosix(path);
  struct stat st;
  if (p.empty() || ::lstat(p.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) { errno = EISDIR; return false; }
  return ::unlink(p.c_str()) == 0;
}

namespace {
// The working directory as the system gives it; "" when it cannot say.
std::string NativeCurrentDir() {
  std::vector<char> buf(PATH_MAX);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}
} // namespace

AnsiString GetCurrentDir() {
  const std::string cwd = NativeCurrentDir();
  return cwd.empty() ? AnsiString() : FromNative(cwd);
}

bool SetCurrentDir(const AnsiString& path) {
  const std::string p = ToPosix(path);
  return !p.empty() && ::chdir(p.c_str()) == 0;
}

std::optional<Attributes> GetAttributes(const AnsiString& path) {
  const std::string p = ToPosix(path);
  struct stat st;
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return std::nullopt;
  Attributes a;
  a.directory = S_ISDIR(st.st_mode);
  a.readOnly = (st.st_mode & S_IWUSR) == 0;
  std::string name = p;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const auto slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  a.hidden = !base.empty() && base[0] == '.' && base != "." && base != "..";
  return a;
}

bool SetReadOnly(const AnsiString& path, bool readOnly) {
  const std::string p = ToPosix(path);
  struct stat st;
  if (p.empty() || ::lstat(p.c_str(), &st) != 0) return false;
  // A link has no attributes of its own here, and what it names is not
  // changed through it.
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  return ::fchmodat(AT_FDCWD, p.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::vector<DirEntry>> ListDir(const AnsiString& path) {
  const std::string p = ToPosix(path);
  DIR* d = p.empty() ? nullptr : ::opendir(p.c_str());
  if (!d) return std::nullopt;
  std::vector<DirEntry> out;
  while (dirent* e = ::readdir(d)) {
    DirEntry entry;
    entry.name = FromPosix(e->d_name);
    const std::string full = p + (p.back() == '/' ? "" : "/") + e->d_name;
    struct stat st;
    if (::lstat(full.c_str(), &st) == 0) {
      entry.attr.directory = S_ISDIR(st.st_mode);
      entry.attr.readOnly = (st.st_mode & S_IWUSR) == 0;
    }
    const std::string n = e->d_name;
    entry.attr.hidden = !n.empty() && n[0] == '.' && n != "." && n != "..";
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  return out;
}

std::optional<std::vector<std::uint8_t>> ReadRegularFile(int fd, FileIdentity* identity) {
  // Only regular files: the descriptor was opened without waiting for a
  // FIFO's writer, and a device that never ends is not read.
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return std::nullopt;
  }
  if (identity) *identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  return data;
}

std::optional<std::vector<std::uint8_t>> ReadAll(const AnsiString& path) {
  const std::string p = ToPosix(path);
  if (p.empty()) return std::nullopt;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> data;
  try {
    data = ReadRegularFile(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return data;
}

std::optional<FileIdentity> IdentityOf(const AnsiString& path) {
  const std::string p = ToPosix(path);
  struct stat st;
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool WriteFully(int fd, const void* data, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, b + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(const AnsiString& path, const void* data, std::size_t size) {
  const std::string p = ToPosix(path);
  if (p.empty()) return false;
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!WriteFully(fd, data, size)) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  return ::close(fd) == 0;
}

std::string NormalPosix(const AnsiString& path) {
  std::string p = ToPosix(path);
  if (p.empty() || p[0] != '/') {
    p = NativeCurrentDir() + "/" + p;
  }
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= p.size()) {
    const std::size_t j = p.find('/', i);
    const std::string part = p.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    if (j == std::string::npos) break;
    i = j + 1;
  }
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

bool IsInside(const AnsiString& path, const AnsiString& folder) {
  if (path.find('\0') != AnsiString::npos || folder.find('\0') != AnsiString::npos) return false;
  const std::string p = NormalPosix(path);
  const std::string f = NormalPosix(folder);
  if (p == f) return true;
  const std::string prefix = f == "/" ? f : f + "/";
  return p.compare(0, prefix.size(), prefix) == 0;
}

AnsiString ExeName() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return FromNative(std::string(buf.data(), static_cast<std::size_t>(n)));
}

} // namespace fs1251
