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

} // namespace
