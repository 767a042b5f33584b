/*
 * Reads the installation settings through QSettings and checks them before the program gets them.
 * LoadProgramSettings opens the file anew on each call and stops at the first bad value, giving
 * its name but not its content. Current keeps the first good result in gCurrent; a failed load is
 * not kept, so the next call tries again.
 */
#include "platform/Settings.h"

#include "platform/Errors.h"

#include <QSettings>
#include <QStringList>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace settings {
namespace {

std::optional<ProgramSettings> gCurrent;

// A value as text; Qt reads an unquoted value with commas as a list, which
// is joined back so that such a value reads as it was written.
std::optional<QString> ReadText(QSettings& s, const char* key) {
  const QVariant v = s.value(QString::fromLatin1(key));
  if (!v.isValid()) return std::nullopt;
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
  return v.toString();
}

} // namespace

std::string SettingsFilePath() {
  std::string dir = "/etc/xdg";
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs && *dirs) {
    std::string all = dirs;
    // Only the first folder counts: "/a:/b" gives "/a", while ":/b" has an empty first entry and
    // keeps "/etc/xdg".
    const auto colon = all.find(':');
    std::string first = all.substr(0, colon);
    if (!first.empty()) dir = first;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + kOrganization + "/" + kApplication + ".conf";
}

AnsiString ReadInstallMode() {
  // Opening by explicit path reads this one file, without the fallback to user settings that
  // QSettings has when given organization and application names.
  QSettings s(QString::fromStdString(SettingsFilePath()), QSettings::IniFormat);
  const auto v = ReadText(s, "InstallMode");
  return v ? text::FromQString(*v) : AnsiString();
}

std::optional<ProgramSettings> LoadProgramSettings(std::string* problem) {
  QSettings s(QString::fromStdString(SettingsFilePath()), QSettings::IniFormat);
  auto fail = [&](const char* what) -> std::optional<ProgramSettings> {
    if (problem) *problem = what;
    return std::nullopt;
  };
  // A file that does not exist is no error to QSettings; it shows below as a missing
  // DatabasePassword.
  if (s.status() != QSettings::NoError) return fail("settings file");

  ProgramSettings out;
  const auto password = ReadText(s, "DatabasePassword");
  if (!password || password->isEmpty()) return fail("DatabasePassword");
  out.databasePassword = password->toStdString();  // kept as the UTF-8 the installer wrote

  const auto key = ReadText(s, "TextEncodingKey");
  if (!key) return fail("TextEncodingKey");
  // A character outside the code page does not survive the way there and back, so the comparison
  // below catches it. The size is counted after conversion, one byte per character.
  const AnsiString key1251 = text::FromQString(*key);
  // Ten characters, each one that code page 1251 has.
  if (key1251.size() != 10 || text::ToQString(key1251) != *key) return fail("TextEncodingKey");
  out.textEncodingKey = key1251;

  const auto media = ReadText(s, "DefaultMediaKey");
  if (!media) return fail("DefaultMediaKey");
  bool ok = false;
  // Spaces around the number are allowed, signs are not: toInt would take "+5", and "-0" would
  // pass the range check as 0.
  const QString trimmed = media->trimmed();
  const int value = trimmed.toInt(&ok, 10);
  if (!ok || value < 0 || value > 255 || trimmed.startsWith('+') || trimmed.startsWith('-'))
    return fail("DefaultMediaKey");
  out.defaultMediaKey = static_cast<std::uint8_t>(value);
  return out;
}

// The reference points into gCurrent: SetCurrent changes what it shows, and after ResetCurrent it
// must not be used.
const ProgramSettings& Current() {
  if (!gCurrent) {
    std::string problem;
    gCurrent = LoadProgramSettings(&problem);
    if (!gCurrent) throw Exception("program settings: " + problem + " is missing or malformed in " + SettingsFilePath());
  }
  return *gCurrent;
}

void SetCurrent(const ProgramSettings& s) { gCurrent = s; }
void ResetCurrent() { gCurrent.reset(); }

} // namespace settings
