// Deciphered copies of a media object's companion document or picture, into
// the pupil's personal folder or to a chosen path.
#include "content/uDecryptor.h"
#include "content/uMisc.h"

#include "platform/Files.h"

namespace {

struct CopyNames {
  AnsiString folder;  // the media folder, ending with "\\"
  AnsiString source;  // the companion file in the media folder
  AnsiString name;    // its name: the base and the kind
};

CopyNames CompanionOf(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& kind) {
  const AnsiString folder = !srcFolder.empty() && srcFolder.back() == '\\' ? srcFolder : srcFolder + "\\";
  // Exactly three characters go, whatever the extension's length.
  const AnsiString base = fileName.size() > 3 ? fileName.substr(0, fileName.size() - 3) : AnsiString();
  return {folder, folder + base + kind, base + kind};
}

// The companion file is read only from its own media folder, never through
// a link in it.
std::unique_ptr<TMemoryStream> ReadCompanion(const CopyNames& copy, const AnsiString& kind) {
  if (!fs1251::IsInside(copy.source, copy.folder)) return nullptr;
  TDecryptor decryptor;
  return decryptor.DecryptBelow(copy.folder, copy.name, "", kind);
}

} // namespace

bool SaveToPersonalFolder(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& userFolder,
                          const AnsiString& kind) {
  try {
    const CopyNames copy = CompanionOf(srcFolder, fileName, kind);
    if (!fs1251::IsInside(copy.source, copy.folder) || !ForcePersonalDirs(userFolder)) return false;
    const auto stream = ReadCompanion(copy, kind);
    return stream && WritePersonalFile(userFolder, copy.name, stream->Memory(), stream->Size());
  } catch (...) {
    return false;
  }
}

bool SaveToPath(const AnsiString& srcFolder, const AnsiString& fileName, const AnsiString& destPath,
                const AnsiString& kind) {
  try {
    const auto stream = ReadCompanion(CompanionOf(srcFolder, fileName, kind), kind);
    return stream && fs1251::ReplaceFile(destPath, stream->Memory(), stream->Size());
  } catch (...) {
    return false;
  }
}
