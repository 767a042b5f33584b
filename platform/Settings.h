// The program's installation settings. They live where the installer puts
// them: Qt's system-scope settings for organization "Tessaviron" and
// application "velmira_7_lantix" (on Linux the file
// Tessaviron/velmira_7_lantix.conf in the first folder of XDG_CONFIG_DIRS).
#pragma once

#include "Text.h"

#include <cstdint>
#include <optional>
#include <string>

namespace settings {

inline constexpr const char* kOrganization = "Tessaviron";
inline constexpr const char* kApplication = "velmira_7_lantix";

// The text value "InstallMode"; empty when the file or the value is missing.
AnsiString ReadInstallMode();

// The secrets the program needs. Each is read on first use and kept.
struct ProgramSettings {
  AnsiString databasePassword;  // the database file's password
  AnsiString textEncodingKey;   // 10 characters, code page 1251
  std::uint8_t defaultMediaKey = 0;
};

// Reads and checks the settings. On a missing or malformed value it answers
// nullopt and names the value in *problem.
std::optional<ProgramSettings> LoadProgramSettings(std::string* problem = nullptr);

// The settings the program runs with: loaded once, then cached. Raises
// Exception when they are missing or malformed (the start code checks them
// before anything uses them).
const ProgramSettings& Current();
// Replaces the cached settings (tests, tools).
void SetCurrent(const ProgramSettings& s);
void ResetCurrent();

// Where the settings file lives (for tools and messages).
std::string SettingsFilePath();

} // namespace settings
