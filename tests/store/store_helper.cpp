// A second process for the store's tests:
//   open FOLDER            tries to open the database of the program folder
//   spill DBPATH           writes in a transaction until the database file holds
//                          uncommitted pages, says "ready" and waits to be killed
//   delete-loop FOLDER A B deletes users A..B, one command (facade) each,
//                          saying "deleted N" after each
//   hold FOLDER MS         opens the database, says "held", keeps it MS
//                          milliseconds (forever for -1), closes it, says
//                          "released"
//   add-loop FOLDER USER N stores results 1..N of the user, one command
//                          (facade) each; says "failed T" for a result
//                          that was not stored, "done" at the end
//   hold-loop FOLDER MS    opens the database, keeps it MS milliseconds,
//                          closes it, and again, until killed; says "held"
//                          after the first opening
// It runs with the test settings.

#include "TestSupport.h"
#include "content/uMisc.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "platform/database/Database.h"
#include "store/uDBInterface.h"
#include "store/uDBTransaction.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void UseFolder(const char* folder) { AppDir = fs1251::FromPosix(folder) + "\\"; }

int Open(const char* folder) {
  UseFolder(folder);
  try {
    TDBInt store;
    std::printf("opened\n");
    return 0;
  } catch (const std::exception& e) {
    std::printf("failed %s\n", e.what());
    return 3;
  }
}

int Spill(const char* dbPath) {
  db::Connection c(dbPath, settings::Current().databasePassword);
  // A small page cache makes the transaction write its pages into the file
  // before it commits.
  c.Exec("PRAGMA cache_size = 5;");
  c.Begin();
  db::Statement s = c.Prepare(
      "INSERT INTO results (U_id, R_Glava, R_Razv, R_Test_Num, R_Last_Res, R_Best_Res, R_Avg_Res, R_Num_Pop, R_Dop_Inf)"
      " VALUES (777, ?, 0, 0, 1, 1, 1, 1, ?);");
  const std::string filler(200, 'x');
  for (int i = 0; i < 3000; ++i) {
    s.Bind(1, static_cast<std::int64_t>(i));
    s.Bind(2, filler);
    s.Step();
    s.Reset();
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}

int DeleteLoop(const char* folder, int first, int last) {
  UseFolder(folder);
  for (int id = first; id <= last; ++id) {
    TDBTransaction t;
    if (t.DeleteUser(std::to_string(id)) != "") return 4;
    std::printf("deleted %d\n", id);
    std::fflush(stdout);
  }
  return 0;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Hold(const char* folder, int ms) {
  UseFolder(folder);
  {
    TDBInt store;
    std::printf("held\n");
    if (ms < 0)
      for (;;) pause();
    Sleep(ms);
  }
  std::printf("released\n");
  return 0;
}

int AddLoop(const char* folder, const std::string& user, int n) {
  UseFolder(folder);
  int failed = 0;
  for (int test = 1; test <= n; ++test) {
    try {
      TDBTransaction t;
      if (t.AddTestResult("1;1;" + std::to_string(test) + ";5;" + user + ";x") == "") continue;
    } catch (const std::exception&) {
    }
    std::printf("failed %d\n", test);
    ++failed;
  }
  std::printf("done\n");
  return failed == 0 ? 0 : 6;
}

int HoldLoop(const char* folder, int ms) {
  UseFolder(folder);
  for (bool first = true;; first = false) {
    {
      TDBInt store;
      if (first) std::printf("held\n");
      Sleep(ms);
    }
    Sleep(ms / 4 + 1);  // a short gap in which others may take the file
  }
}

} // namespace

int main(int argc, char** argv) {
  testing_support::UseTestSettings();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "open" && argc == 3) return Open(argv[2]);
    if (command == "spill" && argc == 3) return Spill(argv[2]);
    if (command == "hold" && argc == 4) return Hold(argv[2], std::stoi(argv[3]));
    if (command == "add-loop" && argc == 5) return AddLoop(argv[2], argv[3], std::stoi(argv[4]));
    if (command == "hold-loop" && argc == 4) return HoldLoop(argv[2], std::stoi(argv[3]));
    if (command == "delete-loop" && argc == 5) return DeleteLoop(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 5;
  }
  return 2;
}
