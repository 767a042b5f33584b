// The real program on pupils' folders that are not as the program made them:
// accounts whose names lead to one folder, files the code page cannot name,
// names too long for the file system, links among the media files, and
// remembered log-ins whose encoded form holds a zero byte. The boxes are the
// real ones, answered at the desktop.
#include "AnsweredSteps.h"
#include "StoreTestSupport.h"

#include "content/uCrypto.h"
#include "store/uSchema.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const MetBox kCopied{"Information", "Файлы успешно скопированы в Вашу личную директорию."};
const MetBox kNotAllCopied{"Warning", "Не все файлы были удачно скопированы."};
const MetBox kReportSaved{"Вельмира", "Результаты теста были успешно сохранены в Вашу личную папку."};

std::string Db(ProgramRunner& run) { return run.programDir() + "/database/qov_db.adb"; }

// An account as the installation's database may hold it (UTF-8 names).
void InsertPupil(ProgramRunner& run, int id, const std::string& name, const std::string& surname,
                 const std::string& letter, int privileges = 0) {
  auto quoted = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  };
  store_test::Exec(Db(run), "INSERT INTO users (U_id, U_name, U_Father_Name, U_SurName, U_Birth_date, U_sex, U_login, "
                            "U_password, U_class_numb, U_class_literal, U_last_enter_date, U_is_passwd_remem, "
                            "U_last_test_id, U_Privileges) VALUES (" +
                                std::to_string(id) + ", " + quoted(name) + ", '', " + quoted(surname) +
                                ", '1.1.2001', 'true', " + quoted(name) + ", '', 8, " + quoted(letter) +
                                ", '', 0, 0, " + std::to_string(privileges) + ");");
}

// A program folder with a database and an empty "folders".
void WithDatabase(ProgramRunner& run) {
  UseTestSettings();
  CreateDatabaseFile(fs1251::FromNative(run.programDir()) + "\\");
  fs::create_directories(run.programDir() + "/folders");
}

std::string LinkOf(ProgramRunner& run, const std::string& name) {
  return run.desktopDir() + "/Вельмира " + name + ".desktop";
}

// ---- Accounts whose names lead to one folder ---------------------------------

// Surname "Ivan Petrov" with the name "X", and surname "Ivan" with the name
// "Petrov X", give one folder; so do names that differ only by a blank at
// their start or end. The second of such a pair is not registered: nothing
// of the first one's becomes his.
TEST(ProgramSharedFolderTest, ARegistrationWhoseFolderIsAnothersIsRefused) {
  ProgramRunner run;
  run.realBoxes = true;
  WithDatabase(run);
  StepsMovie({{"addUser", "X;Ivan Petrov;a;one;1", "registred"},
              {"save_test_to_html", "a.html|A's report", ""},
              {"addUser", "Petrov X;Ivan;a;two;1", "registred"},
              {"addUser", "Anna;Sidorova ;b;three;0", "registred"},
              {"addUser", " Anna;Sidorova;b;four;0", "registred"},
              {"addUser", "Anna ;Sidorova;b;five;0", "registred"},  // "Sidorova Anna ": a folder of its own
              {"validateUser", "Ivan;Petrov X;a;two", "validated"},
              {"validateUser", "1", ""},
              {"getUsersFiles", "", "UsersFiles"}})
      .writeFile(run.programDir() + "/start.swf");
  run.Start();
  EXPECT_EQ(MeetBoxes(run, 2),
            (std::vector<MetBox>{kReportSaved,
                                 AnswersBox(Answered("registred", "1") + Answered("registred", "false") +
                                                  Answered("registred", "2") + Answered("registred", "false") +
                                                  Answered("registred", "3") + Answered("validated", "false") +
                                                  Answered("UsersFiles", "a.html"))}));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(store_test::Column(Db(run), "SELECT U_SurName || '/' || U_name FROM users ORDER BY U_id"),
            (std::vector<std::string>{"Ivan Petrov/X", "Sidorova /Anna", "Sidorova/Anna "}));
  EXPECT_EQ(ReadFile(run.programDir() + "/folders/8a/Ivan Petrov X/a.html"), "A's report\r\n");
  EXPECT_TRUE(Exists(LinkOf(run, "Ivan Petrov X")));
}

