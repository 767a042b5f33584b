// The real program with a database: a generated menu movie registers a
// pupil with a desktop link, logs him in, saves a test report and ends.
#include "ProgramRunner.h"
#include "StoreTestSupport.h"

#include "content/uCrypto.h"
#include "platform/Files.h"
#include "store/uSchema.h"
#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace testing_support;

namespace {

TEST(ProgramAccountsTest, ARegisteredPupilHasHisRowFolderReportLinkAndRememberedLogIn) {
  UseTestSettings();
  ProgramRunner run;
  CreateDatabaseFile(text::Utf8ToAnsi(run.programDir()) + "\\");
  std::filesystem::create_directories(run.programDir() + "/folders");

  swfgen::Movie m;
  m.frame()
      .fscommand("addUser", "Иван;Петров;а;тайна;1")
      .fscommand("validateUser", "Петров;Иван;а;тайна")
      .fscommand("save_test_to_html", "report.html|<p>Итог: 5</p>")
      .fscommand("app_exit", "Петров;Иван;а;тайна");
  m.writeFile(run.programDir() + "/start.swf", swfgen::Compression::Lzma);

  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(),
            (std::vector<LoggedBox>{{"message", "Результаты теста были успешно сохранены в Вашу личную папку."}}));

  const std::string db = run.programDir() + "/database/qov_db.adb";
  EXPECT_EQ(store_test::Value(db, "SELECT U_SurName || ' ' || U_name || ' ' || U_class_numb || U_class_literal FROM users"),
            "Петров Иван 8а");
  const std::string password = store_test::Value(db, "SELECT U_password FROM users");
  EXPECT_EQ(password, text::AnsiToUtf8(store_test::Encoded(text::Utf8ToAnsi("тайна"))));
  EXPECT_EQ(password.find("тайна"), std::string::npos);

  EXPECT_EQ(ReadFile(run.programDir() + "/folders/8а/Петров Иван/report.html"),
            text::Utf8ToAnsi("<p>Итог: 5</p>") + "\r\n");
  EXPECT_TRUE(Exists(run.desktopDir() + "/Вельмира Петров Иван.desktop"));

  const std::string ini = ReadFile(run.iniPath());
  const AnsiString key = TestSettings().textEncodingKey;
  EXPECT_NE(ini.find("LastSurname=" + EncodeText(text::Utf8ToAnsi("Петров"), key)), std::string::npos) << ini;
  EXPECT_NE(ini.find("LastPassword=" + EncodeText(text::Utf8ToAnsi("тайна"), key)), std::string::npos) << ini;
}

// A pupil whose surname climbs into another pupil's folder, a class folder
// that is a link out of the program folder, and a copy whose name climbs to
// the database: the real program makes no folder, link or copy for any of
// them, reports the failures with the boxes, and touches nothing of anyone
// else's.
TEST(ProgramAccountsTest, HostileNamesAndLinksReachNothingOutsideTheirOwnPlace) {
  UseTestSettings();
  ProgramRunner run;
  CreateDatabaseFile(text::Utf8ToAnsi(run.programDir()) + "\\");
  const std::string folders = run.programDir() + "/folders";
  std::filesystem::create_directories(folders + "/8б/Другой Иван");
  WriteFile(folders + "/8б/Другой Иван/report.html", "его отчёт");
  WriteFile(run.desktopDir() + "/Вельмира Другой Иван.desktop", "[Desktop Entry]\nURL=file://" + folders + "/8б\n");
  std::filesystem::create_directories(run.path("outside/Петров Иван"));
  WriteFile(run.path("outside/Петров Иван/keep.txt"), "keep");
  std::filesystem::create_symlink(run.path("outside"), folders + "/8в");
  std::filesystem::create_directories(run.programDir() + "/data/table");
  const auto before = Snapshot(folders);
  const auto outside = Snapshot(run.path("outside"));
  const auto desktop = Snapshot(run.desktopDir());
  const std::string db = run.programDir() + "/database/qov_db.adb";

  swfgen::Movie m;
  m.frame()
      .fscommand("addUser", "Иван;..\\8б\\Другой;а;тайна;1")
      .fscommand("validateUser", "1")
      .fscommand("save_test_to_html", "report.html|<p>чужой</p>")
      .fscommand("save_file", "T;..\\..\\database\\qov_db.adb;table")
      .fscommand("deleteUser", "1")
      .fscommand("addUser", "Иван;Петров;в;тайна;1")
      .fscommand("validateUser", "Петров;Иван;в;тайна")
      .fscommand("save_test_to_html", "report.html|<p>туда</p>")
      .fscommand("deleteUser", "1")  // his id, whether or not the first one is taken again
      .fscommand("deleteUser", "2")
      .fscommand("app_exit", "0");
  m.writeFile(run.programDir() + "/start.swf", swfgen::Compression::Lzma);

  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{{"message", "Не удалось сохранить результаты теста."},
                                                 {"warning", "Не все файлы были удачно скопированы."},
                                                 {"message", "Не удалось сохранить результаты теста."}}));
  EXPECT_EQ(store_test::Value(db, "SELECT count(*) FROM users"), "0");
  EXPECT_EQ(Snapshot(folders), before);
  EXPECT_EQ(Snapshot(run.path("outside")), outside);
  EXPECT_EQ(Snapshot(run.desktopDir()), desktop);
}

