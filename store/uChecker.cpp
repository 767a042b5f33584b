#include "store/uChecker.h"

#include "content/uMisc.h"
#include "platform/Files.h"
#include "store/uDBInterface.h"

#include <fstream>

namespace {

// The first four bytes of the file, upper-cased (Latin letters only), are
// the signature; a shorter file has none.
bool HasSignature(const AnsiString& path) {
  std::ifstream f(fs1251::ToPosix(path), std::ios::binary);
  char head[4];
  if (!f.read(head, sizeof head)) return false;
  return text::UpperLatin(std::string_view(head, sizeof head)) == "ACS2";
}

} // namespace

bool TChecker::CheckDatabase(const std::vector<AnsiString>& tableNames) {
  try {
    const AnsiString path = AppDir + "\\database\\" + "qov_db.adb";
    if (!fs1251::FileExists(path)) return false;
    if (!HasSignature(path)) return false;
    TDBInt dbInt;
    TTable& table = dbInt.DBModule->Table;
    for (const AnsiString& name : tableNames) {
      table.SetTableName(name);
      table.Open();
      table.Close();
    }
    // Every page's authentication code is tested once here, so that a
    // damaged file is found at start rather than by a later command.
    return dbInt.DBModule->Database.IntegrityCheck(true) == "ok";
  } catch (...) {
    return false;
  }
}
