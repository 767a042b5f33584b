/*
 * Turns the engine's packed blob into checked files on disk. ReadEnginePack walks the manifest to
 * its closing hash line, then checks each file's hash and returns views into the caller's bytes,
 * so that buffer must outlive the pack. InstallEnginePack takes the result and fills a folder
 * named after the manifest's hash, rewriting the files that do not match. BuildEnginePack writes
 * the layout the reader expects, under the same limits. Errors are thrown, through Fail for the
 * pack's content and through FailFolder for folders and file operations.
 */
#include "platform/flash/EnginePack.h"

#include "platform/UserFolders.h"

#include "platform/flash/FlashPlayer.h"

#include <openssl/evp.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string_view>

namespace flash {
namespace {

constexpr std::size_t kMaxManifest = 64 * 1024;
// Builder and reader share this limit, so a pack that one makes is not refused for its file count
// by the other.
constexpr std::size_t kMaxFiles = 256;
constexpr std::size_t kChunk = 1 << 20;

[[noreturn]] void Fail(const std::string& why) { throw EFlashError("flash engine pack: " + why); }

[[noreturn]] void FailFolder(const std::string& path, const std::string& why) { throw EFlashFolderError(path, why); }

// Good for one digest: hex() finalises the context, after which add() must not be called again.
struct Hasher {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  Hasher() {
    // The context is already held by its smart pointer here, so it is freed even when Fail throws
    // out of the constructor.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) Fail("no SHA-256");
  }
  void add(const void* data, std::size_t size) {
    // Empty input is skipped because its pointer may be null; the digest is then that of zero
    // bytes.
    if (size && EVP_DigestUpdate(ctx.get(), data, size) != 1) Fail("SHA-256 failed");
  }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) Fail("SHA-256 failed");
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
      // High half first: the byte 0x3a becomes "3a".
      out += digits[digest[i] >> 4];
      out += digits[digest[i] & 15];
    }
    return out;
  }
};

// Upper case is refused because hashes are compared as text with the lower-case output of
// Hasher::hex.
bool IsHex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Engine names and versions: printable, no spaces, short.
bool ValidWord(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  // Line breaks fall under this too, so a word cannot start a new manifest line. Bytes from 0x80
  // up fail one of the two tests whether char is signed or not.
  for (char c : s)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// A file descriptor closed with its holder.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  // The source gives up its descriptor, so it is closed once.
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens path as a folder of the user's own (no symbolic link), creating it
// when missing, and leaves it with mode 0700.
Fd OwnFolder(const std::string& path) {
  // EEXIST only says that something has this name; the open and the checks below find out what it
  // is.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) FailFolder(path, std::strerror(errno));
  // Owner and mode are then checked on the descriptor and not on the path, so they hold for the
  // very folder that the callers go on to use.
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) FailFolder(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(dir.fd, &st) != 0) FailFolder(path, std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) FailFolder(path, "not a folder of this user");
  // The mask includes the set-id and sticky bits, so 0755 and 02700 are both brought to 0700.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.fd, 0700) != 0) FailFolder(path, std::strerror(errno));
  return dir;
}

