// The personal folder commands of the menu movie: copies of media files, test
// reports and the list of the folder's files.
#include "content/uDecryptor.h"
#include "content/uMediaTypes.h"
#include "content/uMisc.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "shell/MainFrm.h"

#include <cerrno>
#include <cmath>

namespace {
// The text after the last "." of the name; empty without one.
AnsiString KindOf(const AnsiString& fileName) {
  const auto dot = fileName.rfind('.');
  const auto sep = fileName.find_last_of("\\/");
  if (dot == AnsiString::npos || (sep != AnsiString::npos && dot < sep)) return {};
  return fileName.substr(dot + 1);
}

void EnsurePersonalFolder() { ForcePersonalDirs(CurrentUserFolder); }
} // namespace

void TMainForm::CmdSaveFile(Command& c) {
  TStringList pieces;
  SplitString(pieces, c.args, ';');
  TDecryptor decryptor;
  bool allCopied = true;
  try {
    // (pieces - 1) / 2 pairs, rounded to the nearest, a half to the even one.
    const int pairs = static_cast<int>(std::nearbyint((static_cast<double>(pieces.size()) - 1.0) / 2.0));
    for (int i = 0; i < pairs; ++i) {
      const AnsiString& fileName = ListItem(pieces, 2 * static_cast<std::size_t>(i) + 1);
      const AnsiString folder = c.media.GetFolder(ListItem(pieces, 2 * static_cast<std::size_t>(i) + 2));
      if (folder.empty()) {
        MessageDlg("Формат сообщения неверен."_cp, TMsgDlgType::mtWarning);
        return;
      }
      // The source lies in its media folder and is read there without
      // following a link.
      const AnsiString source = DataDir + folder + fileName;
      if (!fs1251::IsInside(source, DataDir + folder) || !fs1251::FileExists(source)) {
        allCopied = false;
        continue;
      }
      EnsurePersonalFolder();
      const auto stream = decryptor.DecryptBelow(DataDir + folder, fileName, "", KindOf(fileName));
      if (!stream || !WritePersonalFile(CurrentUserFolder, fileName, stream->Memory(), stream->Size()))
        allCopied = false;
    }
    if (allCopied)
      MessageDlg("Файлы успешно скопированы в Вашу личную директорию."_cp, TMsgDlgType::mtInformation);
    else
      MessageDlg("Не все файлы были удачно скопированы."_cp, TMsgDlgType::mtWarning);
  } catch (...) {
    // An early end is silent; the copies made so far stay.
  }
}

void TMainForm::CmdSaveTestToHtml(Command& c) {
  TStringList pieces;
  SplitString(pieces, c.args, '|');
  try {
    EnsurePersonalFolder();
    const AnsiString& name = ListItem(pieces, 0);
    // Without a report text the file is made empty and the command fails;
    // a report replaces an older one as a whole, or leaves it as it was.
    if (pieces.size() < 2) {
      if (!WritePersonalFile(CurrentUserFolder, name, "", 0)) throw EInOutError("cannot create " + name, errno);
    }
    const AnsiString report = ListItem(pieces, 1) + "\r\n";
    if (!WritePersonalFile(CurrentUserFolder, name, report.data(), report.size()))
      throw EInOutError("cannot write " + name, errno);
    ShowMessage("Результаты теста были успешно сохранены в Вашу личную папку."_cp);
  } catch (...) {
    ShowMessage("Не удалось сохранить результаты теста."_cp);
  }
}

void TMainForm::CmdGetUsersFiles(Command&) {
  AnsiString list;
  for (const AnsiString& name : PersonalFileNames(CurrentUserFolder)) {
    if (!list.empty()) list += ";";
    list += name;
  }
  Answer("UsersFiles", list);
}
