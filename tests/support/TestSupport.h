// Shared helpers of the test programs: temporary folders, the recorded
// message boxes and the program settings the tests run with.
#pragma once

#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <cstdint>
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

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

} // namespace testing_support