// A database that came with two such accounts: deleting either leaves the
// folder and the link that the other's names lead to, and the other still
// finds his files; deleting the last of them removes both.
TEST(ProgramSharedFolderTest, DeletingOneOfTwoAccountsOfAFolderLeavesItToTheOther) {
  ProgramRunner run;
  run.realBoxes = true;
  WithDatabase(run);
  InsertPupil(run, 1, "X", "Ivan Petrov", "a");
  InsertPupil(run, 2, "Petrov X", "Ivan", "a");
  InsertPupil(run, 3, "X", "Ivan Petrov", "b");  // another class: a link of the same name
  const std::string shared = run.programDir() + "/folders/8a/Ivan Petrov X";
  fs::create_directories(shared);
  WriteFile(shared + "/a.html", "A's report");
  WriteFile(LinkOf(run, "Ivan Petrov X"), "[Desktop Entry]\n");
  StepsMovie({{"deleteUser", "2", "UserDeleted"},
              {"validateUser", "1", ""},
              {"getUsersFiles", "", "UsersFiles"},
              {"deleteUser", "1", "UserDeleted"},
              {"getUsersFiles", "", "UsersFiles"}})
      .writeFile(run.programDir() + "/start.swf");
  run.Start();
  EXPECT_EQ(MeetBoxes(run, 1),
            (std::vector<MetBox>{AnswersBox(Answered("UserDeleted", "true") + Answered("UsersFiles", "a.html") +
                                            Answered("UserDeleted", "true") + Answered("UsersFiles", ""))}));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(store_test::Value(Db(run), "SELECT group_concat(U_id) FROM users"), "3");
  EXPECT_FALSE(Exists(shared));
  EXPECT_TRUE(Exists(run.programDir() + "/folders/8a"));
  // The pupil of 8b has a link of that name: it may be his, and stays.
  EXPECT_TRUE(Exists(LinkOf(run, "Ivan Petrov X")));
}

// ---- Folders that deletion meets ---------------------------------------------

struct PupilFolderCase {
  const char* name;
  std::string surname;
  // Files planted in the pupil's folder (native names); none: no folder.
  std::vector<std::string> files;
};
void PrintTo(const PupilFolderCase& c, std::ostream* os) { *os << c.name; }

class ProgramDeletionTest : public ::testing::TestWithParam<PupilFolderCase> {};

