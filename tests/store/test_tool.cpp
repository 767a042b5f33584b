// The installation command velmira-db.

#include "StoreTestSupport.h"

#include "content/uMisc.h"
#include "store/uDBInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

using namespace store_test;

namespace {

// Runs the real tool as a child process against a folder that has no database yet, then checks the
// outcome through TDBInt in this process.
class Tool : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::WriteSettingsFile(config.path());
    // The child started by Run inherits this variable and finds the settings there. TDBInt in the
    // test itself needs the same settings to open what the tool created.
    setenv("XDG_CONFIG_DIRS", config.path().c_str(), 1);
    program = std::make_unique<ProgramFolder>(false);
  }
  void TearDown() override { unsetenv("XDG_CONFIG_DIRS"); }
  // The tool's exit code.
  int Run(const std::string& args) {
    // Both output streams go to one file, so messages on stderr can be checked as well.
    const std::string command = std::string(VELMIRA_DB_TOOL) + " " + args + " >" + config.file("out.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    output = testing_support::ReadFile(config.file("out.txt"));
    // A tool ended by a signal gives -1, which matches none of the exit codes the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The quotes keep the path one shell word even if it contains spaces.
  std::string Folder() const { return "'" + program->path() + "'"; }

  testing_support::TempDir config;
  std::unique_ptr<ProgramFolder> program;
  std::string output;
};

TEST_F(Tool, CreatesAnEmptyDatabaseAndRefusesToOverwriteIt) {
  ASSERT_EQ(Run("create " + Folder()), 0) << output;
  ASSERT_TRUE(std::filesystem::exists(program->dbPath()));
  {
    TDBInt s;
    EXPECT_EQ(s.GetUsersData(), "nil");
    ASSERT_EQ(s.AddTestResult(1, 1, 1, 1, "1", ""), "");
  }
  EXPECT_EQ(Run("create " + Folder()), 1);
  EXPECT_NE(output.find("exists"), std::string::npos) << output;
  TDBInt s;
  EXPECT_EQ(s.GetUserResults("1"), "1/1/1/1/1/1/1/");  // the file was kept
}

TEST_F(Tool, AddsAPrivilegedUserWhoLogsInWithAnyClassLetter) {
  ASSERT_EQ(Run("create " + Folder()), 0) << output;
  ASSERT_EQ(Run("add-privileged " + Folder() + " Сидорова Анна 'pass word'"), 0) << output;
  EXPECT_NE(output.find("id 1"), std::string::npos) << output;
  EXPECT_EQ(output.find("pass word"), std::string::npos) << "the password is shown: " << output;
  // The same name is refused although the password differs.
  EXPECT_EQ(Run("add-privileged " + Folder() + " Сидорова Анна other"), 1);
  TDBInt s;
  const AnsiString record = s.ValidateUser("Сидорова"_cp, "Анна"_cp, "z", Encoded("pass word"));
  TStringList f;
  ASSERT_EQ(SplitString(f, record, ';'), 14) << record;
  EXPECT_EQ(f[0], "1");
  EXPECT_EQ(f[13], "1");
}

// A command that fails exits with 1, an unknown command with 2.
TEST_F(Tool, FailsWithoutDatabaseFolderOrSettings) {
  EXPECT_EQ(Run("add-privileged " + Folder() + " A B c"), 1);
  EXPECT_EQ(Run("create '" + program->path() + "/missing'"), 1);
  EXPECT_EQ(Run("frobnicate"), 2);
  unsetenv("XDG_CONFIG_DIRS");
  // Points to a folder that does not exist, so no settings are found. The tool must stop before it
  // creates a database file.
  setenv("XDG_CONFIG_DIRS", config.file("none").c_str(), 1);
  EXPECT_EQ(Run("create " + Folder()), 1);
  EXPECT_NE(output.find("DatabasePassword"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(program->dbPath()));
}

} // namespace