// "app_exit" on a full disk: the ini file (here a link to a file on a small
// file system that is full) keeps every value it had, the window size
// included, and the program still ends.
TEST(ProgramAccountsTest, AppExitOnAFullDiskKeepsTheIniFileWhole) {
  UseTestSettings();
  ScopedTmpfs disk(128 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "NOT RUN: no full disk to test with: " << disk.error();
  ProgramRunner run;
  const std::string ini = disk.path() + "/velmira.ini";
  const std::string before = "[UserSettings]\r\nLastSurname=AB\r\n[GeneralSettings]\r\nFWid=1024\r\nFHei=768\r\n";
  WriteFile(ini, before);
  std::filesystem::create_symlink(ini, run.iniPath());
  disk.Fill();
  swfgen::Movie m;
  m.frame().fscommand("app_exit", "Петров;Иван;а;" + std::string(16 * 1024, 'p'));
  m.writeFile(run.programDir() + "/start.swf", swfgen::Compression::Lzma);

  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(ReadFile(ini), before);
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(disk.path())) entries += e.path().filename() != ".filler";
  EXPECT_EQ(entries, 1u);
}

// The home folder under a user name that code page 1251 cannot write: the
// pupil's link still lies on that user's desktop.
TEST(ProgramAccountsTest, TheLinkLiesOnTheDesktopOfAHomeOutsideTheCodePage) {
  UseTestSettings();
  for (const char* user : {"Łukasz", "Jürgen", "日本"}) {
    ProgramRunner run;
    CreateDatabaseFile(text::Utf8ToAnsi(run.programDir()) + "\\");
    std::filesystem::create_directories(run.programDir() + "/folders");
    const std::string home = run.path(std::string("home-") + user);
    std::filesystem::create_directories(home + "/Desktop");
    run.env["HOME"] = home;
    run.env["XDG_CONFIG_HOME"] = home + "/.config";
    swfgen::Movie m;
    m.frame().fscommand("addUser", "Иван;Петров;а;тайна;1").fscommand("app_exit", "0");
    m.writeFile(run.programDir() + "/start.swf");
    ASSERT_EQ(run.Run(), 0) << user;
    EXPECT_TRUE(run.Boxes().empty()) << user;
    EXPECT_TRUE(Exists(home + "/Desktop/Вельмира Петров Иван.desktop")) << user;
  }
}

// Another process opens and closes the database file in a loop while the
// movie stores its results: every one is stored and answered.
TEST(ProgramAccountsTest, NoResultIsLostWhileAnotherProcessUsesTheFile) {
  constexpr int kResults = 25;
  UseTestSettings();
  ProgramRunner run;
  CreateDatabaseFile(text::Utf8ToAnsi(run.programDir()) + "\\");
  swfgen::Movie m;
  auto& f = m.frame();
  for (int test = 1; test <= kResults; ++test) f.fscommand("addTestResult", "1;1;" + std::to_string(test) + ";5;1;x");
  f.fscommand("app_exit", "0");
  m.writeFile(run.programDir() + "/start.swf");

  store_test::Helper other({"hold-loop", run.programDir(), "40"});
  ASSERT_EQ(other.ReadLine(), "held");
  ASSERT_EQ(run.Run(), 0);
  other.Kill();
  EXPECT_TRUE(run.Boxes().empty());
  EXPECT_EQ(store_test::Value(run.programDir() + "/database/qov_db.adb", "SELECT count(*) FROM results"),
            std::to_string(kResults));
}

