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

} // namespace

bool SaveToPersonalFolder(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& userFolder,
                          const AnsiString& kind) {
  try {
    const CopyNames copy = CompanionOf(srcFolder, fileName, kind);
    const AnsiString destination = FoldersRoot() + userFolder + "\\" + copy.name;
    if (!BelowPersonalArea(destination) || !PersonalLevelsContained(userFolder)) return false;
    if (!fs1251::DirectoryExists(FoldersRoot() + userFolder)) ForceDirs(FoldersRoot(), userFolder);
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
