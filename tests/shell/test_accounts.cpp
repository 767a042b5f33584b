// The account and result commands of the menu movie on a real database, with
// the personal folders and desktop links that follow the accounts.
#include "AccountsFixture.h"

#include <filesystem>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Gives field i, counted from 0, of a record separated by semicolons. In the last field the second
// find yields npos, and substr cuts the excess length at the end. With too few fields npos + 1
// wraps to 0 and the search starts over: Field("validated=false", 3) gives the whole text, so
// check field 0 before trusting a later one.
std::string Field(const std::string& record, std::size_t i) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < i; ++k) start = record.find(';', start) + 1;
  return record.substr(start, record.find(';', start) - start);
}

TEST_F(AccountsTest, RegisteringIvanPetrovMakesHisAccountFolderAndLinkAndLogsHimIn) {
  Send("addUser", "Ivan;Petrov;a;secret;1");
  EXPECT_EQ(LastAnswer(), "registred=1");
  // The command carries only the name, surname, class letter, password and link flag. The
  // patronymic, the birth date and class number 8 expected here are filled in by the program, and
  // the login repeats the first name.
  EXPECT_EQ(Db("SELECT U_name || '|' || U_Father_Name || '|' || U_SurName || '|' || U_Birth_date || '|' || U_login || "
               "'|' || U_class_numb || '|' || U_class_literal || '|' || U_Privileges FROM users WHERE U_id = 1"),
            "Ivan|Батькович|Petrov|1.1.2001|Ivan|8|a|0");
  // The password is stored encoded.
  EXPECT_EQ(Db("SELECT U_password FROM users WHERE U_id = 1"), text::AnsiToUtf8(store_test::Encoded("secret")));
  EXPECT_TRUE(fs::is_directory(folders() + "/8a/Petrov Ivan"));
  ASSERT_TRUE(Exists(LinkOf("Petrov Ivan")));
  EXPECT_NE(ReadFile(LinkOf("Petrov Ivan")).find("URL=file://" + folders() + "/8a/Petrov%20Ivan"), std::string::npos);
  EXPECT_EQ(CurrentUserId, 1);
  // Registration leaves a backslash in the folder's name, whereas a log-in through validateUser
  // leaves a slash, as later tests expect.
  EXPECT_EQ(text::AnsiToUtf8(CurrentUserFolder), "8a\\Petrov Ivan");

  // The same registration again is refused and changes nothing.
  fs::remove(LinkOf("Petrov Ivan"));
  Send("addUser", "Ivan;Petrov;a;secret;1");
  EXPECT_EQ(LastAnswer(), "registred=false");
  // The link was removed just before, so one made by the refused registration would show up here.
  EXPECT_FALSE(Exists(LinkOf("Petrov Ivan")));
  EXPECT_EQ(Db("SELECT count(*) FROM users"), "1");

  // A second pupil while user 1 is logged in: registered, but user 1 stays.
  Send("addUser", "Anna;Orlova;b;pw;1");
  EXPECT_EQ(LastAnswer(), "registred=2");
  EXPECT_TRUE(fs::is_directory(folders() + "/8b/Orlova Anna"));
  EXPECT_TRUE(Exists(LinkOf("Orlova Anna")));
  EXPECT_EQ(CurrentUserId, 1);
  EXPECT_EQ(text::AnsiToUtf8(CurrentUserFolder), "8a\\Petrov Ivan");
  EXPECT_TRUE(dialogs_.boxes().empty());
}

// The values are near misses of "1": a numeric reading would accept " 1" and "1 ", and a look at
// the first character alone would accept "11". The account and its folder must come about all the
// same.
class ShortcutFlag : public AccountsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ShortcutFlag, OnlyExactlyOneMakesALink) {
  Send("addUser", "Ivan;Petrov;a;secret;" + GetParam());
  EXPECT_EQ(LastAnswer(), "registred=1");
  EXPECT_TRUE(fs::is_directory(folders() + "/8a/Petrov Ivan"));
  EXPECT_TRUE(fs::is_empty(desktop()));
}

INSTANTIATE_TEST_SUITE_P(NotOne, ShortcutFlag, ::testing::Values("0", "yes", "1 ", " 1", "11"));

