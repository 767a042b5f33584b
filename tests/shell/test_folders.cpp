// The personal folder commands: copies of media files, test reports and the
// list of the folder's files, all inside the personal folders.
#include "ShellFixture.h"

#include <filesystem>
#include <set>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const TRecordingDialogService::Box kCopied{"information", "Файлы успешно скопированы в Вашу личную директорию."};
const TRecordingDialogService::Box kNotAllCopied{"warning", "Не все файлы были удачно скопированы."};
const TRecordingDialogService::Box kBadFormat{"warning", "Формат сообщения неверен."};
const TRecordingDialogService::Box kReportSaved{"message", "Результаты теста были успешно сохранены в Вашу личную папку."};
const TRecordingDialogService::Box kReportFailed{"message", "Не удалось сохранить результаты теста."};

class FoldersTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    for (const char* type : {"table", "photo"}) fs::create_directories(dir() + "/data/" + type);
    WriteFile(dir() + "/data/table/page1.dfg", std::string("enciphered\x01\x02", 12));
    WriteFile(dir() + "/data/photo/a.vcx", "picture a");
    WriteFile(dir() + "/data/photo/b.vcx", "picture b");
    WriteFile(dir() + "/data/photo/c.vcx", "picture c");
  }
  std::string folders() const { return dir() + "/folders"; }
  void LogIn(const std::string& folder) { CurrentUserFolder = text::Utf8ToAnsi(folder); }
  std::vector<std::pair<std::string, std::string>> Boxes() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& b : dialogs_.service.boxes) out.emplace_back(b.kind, text::AnsiToUtf8(b.text));
    return out;
  }
  static std::pair<std::string, std::string> B(const TRecordingDialogService::Box& b) { return {b.kind, b.text}; }
};

struct SaveCase {
  const char* name;
  std::string args;
  std::vector<std::string> copied;  // files expected in the personal folder
  std::vector<TRecordingDialogService::Box> boxes;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << "save_file(" << c.args << ")"; }

