// The database file between processes: one holder at a time, and a writer
// killed in the middle of its work leaves a file that opens, is intact and
// holds all or none of the interrupted operation.

#include "StoreTestSupport.h"

#include "content/uMisc.h"
#include "platform/Settings.h"
#include "platform/database/Database.h"
#include "store/uDBInterface.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using namespace store_test;

namespace {

TEST(Exclusive, SecondProcessFailsAtOnceWhileAConnectionIsOpen) {
  ProgramFolder folder;
  {
    TDBInt holder;
    Helper other({"open", folder.path()});
    const std::string line = other.ReadLine();
    EXPECT_EQ(other.Wait(), 3) << line;
    EXPECT_NE(line.find("locked"), std::string::npos) << line;
  }
  Helper after({"open", folder.path()});
  EXPECT_EQ(after.ReadLine(), "opened");
  EXPECT_EQ(after.Wait(), 0);
}

// The writer's transaction has already written pages into the database file
// (the page cache spilled) when it is killed: the next connection rolls the
// file back from its journal.
TEST(Durability, KilledInsideATransactionLeavesNoneOfIt) {
  ProgramFolder folder;
  {
    TDBInt s;
    ASSERT_EQ(s.AddTestResult(1, 1, 1, 5, "1", "before"), "");
  }
  const auto sizeBefore = std::filesystem::file_size(folder.dbPath());
  {
    Helper writer({"spill", folder.dbPath()});
    ASSERT_EQ(writer.ReadLine(), "ready");
    EXPECT_GT(std::filesystem::file_size(folder.dbPath()), sizeBefore);  // uncommitted pages in the file
    EXPECT_GT(std::filesystem::file_size(folder.dbPath() + "-journal"), 0u);
    writer.Kill();
    EXPECT_EQ(writer.Wait(), -SIGKILL);
  }
  TDBInt s;
  EXPECT_EQ(s.DBModule->Database.IntegrityCheck(), "ok");
  EXPECT_EQ(s.GetUserResults("777"), "nil");
  EXPECT_EQ(s.GetUserResults("1"), "1/1/1/5/5/5/1/before");
}

// Users with many results are deleted one command each (both deletes in
// one transaction) while the process is killed at some point of its run.
TEST(Durability, KilledWhileDeletingKeepsEachUserWholeOrGone) {
  constexpr int kUsers = 40, kResults = 60;
  ProgramFolder folder;
  {
    db::Connection c(folder.dbPath(), settings::Current().databasePassword);
    db::Transaction t(c);
    db::Statement user = c.Prepare("INSERT INTO users (U_id, U_name) VALUES (?, 'u');");
    db::Statement result = c.Prepare("INSERT INTO results VALUES (?, ?, 0, 0, 1, 1, 1, 1, ?);");
    const std::string filler(150, 'r');
    for (int u = 1; u <= kUsers; ++u) {
      user.Bind(1, static_cast<std::int64_t>(u));
      user.Step();
      user.Reset();
      for (int r = 0; r < kResults; ++r) {
        result.Bind(1, static_cast<std::int64_t>(u));
        result.Bind(2, static_cast<std::int64_t>(r));
        result.Bind(3, filler);
        result.Step();
        result.Reset();
      }
    }
    t.Commit();
  }
  int confirmed = 0;
  {
    Helper deleter({"delete-loop", folder.path(), "1", std::to_string(kUsers)});
    // Killed while it works on the fourth user (or just after it).
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(deleter.ReadLine(), "deleted " + std::to_string(i + 1));
      ++confirmed;
    }
    deleter.Kill();
  }
  TDBInt s;
  EXPECT_EQ(s.DBModule->Database.IntegrityCheck(), "ok");
  for (int u = 1; u <= kUsers; ++u) {
    const AnsiString user = s.GetUser(std::to_string(u));
    const AnsiString results = s.GetUserResults(std::to_string(u));
    if (u <= confirmed) {
      EXPECT_EQ(user, "nil") << u;
      EXPECT_EQ(results, "nil") << u;
    } else if (user == "nil") {
      EXPECT_EQ(results, "nil") << "user " << u << " went without his results";
    } else {
      TStringList entries;
      EXPECT_EQ(SplitString(entries, results, ';'), kResults) << "user " << u << " lost results";
    }
  }
}

} // namespace
