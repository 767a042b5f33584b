// Desktop links to personal folders: freedesktop link files in the user's
// desktop folder (from the XDG user directories) or another link folder.
#include "content/uMisc.h"

#include "platform/Files.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The target without trailing separators.
AnsiString Trimmed(const AnsiString& path) {
  AnsiString p = path;
  while (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  return p;
}

AnsiString LastComponent(const AnsiString& path) {
  const AnsiString p = Trimmed(path);
  const auto sep = p.find_last_of("\\/");
  return sep == AnsiString::npos ? p : p.substr(sep + 1);
}

// The folder part of the target, its trailing separator included.
AnsiString FolderPart(const AnsiString& path) {
  const AnsiString p = Trimmed(path);
  const auto sep = p.find_last_of("\\/");
  return sep == AnsiString::npos ? AnsiString() : p.substr(0, sep + 1);
}

AnsiString StandardFolder(QStandardPaths::StandardLocation location) {
  const QString folder = QStandardPaths::writableLocation(location);
  return folder.isEmpty() ? AnsiString() : fs1251::FromNative(QFile::encodeName(folder).toStdString());
}

AnsiString LinkLocation(std::uint8_t mode, const AnsiString& subFolder) {
  switch (mode) {
  case 0: return StandardFolder(QStandardPaths::DesktopLocation);
  case 3: return StandardFolder(QStandardPaths::ApplicationsLocation);
  case 4: return subFolder;
  default: return {};  // quick launch and Send To have no counterpart
  }
}

// A value of a desktop entry: UTF-8 with the entry's escapes, on one line.
std::string EntryValue(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: out += c;
    }
  }
  return out;
}

std::string PosixFolder(const AnsiString& folder) {
  std::string p = fs1251::NormalPosix(folder);
  if (p.back() != '/') p += '/';
  return p;
}

std::string LinkFileText(const AnsiString& linkName, const AnsiString& target, const AnsiString& workDir,
                         const AnsiString& description) {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(fs1251::NormalPosix(target)));
  std::string text = "[Desktop Entry]\n";
  text += "Version=1.0\n";
  text += "Type=Link\n";
  text += "Name=" + EntryValue(text::AnsiToUtf8(linkName)) + "\n";
  text += "Comment=" + EntryValue(text::AnsiToUtf8(description)) + "\n";
  text += "URL=" + EntryValue(url.toEncoded(QUrl::FullyEncoded).toStdString()) + "\n";
  if (!workDir.empty()) text += "Path=" + EntryValue(PosixFolder(workDir)) + "\n";
  return text;
}

constexpr const char* kDesktopSuffix = ".desktop";

// The link's file name: the title, a blank, the last component of the target
// (or of the name given to the deletion) with every dot it holds, and the
// link files' extension. It never holds a separator.
AnsiString ShortcutFileName(const AnsiString& targetOrName) {
  return "Вельмира "_cp + LastComponent(targetOrName) + kDesktopSuffix;
}

} // namespace

void CreateShortcut(const AnsiString& target, std::uint8_t mode, const AnsiString& subFolder,
                    const AnsiString& workDir, const AnsiString& /*args*/, const AnsiString& description,
                    AnsiString& linkPath) {
  const AnsiString location = LinkLocation(mode, subFolder);
  if (location.empty()) return;
  const AnsiString fileName = ShortcutFileName(target);
  const AnsiString path = !subFolder.empty() && mode != 4 ? location + "\\" + subFolder + "\\" + fileName
                                                          : location + "\\" + fileName;
  const AnsiString linkName = fileName.substr(0, fileName.size() - std::char_traits<char>::length(kDesktopSuffix));
  const std::string text = LinkFileText(linkName, target, workDir.empty() ? FolderPart(target) : workDir, description);
  // A link that cannot be written is not reported; an existing one is replaced.
  if (fs1251::ReplaceFile(path, text.data(), text.size())) linkPath = path;
}

void CreateDesktopShortcut(const AnsiString& target) {
  AnsiString linkPath;
  CreateShortcut(target, 0, "", "", "", "Description", linkPath);
}

void DeleteDesktopShortcut(const AnsiString& name) {
  // A name holding a separator never got a link of its own; the link that
  // its last part names is another pupil's.
  if (!IsPlainName(name)) return;
  const AnsiString desktop = LinkLocation(0, "");
  if (desktop.empty()) return;  // no desktop folder: nothing to look at
  fs1251::DeleteFile(desktop + "\\" + ShortcutFileName(name));
}
