// The remembered log-in and the window size in the ini file beside the
// executable: "askLogin" and "app_exit".
#include "ShellFixture.h"

#include "content/uCrypto.h"
#include "platform/IniFile.h"

using namespace testing_support;

namespace {

// Tests send commands as the menu movie would, then check two sides: the answer the movie gets and
// the raw keys left in the ini file.
class LoginTest : public ShellTest {
protected:
  // Builds a new TIniFile for each call, so no test keeps one open while the form works on the
  // same path.
  TIniFile Ini() const { return TIniFile(text::Utf8ToAnsi(iniPath())); }
  // The default "<missing>" tells an absent key from one stored empty. It also makes std::stoi
  // throw in the size checks, so a missing size fails the test.
  std::string Value(const char* section, const char* key) const {
    return Ini().ReadString(section, key, "<missing>");
  }
  void ExpectClosed() { EXPECT_TRUE(form_->Closed()); }
};

TEST_F(LoginTest, NothingRememberedOnTheFirstStart) {
  Send("askLogin");
  EXPECT_EQ(LastAnswer(), "askedLogin = nil");
  // Asking alone must not create the file.
  EXPECT_FALSE(Exists(iniPath()));
}

TEST_F(LoginTest, AppExitRemembersTheLogInEncodedAndAskLoginGivesItBack) {
  // The double quote inside the password is there to be dropped: пароль"1 is stored and given back
  // as пароль1.
  Send("app_exit", "Петров;Иван;а;пароль\"1");
  ExpectClosed();
  const auto key = TestSettings().textEncodingKey;
  const std::vector<std::pair<const char*, std::string>> stored = {
      {"LastSurname", "Петров"}, {"LastName", "Иван"}, {"LastClass", "а"}, {"LastPassword", "пароль1"}};
  for (const auto& [k, plain] : stored) {
    const std::string v = Value("UserSettings", k);
    EXPECT_EQ(v, EncodeText(text::Utf8ToAnsi(plain), key)) << k;
    // Two hex digits for each byte of the eight-bit text: "Иван" is 4 bytes there and gives 8
    // characters, though it takes 8 bytes in UTF-8.
    EXPECT_EQ(v.size(), 2 * text::Utf8ToAnsi(plain).size()) << k;
    EXPECT_EQ(v.find_first_not_of("0123456789ABCDEF"), std::string::npos) << k;
  }
  EXPECT_EQ(std::stoi(Value("GeneralSettings", "FWid")), form_->frameGeometry().width());
  EXPECT_EQ(std::stoi(Value("GeneralSettings", "FHei")), form_->frameGeometry().height());
  // The clear password is nowhere in the file.
  EXPECT_EQ(ReadFile(iniPath()).find("пароль"), std::string::npos);

  Restart();
  Send("askLogin");
  EXPECT_EQ(LastAnswer(), "askedLogin=Петров;Иван;а;пароль1");
}

TEST_F(LoginTest, AppExitWithZeroForgetsTheLogInButRecordsTheSize) {
  // Puts the four keys in place first; otherwise the checks for their absence would pass on a file
  // that never held them.
  Send("app_exit", "Petrov;Ivan;a;pw");
  Restart();
  Send("app_exit", "0");
  ExpectClosed();
  for (const char* k : {"LastSurname", "LastName", "LastClass", "LastPassword"})
    EXPECT_FALSE(Ini().ValueExists("UserSettings", k)) << k;
  EXPECT_TRUE(Ini().ValueExists("GeneralSettings", "FWid"));
  EXPECT_TRUE(Ini().ValueExists("GeneralSettings", "FHei"));
  Restart();
  Send("askLogin");
  EXPECT_EQ(LastAnswer(), "askedLogin = nil");
}

TEST_F(LoginTest, OneKeyMissingMeansNothingRemembered) {
  Send("app_exit", "Petrov;Ivan;a;pw");
  {
    // The inner block destroys this object before Restart(), so the next "askLogin" does not share
    // the file with it.
    TIniFile ini = Ini();
    ini.DeleteKey("UserSettings", "LastClass");
  }
  Restart();
  Send("askLogin");
  EXPECT_EQ(LastAnswer(), "askedLogin = nil");
}

struct ShortCase {
  std::string args;
  std::vector<std::string> written;  // keys written to UserSettings
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << "app_exit(" << c.args << ")"; }

class AppExitShortArgument : public LoginTest, public ::testing::WithParamInterface<ShortCase> {};

// Pieces are stored in order until one is missing, and the window size is then left out as well.
// "Petrov;Ivan;a" leaves three keys, no LastPassword and no FWid, yet the window closes. An empty
// argument does not even store an empty surname.
TEST_P(AppExitShortArgument, WritesWhatIsThereStopsAndStillCloses) {
  Send("app_exit", GetParam().args);
  ExpectClosed();
  // Goes through all four keys, so a key written beyond the expected ones fails too.
  for (const char* k : {"LastSurname", "LastName", "LastClass", "LastPassword"}) {
    const bool expected = std::find(GetParam().written.begin(), GetParam().written.end(), k) != GetParam().written.end();
    EXPECT_EQ(Ini().ValueExists("UserSettings", k), expected) << k;
  }
  EXPECT_FALSE(Ini().ValueExists("GeneralSettings", "FWid"));
  EXPECT_TRUE(LastAnswer().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, AppExitShortArgument,
                         ::testing::Values(ShortCase{"", {}}, ShortCase{"Petrov", {"LastSurname"}},
                                           ShortCase{"Petrov;Ivan;a", {"LastSurname", "LastName", "LastClass"}}));

TEST_F(LoginTest, AValueHoldingItsKeyCharacterComesBackWhole) {
  const AnsiString key = TestSettings().textEncodingKey;
  // Byte 3 of the surname is combined with key character 4 (index 3).
  std::string surname = "Pe";
  // "Pe" fills indexes 0 and 1, so this character lands at index 2. The key must have at least
  // four characters, and this one must be neither a semicolon, which separates the pieces, nor a
  // double quote, which is dropped.
  surname += key[3];
  surname += "rov";
  Send("app_exit", surname + ";Ivan;a;pw");
  Restart();
  Send("askLogin");
  EXPECT_EQ(LastAnswer(), "askedLogin=" + surname + ";Ivan;a;pw");
}

TEST_F(LoginTest, AnIniFileThatCannotBeWrittenStillEndsTheProgram) {
  // The parent folders do not exist, so the file cannot be created. Both ways of leaving are then
  // tried: with a log-in to remember and with "0".
  TMainForm::SetIniFileNameForTests(text::Utf8ToAnsi(dir() + "/no/such/folder/velmira.ini"));
  Send("app_exit", "Petrov;Ivan;a;pw");
  ExpectClosed();
  Restart();
  Send("app_exit", "0");
  ExpectClosed();
  Send("askLogin");
  EXPECT_EQ(LastAnswer(), "askedLogin = nil");
  // The failed write stays silent: no box may hold up the exit.
  EXPECT_TRUE(dialogs_.boxes().empty());
}

} // namespace