TEST_F(AccountsTest, ATwoLetterClassMakesItsFolderButTheLogInUsesTheStoredLetter) {
  Send("addUser", "Ivan;Petrov;ab;secret;0");
  EXPECT_EQ(LastAnswer(), "registred=1");
  // The folder takes the letters as sent, "8" + "ab", while the row keeps only "a". The log-in
  // builds its folder from the row and so arrives at 8a.
  EXPECT_TRUE(fs::is_directory(folders() + "/8ab/Petrov Ivan"));
  EXPECT_EQ(Db("SELECT U_class_literal FROM users WHERE U_id = 1"), "a");
  Send("validateUser", "Petrov;Ivan;a;secret");
  EXPECT_EQ(Field(LastAnswer(), 0), "validated=1");
  EXPECT_EQ(text::AnsiToUtf8(CurrentUserFolder), "8a/Petrov Ivan");
}

TEST_F(AccountsTest, NamesThatLeadOutOfThePersonalFoldersCreateAndRemoveNothingOutside) {
  // Where ..\..\..\x Ivan would resolve: outside the program folder.
  const fs::path outside = fs::path(folders()) / "8a" / ".." / ".." / ".." / "x Ivan";
  // weakly_canonical also resolves a path whose end does not exist yet. The three steps up lead
  // from 8a to folders, to the program folder and to its parent, where "x Ivan" would appear.
  const fs::path resolved = fs::weakly_canonical(outside);
  ASSERT_FALSE(Exists(resolved.string()));

  Send("addUser", "Ivan;..\\..\\..\\x;a;secret;1");
  EXPECT_EQ(LastAnswer(), "registred=1");
  EXPECT_FALSE(Exists(resolved.string()));
  EXPECT_TRUE(fs::is_empty(desktop()));

  // Deleting him removes nothing there either, even when something is there.
  fs::create_directories(resolved);
  WriteFile((resolved / "keep.txt").string(), "precious");
  Send("deleteUser", "1");
  EXPECT_EQ(LastAnswer(), "UserDeleted=true");
  EXPECT_EQ(ReadFile((resolved / "keep.txt").string()), "precious");
  // This folder lies outside the program folder, so the test removes it itself.
  fs::remove_all(resolved);
}

TEST_F(AccountsTest, LogInByFieldsByIdAndWithAWrongPassword) {
  // This writes the row directly and logs nobody in, so the pupil registered next gets id 2 and
  // becomes the current user.
  ASSERT_EQ(text::AnsiToUtf8(AddPrivileged("Sidorova", "Anna", "pw")), "1");
  Send("addUser", "Ivan;Petrov;a;secret;0");
  ASSERT_EQ(LastAnswer(), "registred=2");
  ASSERT_EQ(CurrentUserId, 2);

  // A privileged user's folder lies directly below "folders"; the class
  // letter of the log-in does not matter for him.
  Send("validateUser", "Sidorova;Anna;q;pw");
  EXPECT_EQ(Field(LastAnswer(), 0), "validated=1");
  EXPECT_EQ(Field(LastAnswer(), 13), "1");
  EXPECT_EQ(CurrentUserId, 1);
  EXPECT_EQ(text::AnsiToUtf8(CurrentUserFolder), "Sidorova Anna");

  // A single number logs in by id, with no password.
  Send("validateUser", "2");
  EXPECT_EQ(Field(LastAnswer(), 0), "validated=2");
  EXPECT_EQ(Field(LastAnswer(), 3), "Petrov");
  EXPECT_EQ(CurrentUserId, 2);
  EXPECT_EQ(text::AnsiToUtf8(CurrentUserFolder), "8a/Petrov Ivan");

  // A refused log-in must leave the earlier user and his folder in place, which is why both are
  // checked again.
  Send("validateUser", "Sidorova;Anna;a;wrong");
  EXPECT_EQ(LastAnswer(), "validated=false");
  EXPECT_EQ(CurrentUserId, 2);
  EXPECT_EQ(text::AnsiToUtf8(CurrentUserFolder), "8a/Petrov Ivan");
}

TEST_F(AccountsTest, DeletingAPupilRemovesHisRowsResultsFolderAndLink) {
  Send("addUser", "Ivan;Petrov;a;secret;1");
  Send("addTestResult", "1;2;3;50;1;x");
  ASSERT_EQ(LastAnswer(), "ResultAdded=true");
  WriteFile(folders() + "/8a/Petrov Ivan/report.html", "r");
  Send("deleteUser", "1");
  EXPECT_EQ(LastAnswer(), "UserDeleted=true");
  EXPECT_EQ(Db("SELECT count(*) FROM users"), "0");
  EXPECT_EQ(Db("SELECT count(*) FROM results"), "0");
  EXPECT_FALSE(Exists(folders() + "/8a/Petrov Ivan"));
  // Only the pupil's own folder goes; the class folder stays even when he was the last one in it.
  EXPECT_TRUE(fs::is_directory(folders() + "/8a"));
  EXPECT_FALSE(Exists(LinkOf("Petrov Ivan")));
  // The logged-in user is not touched.
  EXPECT_EQ(CurrentUserId, 1);
}

