/*
 * Starts the program as a child process in its own folder tree and watches it from outside. The
 * constructor lays out the folders, the copied executable and the settings; Start() builds the
 * environment and forks; Wait(), Running() or Kill() then collects the child and sets pid_ back to
 * -1. What the program did is read from two files in the tree, boxes.log and output.log, which the
 * waiting methods poll every 20 ms.
 */
#include "ProgramRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

ProgramRunner::ProgramRunner(const std::string& programName, const std::string& binName)
    : programName_(programName), binName_(binName) {
  namespace fs = std::filesystem;
  fs::create_directories(root_.path() + "/" + binName_);
  fs::create_directories(programDir());
  fs::create_directories(runtimeDir());
  fs::create_directories(desktopDir());
  // The XDG rules want a runtime folder that its owner alone can enter.
  fs::permissions(runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(VELMIRA_EXECUTABLE, exePath());
  WriteSettingsFile(configDir());
}

ProgramRunner::~ProgramRunner() { Kill(); }

void ProgramRunner::Start() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars["XDG_CONFIG_DIRS"] = configDir();
  vars["XDG_RUNTIME_DIR"] = runtimeDir();
  vars["XDG_CONFIG_HOME"] = root_.path() + "/home/.config";
  vars["HOME"] = root_.path() + "/home";
  if (realBoxes)
    vars.erase("VELMIRA_DIALOG_LOG");
  else
    vars["VELMIRA_DIALOG_LOG"] = path("boxes.log");
  if (!vars.count("DBUS_SESSION_BUS_ADDRESS")) vars["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";  // as gui_main.cpp
  // The order decides who wins: env replaces the values set above, and unset comes last, so a name
  // in both ends up absent.
  for (const auto& [k, v] : env) vars[k] = v;
  for (const auto& k : unset) vars.erase(k);
  if (user) {
    // Everything below the runner's folder is the user's; the folder itself
    // is reachable for him.
    namespace fs = std::filesystem;
    ::chown(root_.path().c_str(), *user, *user);
    // lchown changes a symbolic link itself, not the file it points to.
    for (const auto& e : fs::recursive_directory_iterator(root_.path())) ::lchown(e.path().c_str(), *user, *user);
  }

  std::vector<std::string> strings;
  for (const auto& [k, v] : vars) strings.push_back(k + "=" + v);
  // The pointers are taken only once strings is complete, since a growing vector may move its
  // texts. All of this happens before fork so that the child need not allocate memory.
  std::vector<char*> envp;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = exePath();
  const std::string dir = workingDir.value_or(programDir());

  const std::optional<unsigned> uid = user;
  const std::string output = captureOutput ? path("output.log") : std::string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Groups go first and the user id last: once root is given up, the groups can no longer be
    // changed.
    if (uid && (setgroups(0, nullptr) != 0 || setresgid(*uid, *uid, *uid) != 0 || setresuid(*uid, *uid, *uid) != 0))
      _exit(125);
    if (!output.empty()) {
      // The file is opened after the change of user, so a new one belongs to him. O_APPEND keeps
      // the output of earlier runs of the same runner.
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    char* argv[] = {exe.data(), nullptr};
    execve(exe.c_str(), argv, envp.data());
    _exit(127);
  }
}

int ProgramRunner::Wait(std::chrono::milliseconds timeout) {
  if (pid_ < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() > end) {
      Kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  // A program ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ProgramRunner::Running() {
  if (pid_ < 0) return false;
  int status = 0;
  // This collects an ended child, so its exit code is gone and a later Wait() answers -1.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ProgramRunner::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    // Waiting here leaves no zombie, and the reset pid_ keeps a later Kill() from hitting a reused
    // process id.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

int ProgramRunner::Run(std::chrono::milliseconds timeout) {
  Start();
  return Wait(timeout);
}

std::string ProgramRunner::Output() const { return ReadFile(path("output.log")); }

bool ProgramRunner::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (Output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<LoggedBox> ProgramRunner::Boxes() const {
  std::vector<LoggedBox> out;
  std::ifstream f(path("boxes.log"));
  std::string line;
  while (std::getline(f, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

bool ProgramRunner::WaitForBoxes(std::size_t n, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (Boxes().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look counts a box logged during the final sleep.
  return Boxes().size() >= n;
}

} // namespace testing_support
