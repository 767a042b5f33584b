/*
 * Gives each test its own program folder with a copied database file, runs SQL on that file
 * through short-lived connections, and starts a child process whose output comes back through a
 * pipe. Exec and Column open with the password currently in force, so the test settings must be
 * set first, as ProgramFolder's constructor does. Helper forks in its constructor, and Wait reaps
 * the child once and keeps its status.
 */
#include "StoreTestSupport.h"

#include "content/uCrypto.h"
#include "content/uMisc.h"
#include "platform/Settings.h"
#include "platform/database/Database.h"
#include "store/uSchema.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace store_test {
namespace {

const std::string& TemplateDatabase() {
  static testing_support::TempDir dir;
  static const std::string path = [] {
    // AppDir is put back afterwards, so building the template leaves the caller's folder in force.
    const AnsiString saved = AppDir;
    CreateDatabaseFile(dir.ansi());
    AppDir = saved;
    return dir.path() + "/database/qov_db.adb";
  }();
  return path;
}

} // namespace

ProgramFolder::ProgramFolder(bool withDatabase) : appDir_(dir_.ansi()) {
  testing_support::UseTestSettings();
  if (withDatabase) {
    const std::string& from = TemplateDatabase();
    std::filesystem::create_directories(dir_.path() + "/database");
    std::filesystem::copy_file(from, dbPath());
  }
  AppDir = appDir_;
}

ProgramFolder::~ProgramFolder() { AppDir.clear(); }

void Exec(const std::string& dbPath, const std::string& sql) {
  db::Connection c(dbPath, settings::Current().databasePassword);
  c.Exec(sql.c_str());
}

std::vector<std::string> Column(const std::string& dbPath, const std::string& sql) {
  db::Connection c(dbPath, settings::Current().databasePassword);
  db::Statement s = c.Prepare(sql);
  std::vector<std::string> out;
  while (s.Step()) out.push_back(s.Kind(0) == db::ColumnKind::Null ? "NULL" : s.Text(0));
  return out;
}

std::string Value(const std::string& dbPath, const std::string& sql) {
  const std::vector<std::string> v = Column(dbPath, sql);
  if (v.size() != 1) throw std::runtime_error("expected one row from " + sql);
  return v[0];
}

AnsiString Encoded(const AnsiString& password) { return EncodeText(password, TextEncodingKey()); }

// ---- Helper ---------------------------------------------------------------

Helper::Helper(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> all{VELMIRA_STORE_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of all, which must stay unchanged until execv has run.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // With the write end left open here, read would never report the end of the output.
  close(fds[1]);
  out_ = fds[0];
}

Helper::~Helper() {
  if (!reaped_) Kill();
  if (out_ >= 0) close(out_);
}

// Output "ab\ncd" gives "ab", then the unfinished "cd" once the output ends, then empty text.
std::string Helper::ReadLine() {
  for (;;) {
    const auto nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    char buf[256];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      std::string rest;
      rest.swap(buffered_);
      return rest;
    }
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

void Helper::Kill() {
  if (reaped_) return;
  kill(pid_, SIGKILL);
  Wait();
}

int Helper::Wait() {
  if (!reaped_) {
    // A signal may interrupt the wait before the child has ended, so EINTR tries again.
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
  return -1000;
}

} // namespace store_test
