// Runs the real program in a temporary program folder: its own copy of the
// executable (the ini file lies beside it), its own settings file, its own
// runtime folder for the single-instance lock, and a log of the boxes it
// would have shown.
#pragma once

#include "TestSupport.h"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct LoggedBox {
  std::string kind;  // warning, error, information, message
  std::string text;  // UTF-8
  bool operator==(const LoggedBox&) const = default;
};

class ProgramRunner {
public:
  ProgramRunner();
  ~ProgramRunner();

  // The program folder (working directory of the run), POSIX.
  std::string programDir() const { return root_.path() + "/program"; }
  std::string exePath() const { return root_.path() + "/bin/velmira"; }
  std::string iniPath() const { return exePath() + ".ini"; }
  std::string configDir() const { return root_.path() + "/config"; }
  std::string runtimeDir() const { return root_.path() + "/run"; }
  std::string desktopDir() const { return root_.path() + "/home/Desktop"; }
  std::string path(const std::string& rel) const { return root_.path() + "/" + rel; }

  // Extra environment for the run (e.g. VELMIRA_MOUNTS).
  std::map<std::string, std::string> env;
  // The run shows real boxes and dialogs (answered through the desktop, see
  // DesktopUser.h) instead of logging them; Boxes() then stays empty.
  bool realBoxes = false;

  // The running program's process id (-1 when none runs).
  pid_t pid() const { return pid_; }

  // Starts the program; Wait() waits for it to end.
  void Start();
  // Exit code, or -1 when it had to be killed after the time-out.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  bool Running();
  void Kill();
  // Start + Wait.
  int Run(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  std::vector<LoggedBox> Boxes() const;
  // Waits until the log holds at least n boxes (false on time-out).
  bool WaitForBoxes(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
  TempDir root_;
  pid_t pid_ = -1;
};

} // namespace testing_support
