/*
 * Gives test cases throwaway folders, fixed settings, files on disk and child processes that run
 * under another user id. Folders, mounts and the dialog service are tied to object lifetimes, so
 * leaving a scope undoes them. A case that depends on permission bits goes through
 * RunUnprivileged, which hands the body to RunAsUser when the process is root. Results come back
 * from that child only as an exit status, in which 124 and 125 have fixed meanings.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, hence the writable, zero-terminated copy.
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmira-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again so read-only fixtures go too.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink()) continue;  // a link's target is no part of the folder
    // The rights are added before the iterator steps on, so a subfolder with mode 0 can still be
    // entered.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

AnsiString TempDir::ansi() const { return text::Utf8ToAnsi(path_) + "\\"; }

ScopedDialogs::ScopedDialogs() { SetDialogService(&service); }
ScopedDialogs::~ScopedDialogs() { SetDialogService(nullptr); }

settings::ProgramSettings TestSettings() {
  settings::ProgramSettings s;
  s.databasePassword = "test-database-password";
  s.textEncodingKey = "k3Y_t3xt!Q";
  s.defaultMediaKey = 0x5A;
  return s;
}

void UseTestSettings() { settings::SetCurrent(TestSettings()); }

void WriteSettingsFile(const std::string& dir, const std::string& installMode) {
  std::filesystem::create_directories(dir + "/Tessaviron");
  std::ofstream f(dir + "/Tessaviron/velmira_7_lantix.conf", std::ios::binary);
  auto s = TestSettings();
  f << "[General]\n";
  if (!installMode.empty()) f << "InstallMode=" << installMode << "\n";
  f << "DatabasePassword=" << s.databasePassword << "\n";
  f << "TextEncodingKey=" << text::AnsiToUtf8(s.textEncodingKey) << "\n";
  // The cast makes the stream write a number: 0x5A becomes 90, where a character type would give
  // the letter Z.
  f << "DefaultMediaKey=" << int(s.defaultMediaKey) << "\n";
}

bool RunUnprivileged(const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return true;
  }
  // Failures recorded in the child stay in its memory, so they are turned into exit status 1 here.
  // Variables that body changes keep their old values in the parent as well.
  const int status = RunAsUser(kUserA, [&] {
    ::setenv("TMPDIR", "/tmp", 1);
    body();
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  if (status == 125) return false;  // the switch itself failed
  EXPECT_EQ(status, 0) << "the unprivileged part of the case failed (see its messages above)";
  return true;
}

ScopedTmpfs::ScopedTmpfs(std::size_t bytes) : path_(dir_.path()) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
    mounted_ = true;
  else
    error_ = std::string("cannot mount a tmpfs (") + std::strerror(errno) + "; it needs root)";
}

ScopedTmpfs::~ScopedTmpfs() {
  // Runs before dir_ is destroyed, so the folder is no longer a mount point when TempDir removes
  // it. MNT_DETACH works even while files on it are open.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

void ScopedTmpfs::Fill(const std::string& name) const {
  const int fd = ::open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::vector<char> chunk(65536, 'f');
  // A short or failed write halves the chunk, from 65536 down to 1, so the loop ends only when a
  // single byte is refused.
  for (std::size_t size = chunk.size(); size > 0; size /= 2)
    while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
    }
  ::close(fd);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // Looks at the link itself, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    // The mode is decimal and includes the file type: a regular file with mode 0644 holding "abc"
    // gives "33188 abc".
    std::string v = std::to_string(st.st_mode);
    if (S_ISLNK(st.st_mode))
      v += " -> " + fs::read_symlink(it->path()).string();
    else if (S_ISREG(st.st_mode))
      v += " " + ReadFile(it->path().string());
    out[fs::relative(it->path(), root).string()] = v;
  }
  return out;
}

bool CanSwitchUsers() { return ::geteuid() == 0; }

int RunAsUser(unsigned uid, const std::function<int()>& fn) {
  // Output still buffered at the fork would be printed by both processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    // Groups go first, because the process may no longer change them once it has given up user id
    // 0.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(125);
    int rc = 1;
    try {
      rc = fn();
    } catch (...) {
      rc = 124;
    }
    // _exit does not flush stdio buffers.
    std::fflush(nullptr);
    ::_exit(rc);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return 125;
  // Only the low 8 bits of fn's result survive, so 256 reads as 0; death by signal 11 gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> AsUserCommand(unsigned uid) {
  const std::string id = std::to_string(uid);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

void OpenToAll(const std::string& path, bool sticky) {
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::all | (sticky ? perms::sticky_bit : perms::none),
                               std::filesystem::perm_options::replace);
}

} // namespace testing_support
