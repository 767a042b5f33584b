#include "TestSupport.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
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
  f << "DefaultMediaKey=" << int(s.defaultMediaKey) << "\n";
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
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool CanSwitchUsers() { return ::geteuid() == 0; }

int RunAsUser(unsigned uid, const std::function<int()>& fn) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(125);
    int rc = 1;
    try {
      rc = fn();
    } catch (...) {
      rc = 124;
    }
    std::fflush(nullptr);
    ::_exit(rc);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return 125;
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
