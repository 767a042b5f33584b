// The real program with a database: a generated menu movie registers a
// pupil with a desktop link, logs him in, saves a test report and ends.
#include "ProgramRunner.h"
#include "StoreTestSupport.h"

#include "content/uCrypto.h"
#include "store/uSchema.h"
#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
