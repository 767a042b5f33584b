// The account and result commands of the menu movie.
#include "shell/MainFrm.h"

namespace {
constexpr const char* kNoDatabase = "nety_basi";
} // namespace

void TMainForm::CmdAddUser(Command& c) {
  if (!c.db) return Answer("registred", kNoDatabase);
}

void TMainForm::CmdValidateUser(Command& c) {
  if (!c.db) return Answer("validated", kNoDatabase);
}

void TMainForm::CmdGetUsersData(Command& c) {
  if (!c.db) return Answer("UsersData", kNoDatabase);
}

void TMainForm::CmdGetUserResults(Command& c) {
  if (!c.db) return Answer("UserResults", kNoDatabase);
}

void TMainForm::CmdAddTestResult(Command& c) {
  if (!c.db) return Answer("ResultAdded", kNoDatabase);
}

void TMainForm::CmdDeleteUser(Command& c) {
  if (!c.db) return Answer("UserDeleted", kNoDatabase);
}

void TMainForm::CmdSetPassword(Command& c) {
  if (!c.db) return;  // ignored without a database
}