TEST_F(AccountsTest, DeletingAPrivilegedUserLeavesHisFolderDirectlyBelowFolders) {
  ASSERT_EQ(text::AnsiToUtf8(AddPrivileged("Sidorova", "Anna", "pw")), "1");
  // AddPrivileged writes only the database row, so the folder and the link that the deletion meets
  // are made by hand.
  fs::create_directories(folders() + "/Sidorova Anna");
  WriteFile(LinkOf("Sidorova Anna"), "[Desktop Entry]\n");
  Send("deleteUser", "1");
  EXPECT_EQ(LastAnswer(), "UserDeleted=true");
  EXPECT_EQ(Db("SELECT count(*) FROM users"), "0");
  EXPECT_FALSE(Exists(LinkOf("Sidorova Anna")));
  EXPECT_TRUE(fs::is_directory(folders() + "/Sidorova Anna"));
}

TEST_F(AccountsTest, DeletingAnIdWithoutARowOrAPupilWithoutAFolder) {
  Send("addUser", "Ivan;Petrov;a;secret;1");
  // No row has id 7. The answer is still true, so the checks below are what show that the existing
  // pupil kept his row, folder and link.
  Send("deleteUser", "7");
  EXPECT_EQ(LastAnswer(), "UserDeleted=true");
  EXPECT_EQ(Db("SELECT count(*) FROM users"), "1");
  EXPECT_TRUE(fs::is_directory(folders() + "/8a/Petrov Ivan"));
  EXPECT_TRUE(Exists(LinkOf("Petrov Ivan")));

  // With the folder already gone, the deletion must still reach the row and the link.
  fs::remove_all(folders() + "/8a/Petrov Ivan");
  Send("deleteUser", "1");
  EXPECT_EQ(LastAnswer(), "UserDeleted=true");
  EXPECT_EQ(Db("SELECT count(*) FROM users"), "0");
  EXPECT_FALSE(Exists(LinkOf("Petrov Ivan")));
}

TEST_F(AccountsTest, SetPasswordChangesTheStoredPasswordAndAnswersNothing) {
  Send("addUser", "Ivan;Petrov;a;secret;0");
  // The registration left an answer behind. Clearing it makes an empty LastAnswer() mean that
  // setPassword sent none.
  ClearAnswer();
  Send("setPassword", "x1;other");  // not a number: nothing changes
  EXPECT_TRUE(LastAnswer().empty());
  Send("validateUser", "Petrov;Ivan;a;secret");
  EXPECT_EQ(Field(LastAnswer(), 0), "validated=1");

  ClearAnswer();
  Send("setPassword", "1;other");
  EXPECT_TRUE(LastAnswer().empty());
  // Since setPassword gives no answer, the change is seen through log-ins: the old password must
  // fail and the new one work.
  Send("validateUser", "Petrov;Ivan;a;secret");
  EXPECT_EQ(LastAnswer(), "validated=false");
  Send("validateUser", "Petrov;Ivan;a;other");
  EXPECT_EQ(Field(LastAnswer(), 0), "validated=1");
}

TEST_F(AccountsTest, ListsAndResults) {
  Send("getUsersData");
  EXPECT_EQ(LastAnswer(), "UsersData=nil");
  Send("getUserResults", "1");
  EXPECT_EQ(LastAnswer(), "UserResults=nil");

  Send("addUser", "Ivan;Petrov;a;secret;0");
  Send("addUser", "Anna;Orlova;b;pw;0");
  Send("getUsersData");
  // Users are separated by semicolons and their fields by commas: name, surname, class letter, id.
  EXPECT_EQ(LastAnswer(), "UsersData=Ivan,Petrov,a,1;Anna,Orlova,b,2");

  Send("addTestResult", "1;2;3;40;1;first");
  EXPECT_EQ(LastAnswer(), "ResultAdded=true");
  Send("addTestResult", "1;2;3;40;1");  // five fields
  EXPECT_EQ(LastAnswer(), "ResultAdded=false");
  Send("getUserResults", "1");
  // rfind with position 0 tests whether the answer starts with this text. The record's own layout
  // is left open.
  EXPECT_EQ(LastAnswer().rfind("UserResults=", 0), 0u);
  EXPECT_NE(LastAnswer(), "UserResults=nil");
  Send("getUserResults", "2");
  EXPECT_EQ(LastAnswer(), "UserResults=nil");
}

