// The account and result commands of the menu movie: they hand the movie's
// fields to the store and keep the logged-in user, the personal folders and
// the desktop links in step with the accounts.
#include "content/uMisc.h"
#include "platform/Errors.h"
#include "platform/flash/FlashPlayer.h"
#include "shell/MainFrm.h"
#include "shell/PersonalFolders.h"
#include "store/uDBTransaction.h"

namespace {
constexpr const char* kNoDatabase = "nety_basi";

// The user record's fields that the shell reads.
enum RecordField { kId = 0, kName = 1, kSurname = 3, kClassNumber = 8, kClassLetter = 9, kPrivileges = 13 };

const AnsiString& Field(const TStringList& list, std::size_t i) {
  if (i >= list.size()) throw ERangeError("List index out of bounds (" + std::to_string(i) + ")");
  return list[i];
}
} // namespace

void TMainForm::CmdAddUser(Command& c) {
  if (!c.db) return Answer("registred", kNoDatabase);
  TStringList f;
  SplitString(f, c.args, ';');
  // The registration record, in the store's field order.
  const AnsiString firstName = Field(f, 0);
  const AnsiString surname = Field(f, 1);
  const AnsiString login = Field(f, 0);
  const AnsiString password = Field(f, 3);
  const AnsiString classLetter = Field(f, 2);
  const AnsiString record = firstName + ";" + "Батькович"_cp + ";" + surname + ";" + "1.1.2001" + ";" + login + ";" +
                            password + ";" + classLetter + ";" + "true" + ";" + "true" + ";" + "8" + ";" + "0";
  const AnsiString answer = c.db->AddUser(record);
  if (answer == "false" || answer == "isalready") return Answer("registred", "false");

  const AnsiString folder = "8" + classLetter + "\\" + surname + " " + firstName;
  const bool contained = ForcePersonalDirs(folder);
  if (Field(f, 4) == "1" && contained) CreateDesktopShortcut(FoldersRoot() + folder);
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
  CurrentUserId = StrToInt(Field(f, kId));
  if (Field(f, kPrivileges) == "1")
    CurrentUserFolder = Field(f, kSurname) + " " + Field(f, kName);
  else
    CurrentUserFolder = Field(f, kClassNumber) + Field(f, kClassLetter) + "/" + Field(f, kSurname) + " " + Field(f, kName);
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
    const AnsiString folder = FoldersRoot() + Field(f, kClassNumber) + Field(f, kClassLetter) + "\\" +
                              Field(f, kSurname) + " " + Field(f, kName);
    if (BelowPersonalArea(folder)) DeleteTree(folder);
    DeleteDesktopShortcut(Field(f, kSurname) + " " + Field(f, kName));
  }
  Answer("UserDeleted", "true");
}

void TMainForm::CmdSetPassword(Command& c) {
  if (!c.db) return;  // ignored without a database
  c.db->SetPassword(c.args);
}
