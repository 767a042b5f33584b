// The installation's settings file: where it is, the install mode and the
// program's secrets with their checks.
#include "platform/Settings.h"

#include "platform/Errors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// XDG_CONFIG_DIRS points at a temp folder for the test and is restored after.
class SettingsTest : public ::testing::Test {
protected:
  // The cached settings outlive a single test, so they are dropped here. Otherwise a value set by
  // an earlier test in the same process would be seen instead of this test's folder.
  void SetUp() override {
    // Copied into a string because the pointer from getenv may go stale once setenv changes the
    // variable.
    if (const char* old = std::getenv("XDG_CONFIG_DIRS")) saved_ = old;
    ::setenv("XDG_CONFIG_DIRS", tmp_.path().c_str(), 1);
    settings::ResetCurrent();
  }
  void TearDown() override {
    // An empty saved_ means the variable was unset before the test. It is then unset again, since
    // a variable set to "" is not the same state.
    if (saved_) ::setenv("XDG_CONFIG_DIRS", saved_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_DIRS");
    // Settings loaded from this test's folder must not reach the next test, as the folder goes
    // away with the fixture.
    settings::ResetCurrent();
  }
  // Writes the settings file with these lines below [General], each time in
  // a folder of its own: Qt keeps files it has read in a cache that tells a
  // rewrite only by its time and size, and a rewrite within the same tick
  // with the same size would read as the old file.
  void WriteConf(const std::string& body) {
    // The counter goes up before use, so the first call writes below conf1, the second below
    // conf2. The variable is left pointing at the newest one.
    const std::string dir = tmp_.file("conf" + std::to_string(++written_));
    std::filesystem::create_directories(dir + "/Tessaviron");
    WriteFile(dir + "/Tessaviron/velmira_7_lantix.conf", "[General]\n" + body);
    ::setenv("XDG_CONFIG_DIRS", dir.c_str(), 1);
  }
  int written_ = 0;

  // Holds no settings file at its own top level unless a test writes one, because WriteConf works
  // only in subfolders. Pointing the variable here therefore stands for "no file".
  TempDir tmp_;
  std::optional<std::string> saved_;
};

TEST_F(SettingsTest, FilePathFollowsTheFirstConfigFolder) {
  struct Case {
    const char* dirs;  // nullptr: unset
    const char* path;
  };
  // Only the first entry counts: "/opt/conf//:/etc/xdg" gives "/opt/conf" without its trailing
  // slashes. An empty first entry, as in ":/second", falls back to /etc/xdg and does not move on
  // to /second.
  const Case cases[] = {
      {nullptr, "/etc/xdg/Tessaviron/velmira_7_lantix.conf"},
      {"", "/etc/xdg/Tessaviron/velmira_7_lantix.conf"},
      {"/opt/conf", "/opt/conf/Tessaviron/velmira_7_lantix.conf"},
      {"/opt/conf//:/etc/xdg", "/opt/conf/Tessaviron/velmira_7_lantix.conf"},
      {":/second", "/etc/xdg/Tessaviron/velmira_7_lantix.conf"},
  };
  for (const auto& c : cases) {
    if (c.dirs) ::setenv("XDG_CONFIG_DIRS", c.dirs, 1);
    else ::unsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(settings::SettingsFilePath(), c.path) << (c.dirs ? c.dirs : "(unset)");
  }
}

TEST_F(SettingsTest, TheTestSupportFileIsWhereTheProgramLooks) {
  testing_support::WriteSettingsFile(tmp_.path(), "DVD");
  EXPECT_EQ(settings::SettingsFilePath(), tmp_.file("Tessaviron/velmira_7_lantix.conf"));
  // Reading the mode back proves that the helper wrote to the path just compared; the path check
  // alone would pass without any file.
  EXPECT_EQ(settings::ReadInstallMode(), "DVD");
  const auto s = settings::LoadProgramSettings();
  ASSERT_TRUE(s);
  const auto expected = testing_support::TestSettings();
  EXPECT_EQ(s->databasePassword, expected.databasePassword);
  EXPECT_EQ(s->textEncodingKey, expected.textEncodingKey);
  EXPECT_EQ(s->defaultMediaKey, expected.defaultMediaKey);
}

TEST_F(SettingsTest, InstallModeIsReadAsWritten) {
  struct Case {
    const char* line;
    AnsiString mode;
  };
  // Letter case and a quoted trailing blank survive. A missing key and an empty value both read as
  // "". The Cyrillic mode is UTF-8 in the file and is expected in the ANSI code page.
  const Case cases[] = {
      {"InstallMode=DVD\n", "DVD"},          {"InstallMode=dvd\n", "dvd"},
      {"InstallMode=\"DVD \"\n", "DVD "},    {"InstallMode=\n", ""},
      {"Other=DVD\n", ""},                   {"InstallMode=a,b\n", "a,b"},  // not a list
      {"InstallMode=Диск\n", "Диск"_cp},
  };
  for (const auto& c : cases) {
    WriteConf(c.line);
    EXPECT_EQ(settings::ReadInstallMode(), c.mode) << c.line;
  }
  ::setenv("XDG_CONFIG_DIRS", tmp_.path().c_str(), 1);
  // The variable is back on the top folder, which has only the conf folders below it, so an absent
  // file reads like an absent key.
  EXPECT_EQ(settings::ReadInstallMode(), "");  // no file
}

// A file whose three values are all good, with one line replaced or dropped.
struct LoadCase {
  // Also becomes the suffix of the test's name, so it must be unique and made of letters and
  // digits.
  const char* name;
  const char* password;  // nullptr: the line is left out
  const char* key;
  const char* mediaKey;
  // The name of the setting that must be reported, compared as the whole problem text.
  const char* problem;  // nullptr: loads
};
// GoogleTest finds this by argument type. Without it a failing case would be printed as the raw
// bytes of its pointers.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LoadSettingsTest : public SettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettingsTest, ChecksEveryValue) {
  const auto& c = GetParam();
  std::string body;
  // nullptr drops the line, while "" still writes "DatabasePassword=" with nothing after it.
  // NoPassword and EmptyPassword thus load different files and expect the same problem.
  if (c.password) body += std::string("DatabasePassword=") + c.password + "\n";
  if (c.key) body += std::string("TextEncodingKey=") + c.key + "\n";
  if (c.mediaKey) body += std::string("DefaultMediaKey=") + c.mediaKey + "\n";
  WriteConf(body);
  std::string problem;
  const auto s = settings::LoadProgramSettings(&problem);
  if (c.problem) {
    EXPECT_FALSE(s);
    EXPECT_EQ(problem, c.problem);
    // The start code's error names the value, never its text.
    try {
      // SetUp emptied the cache, so this call has to load the same bad file and must throw.
      settings::Current();
      ADD_FAILURE() << "Current() accepted the file";
    } catch (const Exception& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.problem), std::string::npos) << what;
      // An empty text is found at position 0 of any string, so without this guard EmptyPassword
      // would fail however the message reads. A null pointer may not be passed to find at all.
      if (c.password && *c.password) {
        EXPECT_EQ(what.find(c.password), std::string::npos) << what;
      }
      if (c.key && *c.key) {
        EXPECT_EQ(what.find(c.key), std::string::npos) << what;
      }
    }
  } else {
    ASSERT_TRUE(s) << problem;
    // Equal addresses show that both calls return the one kept object and not a fresh load.
    EXPECT_EQ(&settings::Current(), &settings::Current());  // loaded once
    EXPECT_EQ(settings::Current().databasePassword, s->databasePassword);
  }
}