// True when name in dir is a regular file of the given size and SHA-256.
bool FileMatches(int dir, const PackFile& file) {
  // A missing file, a symbolic link or one that cannot be opened counts as no match, which makes
  // InstallEnginePack write it anew.
  Fd f(::openat(dir, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (f.fd < 0) return false;
  struct stat st {};
  // A wrong size settles the matter without reading and hashing the content.
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != file.size)
    return false;
  Hasher h;
  std::vector<char> buf(kChunk);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(f.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    h.add(buf.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
  // The byte count is compared again because the file may have changed its length since fstat.
  return total == file.size && h.hex() == file.sha256;
}

// Writes bytes as name in dir: a temporary file of its own, renamed over
// whatever stood there.
void WriteFile(int dir, const std::string& folder, const std::string& name, std::span<const std::uint8_t> bytes) {
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep starts and threads apart, as in ".ruffle.js.4711.0.tmp". The
  // leading dot keeps the name clear of the pack's files, which may not begin with one.
  const std::string temp = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
  // O_EXCL makes an existing entry of this name an error instead of writing into it.
  Fd f(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (f.fd < 0) FailFolder(folder, std::string("cannot write ") + temp + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from what was done. An empty
    // file skips the loop and is still created.
    const ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Removing the temporary file may change errno, which the message still needs.
      const int saved = errno;
      ::unlinkat(dir, temp.c_str(), 0);
      errno = saved;
      FailFolder(folder, std::string("cannot write ") + temp + ": " + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // Closed by hand before the rename, since close can still report a failed write. Setting fd to
  // -1 then keeps the destructor from closing a number that may by now belong to another file.
  const int closed = ::close(f.fd);
  f.fd = -1;
  // The rename replaces the old entry in one step, so a reader finds either the former file or the
  // complete new one.
  if (closed != 0 || ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    const int saved = errno;
    ::unlinkat(dir, temp.c_str(), 0);
    errno = saved;
    FailFolder(folder, "cannot put " + name + " in place: " + std::strerror(errno));
  }
}

// Temporary files ("." name "." pid "." n ".tmp") that a start which broke
// off left behind; those younger than a few minutes may still be another
// start's, which renames them soon.
void RemoveStaleTemporaries(int dir) {
  // closedir closes the descriptor it was given, so the scan works on a duplicate and the caller's
  // stays open. Cleaning up is optional: when the scan cannot start, the install goes on.
  const int scan = ::dup(dir);
  if (scan < 0) return;
  DIR* d = ::fdopendir(scan);
  if (!d) {
    ::close(scan);
    return;
  }
  const time_t now = ::time(nullptr);
  // Names are collected first and removed after the scan, so the folder does not change while
  // readdir walks it.
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() < 6 || name[0] != '.' || !name.ends_with(".tmp")) continue;
    struct stat st {};
    // The age must exceed 600 seconds; a file of exactly ten minutes is kept for this run.
    if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime > 10 * 60)
      stale.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : stale) ::unlinkat(dir, name.c_str(), 0);
}

} // namespace

std::string Sha256Hex(const void* data, std::size_t size) {
  Hasher h;
  h.add(data, size);
  return h.hex();
}

bool ValidPackFileName(const std::string& name) {
  // Refusing a leading dot rules out "." and ".." as well as the names of temporary files. Slashes
  // and spaces fail the character test, so a name stays inside its folder and within its manifest
  // field.
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::uint8_t> BuildEnginePack(const std::string& engine, const std::string& version,
                                          const std::vector<PackInput>& files) {
  if (!ValidWord(engine) || !ValidWord(version)) Fail("bad engine name or version");
  if (files.empty() || files.size() > kMaxFiles) Fail("bad number of files");
  std::string manifest = std::string(kPackMagic) + "\nengine=" + engine + "\nversion=" + version + "\n";
  std::set<std::string> names;
  for (const PackInput& f : files) {
    if (!ValidPackFileName(f.name)) Fail("bad file name: " + f.name);
    if (!names.insert(f.name).second) Fail("file named twice: " + f.name);
    // A five-byte a.js gives "file=5 ", its 64 hash digits, a space and "a.js".
    manifest += "file=" + std::to_string(f.bytes.size()) + " " + Sha256Hex(f.bytes.data(), f.bytes.size()) + " " +
                f.name + "\n";
  }
  // The hash is computed before the line is appended, so it covers the text up to but not
  // including itself.
  manifest += "sha256=" + Sha256Hex(manifest.data(), manifest.size()) + "\n";
  if (manifest.size() > kMaxManifest) Fail("manifest too large");
  std::vector<std::uint8_t> out(manifest.begin(), manifest.end());
  // The bytes follow in the order of the file lines; the reader has no other way to tell where
  // each file begins.
  for (const PackInput& f : files) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  return out;
}

EnginePack ReadEnginePack(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) Fail("empty");
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  EnginePack pack;
  PackManifest& m = pack.manifest;
  std::size_t pos = 0;
  bool first = true;
  bool sealed = false;
  std::set<std::string> names;
  while (!sealed) {
    // Kept because the closing hash covers the bytes before its own line.
    const std::size_t lineStart = pos;
    const std::size_t end = all.find('\n', pos);
    // The last newline may stand at index 65535 at most, which fits the builder's limit of 65536
    // bytes for the manifest.
    if (end == std::string_view::npos || end >= kMaxManifest) Fail(first ? "not an engine pack" : "manifest not ended");
    const std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kPackMagic) Fail("not an engine pack");
      first = false;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) Fail("bad manifest line");
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    // A second engine line finds the field filled, matches no branch and ends as a bad manifest
    // line; version works the same way.
    if (key == "engine" && m.engine.empty() && ValidWord(value)) {
      m.engine = value;
    } else if (key == "version" && m.version.empty() && ValidWord(value)) {
      m.version = value;
    } else if (key == "file") {
      const std::size_t sp1 = value.find(' ');
      // The name is all that follows the second space, so a third space becomes part of it and
      // ValidPackFileName refuses it.
      const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : value.find(' ', sp1 + 1);
      if (sp2 == std::string_view::npos) Fail("bad file line");
      PackFile f;
      const std::string_view sizeText = value.substr(0, sp1);
      const auto [ptr, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), f.size);
      // The number must fill the whole field: "12x" stops at the x and fails, as do a sign and a
      // value beyond 64 bits.
      if (ec != std::errc() || ptr != sizeText.data() + sizeText.size() || sizeText.empty()) Fail("bad file size");
      f.sha256 = value.substr(sp1 + 1, sp2 - sp1 - 1);
      f.name = value.substr(sp2 + 1);
      if (!IsHex64(f.sha256)) Fail("bad file hash");
      if (!ValidPackFileName(f.name)) Fail("bad file name");
      if (!names.insert(f.name).second) Fail("file named twice: " + f.name);
      // Tested before adding, so 256 files pass and the next one is refused.
      if (m.files.size() == kMaxFiles) Fail("too many files");
      m.files.push_back(std::move(f));
    } else if (key == "sha256") {
      if (Sha256Hex(data, lineStart) != value) Fail("manifest damaged");
      m.sha256 = value;
      // Ends the loop with pos on the first byte after the manifest, where the first file begins.
      sealed = true;
    } else {
      Fail("bad manifest line");
    }
  }
  if (m.engine.empty() || m.version.empty() || m.files.empty()) Fail("incomplete manifest");
  std::size_t offset = pos;
  for (const PackFile& f : m.files) {
    // offset never exceeds size, so the subtraction cannot wrap, whereas offset + f.size could.
    // With 100 bytes in all and offset 90, a file of 20 is refused because 10 remain.
    if (f.size > size - offset) Fail("cut short: " + f.name);
    const std::span<const std::uint8_t> bytes(data + offset, static_cast<std::size_t>(f.size));
    if (Sha256Hex(bytes.data(), bytes.size()) != f.sha256) Fail("damaged file: " + f.name);
    // Pushed in manifest order, so contents[i] belongs to files[i]; InstallEnginePack relies on
    // that.
    pack.contents.push_back(bytes);
    offset += static_cast<std::size_t>(f.size);
  }
  if (offset != size) Fail("bytes after the last file");
  return pack;
}

