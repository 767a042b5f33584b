// Deciphered copies of a media object's companion document or picture, into
// the pupil's personal folder or to a chosen path.
#include "content/uDecryptor.h"
#include "content/uMisc.h"

#include "platform/Files.h"

namespace {

struct CopyNames {
  AnsiString source;  // the companion file in the media folder
  AnsiString name;    // its name: the base and the kind
};

CopyNames CompanionOf(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& kind) {
  const AnsiString folder = !srcFolder.empty() && srcFolder.back() == '\\' ? srcFolder : srcFolder + "\\";
  // Exactly three characters go, whatever the extension's length.
  const AnsiString base = fileName.size() > 3 ? fileName.substr(0, fileName.size() - 3) : AnsiString();
  return {folder + base + kind, base + kind};
}

AnsiString PersonalRoot() { return AppDir + "folders\\"; }

// Lies strictly below the personal area, "." and ".." and both separators
// resolved.
bool BelowPersonalRoot(const AnsiString& path) {
  return fs1251::IsInside(path, PersonalRoot()) && fs1251::NormalPosix(path) != fs1251::NormalPosix(PersonalRoot());
}

// Every level that ForceDirs would create for userFolder stays in the area.
bool LevelsInPersonalArea(const AnsiString& userFolder) {
  TStringList levels;
  SplitString(levels, userFolder + "\\", '\\');
  AnsiString at = PersonalRoot();
  for (const AnsiString& level : levels) {
    if (!fs1251::IsInside(at + level, PersonalRoot())) return false;
    at += level + "\\";
  }
  return true;
}

} // namespace

bool SaveToPersonalFolder(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& userFolder,
                          const AnsiString& kind) {
  try {
    const CopyNames copy = CompanionOf(srcFolder, fileName, kind);
    const AnsiString destination = PersonalRoot() + userFolder + "\\" + copy.name;
    if (!BelowPersonalRoot(destination) || !LevelsInPersonalArea(userFolder)) return false;
    if (!fs1251::DirectoryExists(PersonalRoot() + userFolder)) ForceDirs(PersonalRoot(), userFolder);
    TDecryptor decryptor;
    return decryptor.DecryptToFile(copy.source, destination, "", kind);
  } catch (...) {
    return false;
  }
}

bool SaveToPath(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& destPath,
                const AnsiString& kind) {
  try {
    TDecryptor decryptor;
    return decryptor.DecryptToFile(CompanionOf(srcFolder, fileName, kind).source, destPath, "", kind);
  } catch (...) {
    return false;
  }
}
