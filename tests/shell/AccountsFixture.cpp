/*
 * Extends the main-window fixture with a program folder that has a database and a desktop inside a
 * temporary home. The base set-up runs first because it points AppDir at its own folder and clears
 * DatabaseAvailable, both replaced here. Tear-down destroys the window before the program folder
 * it works on.
 */
#include "AccountsFixture.h"

#include "store/uDBTransaction.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

void AccountsTest::SetUp() {
  ShellTest::SetUp();
  program_ = std::make_unique<store_test::ProgramFolder>(true);
  AppDir = program_->appDir();
  DataDir = AppDir;
  std::filesystem::create_directories(folders());
  std::filesystem::create_directories(desktop());
  std::filesystem::create_directories(home_.path() + "/config");
  WriteFile(home_.path() + "/config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop() + "\"\n");
  setenv("XDG_CONFIG_HOME", (home_.path() + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home_.path() + "/data").c_str(), 1);
  DatabaseAvailable = true;
}

void AccountsTest::TearDown() {
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  DatabaseAvailable = false;
  ShellTest::TearDown();
  program_.reset();
}

std::string AccountsTest::AddPrivileged(const std::string& surname, const std::string& name,
                                        const std::string& password) {
  TDBTransaction db;
  // The second field stays empty, and the name is used again as the fifth.
  return db.AddUser(text::Utf8ToAnsi(name + ";;" + surname + ";1.1.1980;" + name + ";" + password + ";a;false;x;8;1"));
}

} // namespace testing_support