std::string RuntimeFolder() {
  const std::string dir = userdirs::RuntimeFolder();
  // The private folder is made for this user alone, and checked.
  if (const std::string why = userdirs::PrepareRuntimeFolder(dir); !why.empty()) FailFolder(dir, why);
  // Called for its checks and the mode; the returned descriptor closes at once. Other runtime
  // folders are not put through it, so their mode is not changed here.
  if (dir == userdirs::PrivateFolder()) OwnFolder(dir);
  return dir;
}

std::string EngineFolderIn(const std::string& runtime, const PackManifest& manifest) {
  // Trailing slashes are dropped so that "/run/x/" and "/run/x" give the same folder. A lone "/"
  // is kept by the loop and replaced by nothing below, which avoids a double slash.
  std::string dir = runtime;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return (dir == "/" ? "" : dir) + "/velmira-engine-" + manifest.sha256.substr(0, 16);
}

std::string InstallEnginePack(const EnginePack& pack, const std::string& runtime) {
  const std::string folder = EngineFolderIn(runtime, pack.manifest);
  // Held open to the end, so checks and writes all work relative to the same folder even if its
  // path is renamed meanwhile.
  const Fd dir = OwnFolder(folder);
  RemoveStaleTemporaries(dir.fd);
  for (std::size_t i = 0; i < pack.manifest.files.size(); ++i) {
    const PackFile& f = pack.manifest.files[i];
    // Files that already match are left alone, so a repeated start writes nothing and an
    // interrupted one is completed.
    if (FileMatches(dir.fd, f)) continue;
    WriteFile(dir.fd, folder, f.name, pack.contents[i]);
    // Hashes the file again from the folder, so the path is returned only after each file has
    // matched its manifest entry.
    if (!FileMatches(dir.fd, f)) Fail("written file does not read back: " + folder + "/" + f.name);
  }
  return folder;
}

} // namespace flash