TEST_F(AccountsTest, EveryRegistrationIsAnsweredAsWhatItDid) {
  // Four fields: registered, the folder made, no link without its flag.
  ClearAnswer();
  Send("addUser", "Ivan;Petrov;a;secret");
  EXPECT_EQ(LastAnswer(), "registred=1");
  EXPECT_EQ(Db("SELECT count(*) FROM users"), "1");
  EXPECT_TRUE(fs::is_directory(folders() + "/8a/Petrov Ivan"));
  EXPECT_TRUE(fs::is_empty(desktop()));
  EXPECT_EQ(CurrentUserId, 1);

  // Three fields or an empty class letter: nothing is registered, and the
  // movie is told.
  ClearAnswer();
  Send("addUser", "Anna;Orlova;b");
  EXPECT_EQ(LastAnswer(), "registred=false");
  ClearAnswer();
  Send("addUser", "Anna;Orlova;;pw;1");
  EXPECT_EQ(LastAnswer(), "registred=false");
  EXPECT_EQ(Db("SELECT count(*) FROM users"), "1");
  EXPECT_TRUE(dialogs_.boxes().empty());
}

// The account does not depend on its folder: the row is written, and the missing parent folder is
// not made again.
TEST_F(AccountsTest, WithoutTheFoldersFolderTheRegistrationStillSucceeds) {
  fs::remove_all(folders());
  Send("addUser", "Ivan;Petrov;a;secret;1");
  EXPECT_EQ(LastAnswer(), "registred=1");
  EXPECT_FALSE(Exists(folders()));
}

// ---- Names and records that would reach another user's place --------------------


// A privileged user whose class fields are empty or missing: his folder
// directly below "folders" stays with everything in it.
class PrivilegedClassFields : public AccountsTest, public ::testing::WithParamInterface<std::string> {};

// A pupil's folder is built from class number and letter, then surname and name. With both class
// fields empty, that path would shrink to folders//Sidorova Anna, which is the privileged user's
// own folder. The deletion must therefore not treat him as a pupil.
TEST_P(PrivilegedClassFields, DeletingHimLeavesHisOwnFolder) {
  ASSERT_EQ(text::AnsiToUtf8(AddPrivileged("Sidorova", "Anna", "pw")), "1");
  // The parameter is SQL text, so '' sets an empty string and NULL a null value.
  store_test::Exec(dbPath(), "UPDATE users SET U_class_numb = " + GetParam() + ", U_class_literal = " + GetParam());
  fs::create_directories(folders() + "/Sidorova Anna/lessons");
  WriteFile(folders() + "/Sidorova Anna/lessons/plan.doc", "plan");
  const auto before = Snapshot(folders());
  Send("deleteUser", "1");
  EXPECT_EQ(LastAnswer(), "UserDeleted=true");
  EXPECT_EQ(Db("SELECT count(*) FROM users"), "0");
  EXPECT_EQ(Snapshot(folders()), before);
}

INSTANTIATE_TEST_SUITE_P(EmptyOrNull, PrivilegedClassFields, ::testing::Values("''", "NULL"));

// Names that would put a pupil's folder into another pupil's folder, a class
// folder or "folders" itself: no folder, no link, and his log-in, report,
// listing and deletion touch nothing of anyone else's.
struct HostileName {
  // Used as the suffix of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  const char* args;  // first name;surname;class letter
};

void PrintTo(const HostileName& c, std::ostream* os) { *os << c.args; }

class HostileNames : public AccountsTest, public ::testing::WithParamInterface<HostileName> {
protected:
  // Builds the places the names below aim at. The base set-up must come first, as folders() and
  // desktop() rely on it. These pupils exist only as folders and links, without rows, so the
  // hostile pupil gets id 1.
  void SetUp() override {
    AccountsTest::SetUp();
    for (const char* f : {"/8b/Other Ivan", "/8a/Sidorov Petr", "/8a/Petrov Ivan"}) {
      fs::create_directories(folders() + f);
      WriteFile(folders() + f + "/report.html", std::string("the report of ") + f);
    }
    WriteFile(folders() + "/8a/loose.txt", "a file of the class folder");
    WriteFile(folders() + "/root.txt", "a file of the folders folder");
    // The links matter as well: a surname such as x/Petrov with the name Ivan ends in "Petrov
    // Ivan", the name of this link.
    WriteFile(LinkOf("Petrov Ivan"), "[Desktop Entry]\nURL=file://" + folders() + "/8a/Petrov%20Ivan\n");
    WriteFile(LinkOf("Other Ivan"), "[Desktop Entry]\nURL=file://" + folders() + "/8b/Other%20Ivan\n");
  }
};

