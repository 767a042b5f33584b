// The account and result commands of the menu movie: they hand the movie's
// fields to the store and keep the logged-in user, the personal folders and
// the desktop links in step with the accounts.
#include "content/uMisc.h"
#include "platform/Errors.h"
#include "platform/flash/FlashPlayer.h"
#include "shell/MainFrm.h"
#include "store/uDBTransaction.h"

#include <set>

namespace {
constexpr const char* kNoDatabase = "nety_basi";

// The user record's fields that the shell reads.
enum RecordField { kId = 0, kName = 1, kSurname = 3, kClassNumber = 8, kClassLetter = 9, kPrivileges = 13 };

// A pupil's folder as registration and deletion write it.
AnsiString PupilFolderOf(const TStringList& record) {
  return PupilFolder(ListItem(record, kClassNumber) + ListItem(record, kClassLetter), ListItem(record, kSurname),
                     ListItem(record, kName), '\\');
}

// What the other accounts' names lead to: their folders (the pupil's layout,
// and a privileged user's own) and the names of their desktop links. A
// folder or link that another account's names also give is his as well.
struct OtherAccounts {
  bool known = false;  // false when the store could not tell: anything may be another's
  std::set<AnsiString> folders;
  std::set<AnsiString> linkNames;
  bool Share(const AnsiString& folder) const { return !known || folders.count(folder) > 0; }
  bool ShareLink(const AnsiString& name) const { return !known || linkNames.count(name) > 0; }
};

OtherAccounts AccountsOtherThan(TDBTransaction& db, const AnsiString& id) {
  OtherAccounts others;
  const auto records = db.GetUserRecords();
  if (!records) return others;
  for (const AnsiString& record : *records) {
    TStringList f;
    SplitString(f, record, ';');
    if (f.size() <= kPrivileges) return others;  // a record the shell cannot read: nothing is known
    if (f[kId] == id) continue;
    others.folders.insert(PupilFolderOf(f));
    if (f[kPrivileges] == "1") others.folders.insert(OwnFolder(f[kSurname], f[kName]));
    others.linkNames.insert(f[kSurname] + " " + f[kName]);
  }
  others.folders.erase(NoPersonalFolder());
  others.known = true;
  return others;
}
} // namespace

void TMainForm::CmdAddUser(Command& c) {
  if (!c.db) return Answer("registred", kNoDatabase);
  TStringList f;
  SplitString(f, c.args, ';');
  // The registration record, in the store's field order.
  const AnsiString firstName = ListItem(f, 0);
  const AnsiString surname = ListItem(f, 1);
  const AnsiString login = ListItem(f, 0);
  const AnsiString password = ListItem(f, 3);
  const AnsiString classLetter = ListItem(f, 2);
  const AnsiString record = firstName + ";" + "Батькович"_cp + ";" + surname + ";" + "1.1.2001" + ";" + login + ";" +
                            password + ";" + classLetter + ";" + "true" + ";" + "true" + ";" + "8" + ";" + "0";

  // Names holding a separator give the pupil no folder and no link. A folder
  // that another account's names lead to as well (a surname "Ivan Petrov"
  // and the name "X" give the folder of the surname "Ivan" and the name
  // "Petrov X") would be shared: such a pupil is not registered. The store
  // keeps the class letter's first character, which log-in and deletion use.
  const AnsiString folder = PupilFolder("8" + classLetter, surname, firstName, '\\');
  if (folder != NoPersonalFolder()) {
    const OtherAccounts others = AccountsOtherThan(*c.db, AnsiString());
    if (others.Share(folder) || others.Share(PupilFolder("8" + classLetter.substr(0, 1), surname, firstName, '\\')))
      return Answer("registred", "false");
  }
  const AnsiString answer = c.db->AddUser(record);
  if (answer == "false" || answer == "isalready") return Answer("registred", "false");

  // The link leads only to a folder that is really there, below "folders".
  // Without a shortcut flag there is no link.
  const bool own = folder != NoPersonalFolder() && ForcePersonalDirs(folder) && PersonalFolderExists(folder);
  if (f.size() > 4 && f[4] == "1" && own) CreateDesktopShortcut(FoldersRoot() + folder);
  if (CurrentUserId != 1) {
    CurrentUserId = StrToInt(answer);
    CurrentUserFolder = folder;
  }
  Answer("registred", answer);
}

void TMainForm::CmdValidateUser(Command& c) {
  if (!c.db) return Answer("validated", kNoDatabase);
  const AnsiString record = c.db->ValidateUser(c.args);
  if (record == "nil" || record == "false") return Answer("validated", "false");
  TStringList f;
  SplitString(f, record, ';');
  CurrentUserId = StrToInt(ListItem(f, kId));
  if (ListItem(f, kPrivileges) == "1")
    CurrentUserFolder = OwnFolder(ListItem(f, kSurname), ListItem(f, kName));
  else
    CurrentUserFolder = PupilFolder(ListItem(f, kClassNumber) + ListItem(f, kClassLetter), ListItem(f, kSurname),
                                    ListItem(f, kName), '/');
  Answer("validated", record);
}

void TMainForm::CmdGetUsersData(Command& c) {
  if (!c.db) return Answer("UsersData", kNoDatabase);
  const AnsiString list = c.db->GetUsersData();
  Answer("UsersData", list == "nil" || list == "false" ? AnsiString("nil") : list);
}

void TMainForm::CmdGetUserResults(Command& c) {
  if (!c.db) return Answer("UserResults", kNoDatabase);
  const AnsiString list = c.db->GetUserResults(c.args);
  Answer("UserResults", list == "nil" || list == "false" ? AnsiString("nil") : list);
}

void TMainForm::CmdAddTestResult(Command& c) {
  if (!c.db) return Answer("ResultAdded", kNoDatabase);
  const AnsiString answer = c.db->AddTestResult(c.args);
  Answer("ResultAdded", answer == "nil" || answer == "false" ? "false" : "true");
}

void TMainForm::CmdDeleteUser(Command& c) {
  if (!c.db) return Answer("UserDeleted", kNoDatabase);
  const AnsiString record = c.db->ValidateUser(c.args);  // the record by id, read before the deletion
  if (c.db->DeleteUser(c.args) == "false") return Answer("UserDeleted", "false");
  // The account is gone: whatever happens to his folder and link, the movie
  // is told so.
  try {
    if (record != "nil" && record != "false") {
      TStringList f;
      SplitString(f, record, ';');
      // Only a pupil's own folder goes: never one directly below "folders" (a
      // privileged user's, whose class fields are empty), never one that
      // another account's names lead to, and his link only where no other
      // account's names give it.
      const OtherAccounts others = AccountsOtherThan(*c.db, ListItem(f, kId));
      const AnsiString linkName = ListItem(f, kSurname) + " " + ListItem(f, kName);
      bool folderGone = true;
      if (!others.Share(PupilFolderOf(f))) {
        try {
          DeletePupilFolder(ListItem(f, kClassNumber) + ListItem(f, kClassLetter), ListItem(f, kSurname),
                            ListItem(f, kName));
        } catch (const EInOutError&) {
          folderGone = false;  // the folder stays, and the link to it
        }
      }
      if (folderGone && !others.ShareLink(linkName)) DeleteDesktopShortcut(linkName);
    }
  } catch (...) {
    // a record the shell cannot read: nothing is removed from disk
  }
  Answer("UserDeleted", "true");
}

void TMainForm::CmdSetPassword(Command& c) {
  if (!c.db) return;  // ignored without a database
  c.db->SetPassword(c.args);
}
