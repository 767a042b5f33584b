// velmira-db: installs the database of a program folder.
//
//   velmira-db create FOLDER
//       creates FOLDER/database/qov_db.adb, an empty database with the
//       store's schema; refuses to overwrite an existing file.
//   velmira-db add-privileged FOLDER SURNAME NAME PASSWORD
//       adds a privileged user (not bound to a class) to that database.
//
// The database password and the text encoding key come from the program's
// settings file (see platform/Settings.h). Arguments are UTF-8.

#include "content/uCrypto.h"
#include "content/uMisc.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "store/uDBInterface.h"
#include "store/uSchema.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: velmira-db create FOLDER\n"
               "       velmira-db add-privileged FOLDER SURNAME NAME PASSWORD\n");
  return 2;
}

// The program folder as the program writes it: an 8-bit path ending with "\".
AnsiString ProgramFolder(const std::string& folder) { return fs1251::FromNative(folder) + "\\"; }

int Create(const std::string& folder) {
  if (!fs1251::DirectoryExists(fs1251::FromNative(folder))) {
    std::fprintf(stderr, "velmira-db: no folder %s\n", folder.c_str());
    return 1;
  }
  CreateDatabaseFile(ProgramFolder(folder));
  std::printf("created %s\n", fs1251::ToPosix(DatabaseFileName(ProgramFolder(folder))).c_str());
  return 0;
}

int AddPrivileged(const std::string& folder, const std::string& surname, const std::string& name,
                  const std::string& password) {
  AppDir = ProgramFolder(folder);
  const AnsiString first = text::Utf8ToAnsi(name);
  const AnsiString last = text::Utf8ToAnsi(surname);
  TDBInt store;
  // A privileged user has no class; the login is the first name, as for
  // the pupils that the program registers.
  const AnsiString answer = store.AddUser(first, "", last, "", first, EncodeText(text::Utf8ToAnsi(password), TextEncodingKey()),
                                          "", "", "", 0, 1);
  if (answer == "isalready") {
    std::fprintf(stderr, "velmira-db: %s %s is already registered\n", surname.c_str(), name.c_str());
    return 1;
  }
  if (answer == "false") {
    std::fprintf(stderr, "velmira-db: the user could not be added\n");
    return 1;
  }
  std::printf("added %s %s with id %s\n", surname.c_str(), name.c_str(), answer.c_str());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "create" && argc == 3) return Create(argv[2]);
    if (command == "add-privileged" && argc == 6) return AddPrivileged(argv[2], argv[3], argv[4], argv[5]);
    return Usage();
  } catch (const std::exception& e) {
    // Messages name files and settings, never a password or key.
    std::fprintf(stderr, "velmira-db: %s\n", text::AnsiToUtf8(e.what()).c_str());
    return 1;
  }
}