TEST_P(HostileNames, GetNoFolderAndReachNothingOfAnyoneElse) {
  const auto folders0 = Snapshot(folders());
  const auto desktop0 = Snapshot(desktop());
  Send("addUser", std::string(GetParam().args) + ";pw;1");
  EXPECT_EQ(LastAnswer(), "registred=1");
  EXPECT_EQ(Snapshot(folders()), folders0);
  EXPECT_EQ(Snapshot(desktop()), desktop0);

  Send("validateUser", "1");
  // The remaining steps prove something only when he is logged in, so the test stops here
  // otherwise.
  ASSERT_EQ(Field(LastAnswer(), 0), "validated=1");
  // The folders of the other pupils already hold a report.html, so a report saved into one of them
  // would change the snapshot compared at the end.
  Send("save_test_to_html", "report.html|<p>not yours</p>");
  Send("getUsersFiles");
  EXPECT_EQ(LastAnswer(), "UsersFiles=");
  EXPECT_EQ(dialogs_.boxes().size(), 1u);
  // EXPECT_EQ does not stop the test, so this guard keeps index 0 from being read in an empty
  // list.
  if (!dialogs_.boxes().empty())
    EXPECT_EQ(text::AnsiToUtf8(dialogs_.boxes()[0].text), "Не удалось сохранить результаты теста.");

  Send("deleteUser", "1");
  EXPECT_EQ(LastAnswer(), "UserDeleted=true");
  EXPECT_EQ(Snapshot(folders()), folders0);
  EXPECT_EQ(Snapshot(desktop()), desktop0);
}

// The folder would be class, surname, a space and the name. With "..\8b\Other" and "Ivan" in class
// 8a that is 8a/../8b/Other Ivan, another pupil's folder. With "Petrov" and "\.." it is "8a/Petrov
// /..", the class folder itself. Both kinds of slash are tried because the program treats a
// backslash as a separator too.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(HostileName{"SurnameIntoAnotherClass", "Ivan;..\\8b\\Other;a"},
                      HostileName{"SurnameIntoAnotherClassWithSlashes", "Ivan;../8b/Other;a"},
                      HostileName{"NameUpToTheClassFolder", "\\..;Petrov;a"},
                      HostileName{"NameUpToTheClassFolderWithASlash", "/..;Sidorov;a"},
                      HostileName{"SurnameIntoAPupilsFolder", "Ivan;x\\..\\Petrov;a"},
                      HostileName{"SurnameBelowAnotherPupil", "sub;Petrov Ivan\\x;a"},
                      HostileName{"SurnameTakingAnotherPupilsLink", "Ivan;x/Petrov;b"},
                      HostileName{"SurnameTakingAnotherPupilsLinkWithABackslash", "Ivan;x\\Other;b"},
                      HostileName{"AbsoluteSurname", "Ivan;/tmp/x;a"}),
    [](const auto& info) { return std::string(info.param.name); });

// A planted link at the class level is no pupil's folder: the registration
// makes nothing through it and puts no link to it, the deletion removes
// nothing it leads to.
TEST_F(AccountsTest, AClassFolderThatIsALinkIsNeitherFilledNorLinkedNorEmptied) {
  TempDir outside;
  fs::create_directories(outside.path() + "/Petrov Ivan");
  WriteFile(outside.path() + "/Petrov Ivan/keep.txt", "keep");
  fs::create_symlink(outside.path(), folders() + "/8a");
  const auto before = Snapshot(outside.path());
  // Anna has no folder behind the link, so this shows that none is made there. Ivan's folder
  // already exists behind it, so his registration shows that it is not taken over or linked.
  Send("addUser", "Anna;Orlova;a;pw;1");
  EXPECT_EQ(LastAnswer(), "registred=1");
  Send("addUser", "Ivan;Petrov;a;pw;1");
  EXPECT_EQ(LastAnswer(), "registred=2");
  EXPECT_EQ(Snapshot(outside.path()), before);
  EXPECT_TRUE(fs::is_empty(desktop()));
  // Id 2 is Ivan, whose name matches the folder behind the link; keep.txt must survive.
  Send("deleteUser", "2");
  EXPECT_EQ(LastAnswer(), "UserDeleted=true");
  EXPECT_EQ(Snapshot(outside.path()), before);
}

} // namespace
