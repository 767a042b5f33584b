#include "store/uSchema.h"

#include "platform/Files.h"
#include "platform/Settings.h"
#include "platform/database/Database.h"
#include "store/uTables.h"

// users.U_id is the rowid, so the table's order is that of the ids and the
// last row holds the largest. results keeps its rows in the order in which
// they were added. The indexes serve the log-in, the registration check and
// the lookups by user and test; rows that match the same index entry come
// in rowid order, so they do not change the order in which rows arrive.
const char* const kStoreSchema =
    "CREATE TABLE users ("
    " U_id INTEGER PRIMARY KEY,"
    " U_name TEXT,"
    " U_Father_Name TEXT,"
    " U_SurName TEXT,"
    " U_Birth_date TEXT,"
    " U_sex TEXT,"
    " U_login TEXT,"
    " U_password TEXT,"
    " U_class_numb INTEGER,"
    " U_class_literal TEXT,"
    " U_last_enter_date TEXT,"
    " U_is_passwd_remem BOOLEAN,"
    " U_last_test_id INTEGER,"
    " U_Privileges INTEGER);"
    "CREATE TABLE results ("
    " U_id INTEGER,"
    " R_Glava INTEGER,"
    " R_Razv INTEGER,"
    " R_Test_Num INTEGER,"
    " R_Last_Res INTEGER,"
    " R_Best_Res INTEGER,"
    " R_Avg_Res INTEGER,"
    " R_Num_Pop INTEGER,"
    " R_Dop_Inf TEXT);"
    "CREATE INDEX users_name ON users (U_SurName, U_name);"
    "CREATE INDEX results_key ON results (U_id, R_Glava, R_Razv, R_Test_Num);";

void CreateDatabaseFile(const AnsiString& programFolder) {
  const AnsiString folder = programFolder + "database";
  if (!fs1251::DirectoryExists(folder) && !fs1251::CreateDir(folder))
    throw Exception("cannot create the folder " + text::AnsiToUtf8(folder));
  const std::string path = fs1251::ToPosix(DatabaseFileName(programFolder));
  db::CreateStoreFile(path);  // refuses an existing file
  try {
    db::Connection c(path, settings::Current().databasePassword, db::KeyMode::NewDatabase);
    db::Transaction t(c);
    c.Exec(kStoreSchema);
    t.Commit();
  } catch (...) {
    fs1251::DeleteFile(DatabaseFileName(programFolder) + "-journal");
    fs1251::DeleteFile(DatabaseFileName(programFolder));
    throw;
  }
}
