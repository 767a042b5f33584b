// Runs the program in a temporary program folder: its own copy of the
// executable (the ini file lies beside it), its own settings file, its own
// runtime folder for the single-instance lock, and a log of the boxes it
// would have shown. The executable is the test build of the program (the
// shipped program's code with the seams of tests/support/ProgramSeams.h,
// which the run's environment sets up).
#pragma once

#include "TestSupport.h"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct LoggedBox {
  std::string kind;  // warning, error, information, message
  std::string text;  // UTF-8
  bool operator==(const LoggedBox&) const = default;
};
inline void PrintTo(const LoggedBox& b, std::ostream* os) { *os << b.kind << ": " << b.text; }

// The warning of a start without a database, the first box of most runs.
inline const LoggedBox kNoDatabase{
    "warning",
    "База данных повреждена или недоступна. Вы можете использовать программу в режиме, исключающем авторизацию "
    "пользователя и сохранение результатов работы. Переустановка программы может решить эту проблему."};
// The box of a player engine that cannot be prepared.
inline const LoggedBox kDriverDamaged{
    "error", "Файл драйвера Flash9c.ocx повреждён или удалён. Переустановка приложения может решить эту проблему."};

class ProgramRunner {
public:
  // programName: the name of the program folder (the working directory),
  // binName the executable's folder; both may be any native name.
  explicit ProgramRunner(const std::string& programName = "program", const std::string& binName = "bin");
  ~ProgramRunner();

  // The program folder (working directory of the run), POSIX.
  std::string programDir() const { return root_.path() + "/" + programName_; }
  std::string exePath() const { return root_.path() + "/" + binName_ + "/velmira"; }
  std::string iniPath() const { return exePath() + ".ini"; }
  std::string configDir() const { return root_.path() + "/config"; }
  std::string runtimeDir() const { return root_.path() + "/run"; }
  std::string desktopDir() const { return root_.path() + "/home/Desktop"; }
  std::string path(const std::string& rel) const { return root_.path() + "/" + rel; }

  // Extra environment for the run (e.g. VELMIRA_MOUNTS), and variables that
  // the run must not have.
  std::map<std::string, std::string> env;
  std::vector<std::string> unset;
  // Runs the program as this user (no supplementary groups; needs root):
  // the runner's folders become the user's.
  std::optional<unsigned> user;
  // The working directory of the run when it is not programDir() (a program
  // folder that several runs share).
  std::optional<std::string> workingDir;

  // The run shows real boxes and dialogs (answered through the desktop, see
  // DesktopUser.h) instead of logging them; Boxes() then stays empty.
  bool realBoxes = false;

  // The program's standard output and error go to a file of the run
  // (Output()) instead of the test's own.
  bool captureOutput = false;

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

  // What the program wrote so far (with captureOutput); waits until it
  // holds the text (false on time-out).
  std::string Output() const;
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;

  std::vector<LoggedBox> Boxes() const;
  // Waits until the log holds at least n boxes (false on time-out).
  bool WaitForBoxes(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
  TempDir root_;
  std::string programName_;
  std::string binName_;
  pid_t pid_ = -1;
};

} // namespace testing_support