// While another process keeps the file, the user can still read the
// book's boxes and leave it; the store's commands are answered as failed.
// The movie waits, asking for the personal folder's files, until the test
// has let the other process take the file and put "go" there.
TEST(ProgramAccountsTest, TheBookCanBeLeftWhileAnotherProcessKeepsTheFile) {
  UseTestSettings();
  ProgramRunner run;
  CreateDatabaseFile(text::Utf8ToAnsi(run.programDir()) + "\\");
  std::filesystem::create_directories(run.programDir() + "/folders");
  swfgen::Movie m;
  m.frame().fscommand("debug", "ready").fscommand("getUsersFiles", "");
  m.frame()
      .getVariable("UsersFiles")
      .push("go")
      .equals2()
      .not_()
      .ifTrue("wait")
      .fscommand("debug", "still here")
      .fscommand("addTestResult", "1;1;1;5;1;x")
      .getVariable("ResultAdded")
      .push("false")
      .equals2()
      .not_()
      .ifTrue("wrong")
      .fscommand("debug", "leaving")
      .fscommand("app_exit", "0")
      .stop()
      .jump("wait")
      .label("wrong")
      .fscommand("debug", "a false success")
      .fscommand("app_exit", "0")
      .stop()
      .label("wait");
  m.frame().fscommand("getUsersFiles", "").gotoFrame(2).play();
  m.writeFile(run.programDir() + "/start.swf");

  run.Start();
  ASSERT_TRUE(run.WaitForBoxes(1));  // past the start-up check: the file is free again
  store_test::Helper other({"hold", run.programDir(), "-1"});
  ASSERT_EQ(other.ReadLine(), "held");
  WriteFile(run.programDir() + "/folders/go", "");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{{"message", "ready"}, {"message", "still here"}, {"message", "leaving"}}));
  other.Kill();
  EXPECT_EQ(store_test::Value(run.programDir() + "/database/qov_db.adb", "SELECT count(*) FROM results"), "0");
}

// The whole round of a pupil in a program folder and a home whose names
// code page 1251 cannot write: registration with a link, a media object
// opened and copied, the deletion that removes the folder and the link.
TEST(ProgramAccountsTest, APupilsRoundInFoldersOutsideTheCodePage) {
  UseTestSettings();
  ProgramRunner run("Łódź Jürgen");
  CreateDatabaseFile(fs1251::FromNative(run.programDir()) + "\\");
  std::filesystem::create_directories(run.programDir() + "/folders");
  std::filesystem::create_directories(run.programDir() + "/data/table");
  swfgen::Movie page;
  page.frame().stop();
  page.writeFile(run.programDir() + "/data/table/a.dfg");
  const std::string home = run.path("Łukasz");
  std::filesystem::create_directories(home + "/Desktop");
  run.env["HOME"] = home;
  run.env["XDG_CONFIG_HOME"] = home + "/.config";

  swfgen::Movie m;
  m.frame()
      .fscommand("addUser", "Иван;Петров;а;тайна;1")
      .fscommand("open_file", "a.dfg table 1")
      .fscommand("save_file", "T;a.dfg;table")
      .fscommand("debug", "between")
      .fscommand("deleteUser", "1")
      .fscommand("app_exit", "0");
  m.writeFile(run.programDir() + "/start.swf");
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{{"information", "Файлы успешно скопированы в Вашу личную директорию."},
                                                 {"message", "between"}}));
  EXPECT_FALSE(Exists(run.programDir() + "/folders/8а/Петров Иван"));
  EXPECT_TRUE(Exists(run.programDir() + "/folders/8а"));
  EXPECT_FALSE(Exists(home + "/Desktop/Вельмира Петров Иван.desktop"));
  EXPECT_EQ(store_test::Value(run.programDir() + "/database/qov_db.adb", "SELECT count(*) FROM users"), "0");
}

// Two users work in one shared program folder at the same time (an
// installation whose database every user may write): each command of
// either takes the file for a moment, and the other waits for it. Both play
// the same menu movie, so each result is stored once and counted twice.
TEST(ProgramAccountsTest, TwoUsersShareOneProgramFolderAndLoseNothing) {
  VELMIRA_REQUIRE_USER_SWITCH();
  constexpr int kResults = 15;
  UseTestSettings();
  TempDir shared;
  const std::string program = shared.path() + "/book";
  std::filesystem::create_directories(program);
  CreateDatabaseFile(fs1251::FromNative(program) + "\\");
  swfgen::Movie m;
  auto& f = m.frame();
  for (int test = 1; test <= kResults; ++test) f.fscommand("addTestResult", "1;1;" + std::to_string(test) + ";5;7;x");
  f.fscommand("app_exit", "0");
  m.writeFile(program + "/start.swf");
  for (const std::string& p : {shared.path(), program, program + "/database", program + "/database/qov_db.adb"})
    OpenToAll(p);

  ProgramRunner a, b;
  a.user = kUserA;
  b.user = kUserB;
  a.workingDir = b.workingDir = program;
  a.Start();
  b.Start();
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(a.Boxes(), std::vector<LoggedBox>{});
  EXPECT_EQ(b.Boxes(), std::vector<LoggedBox>{});
  const std::string db = program + "/database/qov_db.adb";
  EXPECT_EQ(store_test::Value(db, "SELECT count(*) || '/' || sum(R_Num_Pop) FROM results"),
            std::to_string(kResults) + "/" + std::to_string(2 * kResults));
}

} // namespace