// The pupil's row, folder and link go, the movie is told, and the other
// pupil's folder stays as it was.
TEST_P(ProgramDeletionTest, TheDeletionIsWholeAndAnswered) {
  const PupilFolderCase& c = GetParam();
  ProgramRunner run;
  run.realBoxes = true;
  WithDatabase(run);
  InsertPupil(run, 1, "Ivan", c.surname, "a");
  InsertPupil(run, 2, "Anna", "Sidorova", "a");
  const std::string folders = run.programDir() + "/folders";
  const std::string own = folders + "/8a/" + c.surname + " Ivan";
  fs::create_directories(folders + "/8a/Sidorova Anna");
  WriteFile(folders + "/8a/Sidorova Anna/hers.html", "hers");
  for (const std::string& file : c.files) {
    fs::create_directories(own + "/sub");
    WriteFile(own + "/" + file, "x");
    WriteFile(own + "/sub/" + file, "x");
  }
  if (c.files.empty()) fs::create_directories(folders + "/8a");
  WriteFile(LinkOf(run, "Sidorova Anna"), "[Desktop Entry]\n");
  const auto others = Snapshot(folders + "/8a/Sidorova Anna");
  StepsMovie({{"deleteUser", "1", "UserDeleted"}, {"validateUser", "1", "validated"}})
      .writeFile(run.programDir() + "/start.swf");
  run.Start();
  EXPECT_EQ(MeetBoxes(run, 1),
            (std::vector<MetBox>{AnswersBox(Answered("UserDeleted", "true") + Answered("validated", "false"))}));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(store_test::Value(Db(run), "SELECT group_concat(U_id) FROM users"), "2");
  if (!c.files.empty()) EXPECT_FALSE(fs::exists(fs::symlink_status(own)));
  EXPECT_EQ(Snapshot(folders + "/8a/Sidorova Anna"), others);
  EXPECT_TRUE(Exists(LinkOf(run, "Sidorova Anna")));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ProgramDeletionTest,
    ::testing::Values(PupilFolderCase{"AFileNameOutsideTheCodePage", "Petrov", {"Łódź.txt", "report.html"}},
                      PupilFolderCase{"AFileNameThatIsNoUtf8", "Petrov", {"\xff\xfe", "report.html"}},
                      PupilFolderCase{"ASurnameTooLongForAFolder", std::string(300, 'P'), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A pupil registered with such a surname gets no folder and no link, and
// his deletion is answered.
TEST(ProgramLongNameTest, APupilWhoseFolderCouldNeverExistIsRegisteredAndDeleted) {
  ProgramRunner run;
  run.realBoxes = true;
  WithDatabase(run);
  const std::string surname(300, 'P');
  StepsMovie({{"addUser", "Ivan;" + surname + ";a;p;1", "registred"},
              {"getUsersFiles", "", "UsersFiles"},
              {"deleteUser", "1", "UserDeleted"}})
      .writeFile(run.programDir() + "/start.swf");
  run.Start();
  EXPECT_EQ(MeetBoxes(run, 1), (std::vector<MetBox>{AnswersBox(Answered("registred", "1") + Answered("UsersFiles", "") +
                                                                Answered("UserDeleted", "true"))}));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(store_test::Value(Db(run), "SELECT count(*) FROM users"), "0");
  EXPECT_TRUE(fs::is_empty(run.desktopDir()));
}

// ---- Links among the media files ---------------------------------------------

struct MediaLinkCase {
  const char* name;
  std::string fileName;  // the pair's file name, as the movie sends it
  bool viaLink;          // the file is reached through a link
};
void PrintTo(const MediaLinkCase& c, std::ostream* os) { *os << c.name; }

class ProgramMediaLinkTest : public ::testing::TestWithParam<MediaLinkCase> {};

// A copy is read only from the media folder itself: a link there (to a file
// or to a folder) leads to nothing that is copied.
TEST_P(ProgramMediaLinkTest, ACopyIsReadOnlyFromItsMediaFolder) {
  const MediaLinkCase& c = GetParam();
  ProgramRunner run;
  run.realBoxes = true;
  const std::string table = run.programDir() + "/data/table";
  fs::create_directories(table + "/real");
  // The personal folder has subfolders of those names, so that a copy can
  // be written there.
  fs::create_directories(run.programDir() + "/folders/real");
  fs::create_directories(run.programDir() + "/folders/dirlink");
  fs::create_directories(run.path("outside"));
  WriteFile(run.path("outside/secret.doc"), "secret");
  WriteFile(run.path("outside/secret.txt"), "secret");
  WriteFile(table + "/page.doc", "page");
  WriteFile(table + "/real/secret.txt", "a page of the book");
  fs::create_symlink(run.path("outside/secret.doc"), table + "/evil.doc");
  fs::create_symlink(run.path("outside"), table + "/dirlink");
  StepsMovie({{"save_file", "T;" + c.fileName + ";table", ""}}).writeFile(run.programDir() + "/start.swf");
  run.Start();
  const auto boxes = MeetBoxes(run, 3);
  EXPECT_EQ(boxes, (std::vector<MetBox>{kNoDatabaseBox, c.viaLink ? kNotAllCopied : kCopied, AnswersBox("")}));
  EXPECT_EQ(run.Wait(), 0);
  std::string copied;
  for (const auto& e : fs::recursive_directory_iterator(run.programDir() + "/folders"))
    if (e.is_regular_file()) copied += ReadFile(e.path().string());
  EXPECT_EQ(copied, c.viaLink ? "" : "a page of the book");
}

INSTANTIATE_TEST_SUITE_P(Links, ProgramMediaLinkTest,
                         ::testing::Values(MediaLinkCase{"ALinkToAFileOutside", "evil.doc", true},
                                           MediaLinkCase{"AFileThroughALinkedFolder", "dirlink\\secret.txt", true},
                                           MediaLinkCase{"AFileInARealFolder", "real\\secret.txt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Remembered log-ins --------------------------------------------------------

struct LoginCase {
  const char* name;
  std::vector<std::string> fields;  // surname, name, class, password (UTF-8)
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class ProgramRememberedLoginTest : public ::testing::TestWithParam<LoginCase> {};

// The ini file holds the log-in in its encoded form, as the program has
// always written it; where a character equals its key character the encoded form holds
// "00", and the movie still gets the whole field back.
TEST_P(ProgramRememberedLoginTest, TheMovieGetsTheWholeLogInBack) {
  const LoginCase& c = GetParam();
  ProgramRunner run;
  run.realBoxes = true;
  const AnsiString key = TestSettings().textEncodingKey;
  const char* keys[] = {"LastSurname", "LastName", "LastClass", "LastPassword"};
  std::string ini = "[UserSettings]\r\n";
  std::string expected;
  for (std::size_t i = 0; i < 4; ++i) {
    ini += std::string(keys[i]) + "=" + EncodeText(text::Utf8ToAnsi(c.fields[i]), key) + "\r\n";
    expected += (i ? ";" : "") + c.fields[i];
  }
  WriteFile(run.iniPath(), ini);
  StepsMovie({{"askLogin", "", "askedLogin"}}).writeFile(run.programDir() + "/start.swf");
  run.Start();
  EXPECT_EQ(MeetBoxes(run, 2), (std::vector<MetBox>{kNoDatabaseBox, AnswersBox(Answered("askedLogin", expected))}));
  EXPECT_EQ(run.Wait(), 0);
}

// The test key is "k3Y_t3xt!Q": the characters of a field meet "3", "Y",
// "_", "t", "3", ... in turn.
INSTANTIATE_TEST_SUITE_P(
    Fields, ProgramRememberedLoginTest,
    ::testing::Values(LoginCase{"NoZeroByte", {"Петров", "Иван", "7б", "тайна"}},
                      LoginCase{"TheClassBeginsWithItsKeyCharacter", {"Петров", "Иван", "3б", "тайна"}},
                      LoginCase{"AZeroByteInsideEveryField", {"ПY", "ИYван", "7Y", "тY_t"}},
                      LoginCase{"AFieldOfZeroBytesOnly", {"3Y_t3", "Иван", "3", "3Y"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