class SaveFileTest : public FoldersTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveFileTest, CopiesThePairsAndReports) {
  LogIn("8a\\Petrov Ivan");
  fs::create_directories(folders() + "/8a");
  Send("save_file", GetParam().args);
  std::set<std::string> present;
  if (fs::exists(folders() + "/8a/Petrov Ivan"))
    for (const auto& e : fs::directory_iterator(folders() + "/8a/Petrov Ivan")) present.insert(e.path().filename());
  EXPECT_EQ(present, std::set<std::string>(GetParam().copied.begin(), GetParam().copied.end()));
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& b : GetParam().boxes) expected.push_back(B(b));
  EXPECT_EQ(Boxes(), expected);
  EXPECT_TRUE(LastAnswer().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SaveFileTest,
    ::testing::Values(SaveCase{"OnePair", "Title;page1.dfg;table", {"page1.dfg"}, {kCopied}},
                      SaveCase{"Empty", "", {}, {kCopied}},
                      SaveCase{"OnlyTheLeadingPiece", "Title", {}, {kCopied}},
                      // Four pieces are two pairs; the second lacks its type: a silent end.
                      SaveCase{"SecondPairWithoutType", "Title;a.vcx;photo;b.vcx", {"a.vcx"}, {}},
                      // Six pieces are two pairs as well; c.vcx is not read.
                      SaveCase{"SixPieces", "Title;a.vcx;photo;b.vcx;photo;c.vcx", {"a.vcx", "b.vcx"}, {kCopied}},
                      SaveCase{"OneSourceMissing", "T;a.vcx;photo;gone.vcx;photo;b.vcx;photo", {"a.vcx", "b.vcx"},
                               {kNotAllCopied}},
                      // Types are case-sensitive: the second pair ends the command.
                      SaveCase{"UnknownType", "T;a.vcx;photo;b.vcx;Photo;c.vcx;photo", {"a.vcx"}, {kBadFormat}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FoldersTest, SaveFileCopiesTheStoredBytesUnchanged) {
  LogIn("8a\\Petrov Ivan");
  Send("save_file", "Title;page1.dfg;table");
  EXPECT_EQ(ReadFile(folders() + "/8a/Petrov Ivan/page1.dfg"), std::string("enciphered\x01\x02", 12));
}

TEST_F(FoldersTest, BeforeAnyLogInTheCopiesLandInTheFoldersFolderItself) {
  Send("save_file", "Title;a.vcx;photo");
  EXPECT_EQ(ReadFile(folders() + "/a.vcx"), "picture a");
  EXPECT_EQ(Boxes(), (std::vector{B(kCopied)}));
}

TEST_F(FoldersTest, ALoggedInFolderWrittenWithASlashIsMadeOnlyInsideAnExistingClassFolder) {
  LogIn("8a/Petrov Ivan");
  Send("save_file", "Title;a.vcx;photo");
  EXPECT_FALSE(Exists(folders() + "/8a"));
  EXPECT_EQ(Boxes(), (std::vector{B(kNotAllCopied)}));

  fs::create_directories(folders() + "/8a");
  Send("save_file", "Title;a.vcx;photo");
  EXPECT_EQ(ReadFile(folders() + "/8a/Petrov Ivan/a.vcx"), "picture a");
}

TEST_F(FoldersTest, ReportsAreWrittenAsEightBitTextWithALineBreak) {
  LogIn("8a\\Petrov Ivan");
  Send("save_test_to_html", "report.html|<p>Отчёт: 5</p>|ignored");
  EXPECT_EQ(ReadFile(folders() + "/8a/Petrov Ivan/report.html"), text::Utf8ToAnsi("<p>Отчёт: 5</p>") + "\r\n");
  EXPECT_EQ(Boxes(), (std::vector{B(kReportSaved)}));

  // Without the bar the file is made empty, then the failure is shown.
  Send("save_test_to_html", "empty.html");
  EXPECT_EQ(ReadFile(folders() + "/8a/Petrov Ivan/empty.html"), "");
  EXPECT_EQ(Boxes(), (std::vector{B(kReportSaved), B(kReportFailed)}));
}

TEST_F(FoldersTest, ReportsThatCannotBeWrittenAreReported) {
  LogIn("8a/Petrov Ivan");  // no class folder: the folder cannot be made
  Send("save_test_to_html", "report.html|text");
  EXPECT_EQ(Boxes(), (std::vector{B(kReportFailed)}));
  EXPECT_FALSE(Exists(folders() + "/8a"));
}

TEST_F(FoldersTest, TheFileListSkipsFoldersAndKeepsHiddenAndReadOnlyFiles) {
  LogIn("8a/Petrov Ivan");
  const std::string me = folders() + "/8a/Petrov Ivan";
  fs::create_directories(me + "/sub");
  WriteFile(me + "/a.doc", "a");
  WriteFile(me + "/b.doc", "b");
  WriteFile(me + "/.hidden", "h");
  WriteFile(me + "/ro.doc", "r");
  fs::permissions(me + "/ro.doc", fs::perms::owner_read);
  Send("getUsersFiles");
  const std::string answer = LastAnswer();
  ASSERT_EQ(answer.rfind("UsersFiles=", 0), 0u);
  std::set<std::string> names;
  std::string list = answer.substr(11);
  for (std::size_t at = 0; at <= list.size();) {
    const auto semi = list.find(';', at);
    names.insert(list.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.doc", "b.doc", ".hidden", "ro.doc"}));
  EXPECT_EQ(std::count(list.begin(), list.end(), ';'), 3);
}

TEST_F(FoldersTest, AMissingOrEmptyFolderListsNothing) {
  LogIn("8a/Nobody Here");
  Send("getUsersFiles");
  EXPECT_EQ(LastAnswer(), "UsersFiles=");
  fs::create_directories(folders() + "/8a/Nobody Here");
  Send("getUsersFiles");
  EXPECT_EQ(LastAnswer(), "UsersFiles=");
}

TEST_F(FoldersTest, AFolderThatLeadsOutOfThePersonalFoldersIsNotWrittenOrListed) {
  const fs::path outside = dir() + "-escaped";  // a sibling of the program folder
  fs::create_directories(outside);
  WriteFile((outside / "secret.txt").string(), "s");
  LogIn("..\\..\\" + outside.filename().string());
  Send("save_file", "Title;a.vcx;photo");
  Send("save_test_to_html", "r.html|x");
  Send("getUsersFiles");
  EXPECT_EQ(LastAnswer(), "UsersFiles=");
  EXPECT_EQ(Boxes(), (std::vector{B(kNotAllCopied), B(kReportFailed)}));
  EXPECT_FALSE(Exists((outside / "a.vcx").string()));
  EXPECT_FALSE(Exists((outside / "r.html").string()));
  fs::remove_all(outside);
}

} // namespace
