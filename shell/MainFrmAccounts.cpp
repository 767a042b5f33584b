// The account and result commands of the menu movie: they hand the movie's
// fields to the store and keep the logged-in user, the personal folders and
// the desktop links in step with the accounts.
#include "content/uMisc.h"
#include "platform/Errors.h"
#include "platform/flash/FlashPlayer.h"
#include "shell/MainFrm.h"
#include "store/uDBTransaction.h"

namespace {
constexpr const char* kNoDatabase = "nety_basi";

// The user record's fields that the shell reads.
enum RecordField { kId = 0, kName = 1, kSurname = 3, kClassNumber = 8, kClassLetter = 9, kPrivileges = 13 };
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
  const AnsiString answer = c.db->AddUser(record);
  if (answer == "false" || answer == "isalready") return Answer("registred", "false");

  // Names holding a separator give the pupil no folder and no link; the
  // link leads only to a folder that is really there, below "folders".
  const AnsiString folder = PupilFolder("8" + classLetter, surname, firstName, '\\');
  const bool own = folder != NoPersonalFolder() && ForcePersonalDirs(folder) && PersonalFolderExists(folder);
  if (ListItem(f, 4) == "1" && own) CreateDesktopShortcut(FoldersRoot() + folder);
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
  if (record != "nil" && record != "false") {
    TStringList f;
    SplitString(f, record, ';');
    // Only a pupil's own folder goes: never one directly below "folders" (a
    // privileged user's, whose class fields are empty), never another's.
    DeletePupilFolder(ListItem(f, kClassNumber) + ListItem(f, kClassLetter), ListItem(f, kSurname), ListItem(f, kName));
    DeleteDesktopShortcut(ListItem(f, kSurname) + " " + ListItem(f, kName));
  }
  Answer("UserDeleted", "true");
}

void TMainForm::CmdSetPassword(Command& c) {
  if (!c.db) return;  // ignored without a database
  c.db->SetPassword(c.args);
}
