// The database file between processes: one holder at a time, the others
// waiting for it through the lock retries, and a writer
// killed in the middle of its work leaves a file that opens, is intact and
// holds all or none of the interrupted operation.

#include "StoreTestSupport.h"

#include "content/uMisc.h"
#include "platform/Settings.h"
#include "platform/database/Database.h"
#include "store/uDBInterface.h"
#include "store/uDBTransaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>

using namespace store_test;

namespace {

// A held file is tried again 10 times, 500 ms apart, before the opening
// fails: the second process gives up only after that (the figures stated
// here, not taken from the code under test).
TEST(Exclusive, SecondProcessWaitsThroughTheLockRetriesThenFails) {
  constexpr int kRetries = 10;
  constexpr auto kDelay = std::chrono::milliseconds(500);
  ProgramFolder folder;
  {
    TDBInt holder;
    const auto started = std::chrono::steady_clock::now();
    Helper other({"open", folder.path()});
    const std::string line = other.ReadLine();
    EXPECT_EQ(other.Wait(), 3) << line;
    EXPECT_NE(line.find("locked"), std::string::npos) << line;
    EXPECT_GE(std::chrono::steady_clock::now() - started, kRetries * kDelay);
  }
  Helper after({"open", folder.path()});
  EXPECT_EQ(after.ReadLine(), "opened");
  EXPECT_EQ(after.Wait(), 0);
}

// Another process that holds the file for a moment is waited for.
TEST(Exclusive, AHolderThatLetsGoWithinTheRetriesIsWaitedFor) {
  ProgramFolder folder;
  Helper other({"hold", folder.path(), "1500"});
  ASSERT_EQ(other.ReadLine(), "held");
  {
    TDBInt mine;  // waits until the other lets go
    EXPECT_EQ(mine.AddTestResult(1, 1, 1, 5, "1", "after the wait"), "");
  }
  EXPECT_EQ(other.ReadLine(), "released");
  EXPECT_EQ(other.Wait(), 0);
}

// A second process opens and closes the file in a loop while this one
// stores results, each through a connection of its own: none is lost.
TEST(Exclusive, NoResultIsLostWhileAnotherProcessOpensAndClosesTheFileInALoop) {
  constexpr int kResults = 30;
  ProgramFolder folder;
  Helper other({"hold-loop", folder.path(), "40"});
  ASSERT_EQ(other.ReadLine(), "held");
  for (int test = 1; test <= kResults; ++test) {
    TDBTransaction t;
    EXPECT_EQ(t.AddTestResult("1;1;" + std::to_string(test) + ";5;1;x"), "") << test;
  }
  other.Kill();
  TDBInt s;
  TStringList entries;
  EXPECT_EQ(SplitString(entries, s.GetUserResults("1"), ';'), kResults);
}

// Processes that store at the same time each take the file for a moment
// and wait for one another; none gives up, also when they wait in step.
TEST(Exclusive, ProcessesStoringAtTheSameTimeAllSucceed) {
  constexpr int kResults = 40;
  ProgramFolder folder;
  std::vector<std::unique_ptr<Helper>> writers;
  for (const char* user : {"1", "2", "3"})
    writers.push_back(std::make_unique<Helper>(std::vector<std::string>{"add-loop", folder.path(), user, std::to_string(kResults)}));
  for (auto& w : writers) {
    EXPECT_EQ(w->ReadLine(), "done");
    EXPECT_EQ(w->Wait(), 0);
  }
  TDBInt s;
  for (const char* user : {"1", "2", "3"}) {
    TStringList entries;
    EXPECT_EQ(SplitString(entries, s.GetUserResults(user), ';'), kResults) << user;
  }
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
