// A main window on a program folder with a database, a desktop of its own,
// and helpers to look at what the account commands left behind.
#pragma once

#include "ShellFixture.h"
#include "StoreTestSupport.h"

#include <memory>
#include <string>

namespace testing_support {

class AccountsTest : public ShellTest {
protected:
  void SetUp() override;
  void TearDown() override;

  std::string programDir() const { return program_->path(); }
  std::string folders() const { return program_->path() + "/folders"; }
  std::string dbPath() const { return program_->dbPath(); }
  std::string desktop() const { return home_.path() + "/desktop"; }
  // The desktop link of a personal folder of that name (surname and name).
  std::string LinkOf(const std::string& name) const { return desktop() + "/Вельмира " + name + ".desktop"; }
  // One value of the database, through a connection of the test's own.
  std::string Db(const std::string& sql) const { return store_test::Value(dbPath(), sql); }
  // Adds a privileged user the way the installation does; answers his id.
  std::string AddPrivileged(const std::string& surname, const std::string& name, const std::string& password);

  std::unique_ptr<store_test::ProgramFolder> program_;
  TempDir home_;
};

} // namespace testing_support