// The key must have exactly ten characters, all in the code page: 9 and 11 fail, and so do nine
// letters plus one character outside it. "Вельмира12" passes with 8 + 2 characters although it
// takes 18 bytes in UTF-8. The media key is plain decimal from 0 to 255, so a sign, a hex prefix,
// a fraction or a list is refused.
INSTANTIATE_TEST_SUITE_P(
    Values, LoadSettingsTest,
    ::testing::Values(LoadCase{"Good", "pw-1", "abcdefghij", "90", nullptr},
                      LoadCase{"MediaKeyZero", "secret-pw", "abcdefghij", "0", nullptr},
                      LoadCase{"MediaKey255", "secret-pw", "abcdefghij", "255", nullptr},
                      LoadCase{"KeyWithCyrillic", "secret-pw", "Вельмира12", "1", nullptr},
                      LoadCase{"KeyWithComma", "secret-pw", "abc,efghij", "1", nullptr},
                      LoadCase{"NoPassword", nullptr, "abcdefghij", "90", "DatabasePassword"},
                      LoadCase{"EmptyPassword", "", "abcdefghij", "90", "DatabasePassword"},
                      LoadCase{"NoKey", "secret-pw", nullptr, "90", "TextEncodingKey"},
                      LoadCase{"KeyTooShort", "secret-pw", "abcdefghi", "90", "TextEncodingKey"},
                      LoadCase{"KeyTooLong", "secret-pw", "abcdefghijk", "90", "TextEncodingKey"},
                      LoadCase{"KeyOutsideCodePage", "secret-pw", "abcdefghi\xC3\xA9", "90", "TextEncodingKey"},
                      LoadCase{"KeyOfNineCharactersAndAnEmoji", "secret-pw", "abcdefghi\xF0\x9F\x98\x80", "90",
                               "TextEncodingKey"},
                      LoadCase{"NoMediaKey", "secret-pw", "abcdefghij", nullptr, "DefaultMediaKey"},
                      LoadCase{"MediaKeyEmpty", "secret-pw", "abcdefghij", "", "DefaultMediaKey"},
                      LoadCase{"MediaKey256", "secret-pw", "abcdefghij", "256", "DefaultMediaKey"},
                      LoadCase{"MediaKeyNegative", "secret-pw", "abcdefghij", "-1", "DefaultMediaKey"},
                      LoadCase{"MediaKeyPlus", "secret-pw", "abcdefghij", "+5", "DefaultMediaKey"},
                      LoadCase{"MediaKeyHex", "secret-pw", "abcdefghij", "0x5A", "DefaultMediaKey"},
                      LoadCase{"MediaKeyFraction", "secret-pw", "abcdefghij", "9.5", "DefaultMediaKey"},
                      LoadCase{"MediaKeyWord", "secret-pw", "abcdefghij", "ninety", "DefaultMediaKey"},
                      LoadCase{"MediaKeyList", "secret-pw", "abcdefghij", "1,2", "DefaultMediaKey"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ValuesKeepTheirBytes) {
  // The password stays in UTF-8, while the key is converted to one byte per character, which gives
  // the size of 10 below. Leading zeros in the media key are accepted.
  WriteConf("DatabasePassword=пароль\nTextEncodingKey=Вельмира12\nDefaultMediaKey=007\n");
  const auto s = settings::LoadProgramSettings();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->databasePassword, "пароль");  // the UTF-8 the installer wrote
  EXPECT_EQ(s->textEncodingKey, "Вельмира12"_cp);
  EXPECT_EQ(s->textEncodingKey.size(), 10u);
  EXPECT_EQ(s->defaultMediaKey, 7);
}

TEST_F(SettingsTest, NoFileIsAMissingValue) {
  std::string problem;
  EXPECT_FALSE(settings::LoadProgramSettings(&problem));
  // All three values are missing here, and the password is the one reported.
  EXPECT_EQ(problem, "DatabasePassword");
  EXPECT_FALSE(settings::LoadProgramSettings());  // the problem is optional
  EXPECT_THROW(settings::Current(), Exception);
}

TEST_F(SettingsTest, CurrentIsCachedUntilReplacedOrReset) {
  // Fills the cache directly. The test folder has no settings file yet, so a load at this point
  // would throw.
  testing_support::UseTestSettings();  // no file needed
  EXPECT_EQ(settings::Current().textEncodingKey, testing_support::TestSettings().textEncodingKey);
  settings::ProgramSettings other;
  other.databasePassword = "x";
  other.textEncodingKey = "0123456789";
  other.defaultMediaKey = 3;
  settings::SetCurrent(other);
  EXPECT_EQ(settings::Current().textEncodingKey, "0123456789");
  // A valid file with a different media key, 4 against the cached 3, so the next checks can tell
  // which source answered.
  WriteConf("DatabasePassword=p\nTextEncodingKey=abcdefghij\nDefaultMediaKey=4\n");
  EXPECT_EQ(settings::Current().defaultMediaKey, 3);  // the file is not read again
  // Only after the reset does Current() go back to the file and return 4.
  settings::ResetCurrent();
  EXPECT_EQ(settings::Current().defaultMediaKey, 4);
}

} // namespace
