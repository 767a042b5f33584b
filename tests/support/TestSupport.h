// Shared helpers of the test programs: temporary folders, the recorded
// message boxes and the program settings the tests run with.
#pragma once

#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder below the temp folder, removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }     // POSIX, no trailing "/"
  AnsiString ansi() const;                              // 8-bit, ending with "\"
  std::string file(const std::string& rel) const { return path_ + "/" + rel; }

private:
  std::string path_;
};

// Installs a recording dialog service for the lifetime of the object.
class ScopedDialogs {
public:
  ScopedDialogs();
  ~ScopedDialogs();
  TRecordingDialogService service;
  std::vector<TRecordingDialogService::Box>& boxes() { return service.boxes; }
};

// The settings every test runs with (no file needed).
settings::ProgramSettings TestSettings();
// Installs TestSettings() as the current settings.
void UseTestSettings();
// Writes a settings file for TestSettings() into dir/Tessaviron/velmira_7_lantix.conf
// (the folder to put in XDG_CONFIG_DIRS), with an optional InstallMode.
void WriteSettingsFile(const std::string& dir, const std::string& installMode = {});

// Runs body as an unprivileged user (user and group 65534, no other groups),
// for the cases where permission bits matter: as root, in a child process
// that drops its rights first (its failures are reported as the case's own);
// as any other user, in place. Answers false when the rights cannot be
// dropped: the case must then report itself as not run (GTEST_SKIP).
bool RunUnprivileged(const std::function<void()>& body);

// A small tmpfs mounted on a fresh folder for the life of the object (a full
// disk on demand); mounting needs root. When it cannot be mounted, mounted()
// is false and error() says why: the case must report itself as not run.
class ScopedTmpfs {
public:
  explicit ScopedTmpfs(std::size_t bytes);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // Writes dir/name until the file system has no byte left.
  void Fill(const std::string& name = ".filler") const;

private:
  TempDir dir_;
  std::string path_;
  std::string error_;
  bool mounted_ = false;
};

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Everything below a folder, by path relative to it: kind and mode, a file's
// content, a link's text (links are never followed). Empty when it is missing.
std::map<std::string, std::string> Snapshot(const std::string& root);

// ---- Other users -----------------------------------------------------------
//
// Permission and multi-user cases run as users other than root (root ignores
// permission bits). Switching needs root; where it is not possible, the case
// says "NOT RUN:" and CTest reports it as skipped, never as passed.

// Two user ids that own nothing on the machine (group ids of the same number).
inline constexpr unsigned kUserA = 65534;
inline constexpr unsigned kUserB = 65533;
bool CanSwitchUsers();
// Runs fn in a child process as the user (no supplementary groups) and
// answers its exit status: fn's result, 128 + the signal when it died by
// one, 125 when the switch failed.
int RunAsUser(unsigned uid, const std::function<int()>& fn);
// The command line that runs a program as the user (setpriv), for exec.
std::vector<std::string> AsUserCommand(unsigned uid);
// Mode 0777 (01777 with sticky) for path, so that every user reaches it.
void OpenToAll(const std::string& path, bool sticky = false);

#define VELMIRA_REQUIRE_USER_SWITCH()                                                        \
  if (!::testing_support::CanSwitchUsers())                                                  \
  GTEST_SKIP() << "NOT RUN: this case runs as other users and needs root to switch to them"

} // namespace testing_support
