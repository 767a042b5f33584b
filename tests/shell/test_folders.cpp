// The personal folder commands: copies of media files, test reports and the
// list of the folder's files, all inside the personal folders.
#include "ShellFixture.h"


#include <sys/stat.h>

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

// ---- Hostile names and links ----------------------------------------------------


// A file name that climbs out of its media folder copies nothing: not the
// database, not the settings, not another media folder's file, nothing
// outside the program folder.
TEST_F(FoldersTest, SaveFileCopiesOnlyFromTheMediaFolderOfTheType) {
  LogIn("8a\Petrov Ivan");
  fs::create_directories(folders() + "/8a/Petrov Ivan");
  fs::create_directories(dir() + "/database");
  WriteFile(dir() + "/database/qov_db.adb", "the database");
  WriteFile(dir() + "/settings.conf", "DatabasePassword=secret");
  const std::string outside = dir() + "-outside.txt";
  WriteFile(outside, "outside");
  const std::string outsideName = fs::path(outside).filename().string();
  for (const std::string& name : {std::string("..\\..\\database\\qov_db.adb"), std::string("../../settings.conf"),
                                  std::string("..\\table\\page1.dfg"), std::string("..\\..\\..\\") + outsideName,
                                  std::string("sub\\..\\..\\..\\settings.conf")}) {
    dialogs_.service.boxes.clear();
    Send("save_file", "Title;" + name + ";photo");
    EXPECT_EQ(Boxes(), (std::vector{B(kNotAllCopied)})) << name;
  }
  EXPECT_TRUE(fs::is_empty(folders() + "/8a/Petrov Ivan"));
  EXPECT_EQ(Snapshot(folders()).size(), 2u);  // 8a and his folder
  fs::remove(outside);
}

struct PlantCase {
  const char* name;
  const char* at;  // below the program folder
  const char* to;  // "" for a dangling link, else below the program folder's parent
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.at << " -> " << c.to; }

class PlantedLinkTest : public FoldersTest, public ::testing::WithParamInterface<PlantCase> {
protected:
  void SetUp() override {
    FoldersTest::SetUp();
    outside_ = dir() + "-outside";
    fs::create_directories(outside_ + "/Petrov Ivan");
    WriteFile(outside_ + "/report.html", "outside report");
    WriteFile(outside_ + "/a.vcx", "outside a");
    WriteFile(outside_ + "/Petrov Ivan/report.html", "outside pupil report");
    fs::create_directories(folders() + "/8a/Petrov Ivan");
    fs::create_directories(folders() + "/8b/Other Pupil");
    WriteFile(folders() + "/8b/Other Pupil/report.html", "other pupil's report");
  }
  void TearDown() override {
    fs::remove_all(outside_);
    FoldersTest::TearDown();
  }
  std::string outside_;
};

// Whatever level of the personal folder is a link, the copies, the report
// and the listing neither follow it nor report a success.
TEST_P(PlantedLinkTest, NothingIsWrittenOrListedThroughIt) {
  const PlantCase& c = GetParam();
  const std::string at = dir() + "/" + c.at;
  fs::remove_all(at);
  std::string to = *c.to ? std::string(c.to) : std::string("nothing-here");
  to = to.rfind("folders", 0) == 0 ? dir() + "/" + to : outside_ + "/" + to;
  fs::create_symlink(to, at);
  const auto outside = Snapshot(outside_);
  const auto other = Snapshot(folders() + "/8b");
  LogIn("8a/Petrov Ivan");

  Send("save_file", "Title;a.vcx;photo");
  Send("save_test_to_html", "report.html|<p>new</p>");
  Send("getUsersFiles");
  const std::string list = LastAnswer();
  // A planted file link spoils only its own name: the copy beside it is made.
  const bool fileLink = std::string(c.at).find("/report.html") != std::string::npos;
  EXPECT_EQ(Boxes(), (std::vector{B(fileLink ? kCopied : kNotAllCopied), B(kReportFailed)}));
  EXPECT_EQ(Snapshot(outside_), outside);
  EXPECT_EQ(Snapshot(folders() + "/8b"), other);
  EXPECT_FALSE(Exists(outside_ + "/nothing-here"));
  EXPECT_TRUE(fs::is_symlink(at));
  // A folder reached through a link is not listed; a planted file link is
  // listed by its name only.
  if (fileLink)
    EXPECT_TRUE(list == "UsersFiles=report.html;a.vcx" || list == "UsersFiles=a.vcx;report.html") << list;
  else
    EXPECT_EQ(list, "UsersFiles=");
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PlantedLinkTest,
    ::testing::Values(PlantCase{"ReportToAnOutsideFile", "folders/8a/Petrov Ivan/report.html", "report.html"},
                      PlantCase{"ReportToAnotherPupilsReport", "folders/8a/Petrov Ivan/report.html",
                                "folders/8b/Other Pupil/report.html"},
                      PlantCase{"ReportDangling", "folders/8a/Petrov Ivan/report.html", ""},
                      PlantCase{"PupilFolderToAnOutsideFolder", "folders/8a/Petrov Ivan", "Petrov Ivan"},
                      PlantCase{"PupilFolderToAnotherPupil", "folders/8a/Petrov Ivan", "folders/8b/Other Pupil"},
                      PlantCase{"PupilFolderDangling", "folders/8a/Petrov Ivan", ""},
                      PlantCase{"ClassFolderToAnOutsideFolder", "folders/8a", "."},
                      PlantCase{"ClassFolderDangling", "folders/8a", ""},
                      PlantCase{"ClassFolderToAnotherClass", "folders/8a", "folders/8b"}),
    [](const auto& info) { return std::string(info.param.name); });

// The personal folder on a small file system that is full: a report that
// cannot be written leaves the older one whole and shows the failure box.
TEST_F(FoldersTest, AReportThatDoesNotFitKeepsTheOlderOneWhole) {
  ScopedTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "NOT RUN: no full disk to test with: " << disk.error();
  AppDir = text::Utf8ToAnsi(disk.path()) + "\\";
  const std::string me = disk.path() + "/folders/8a/Petrov Ivan";
  fs::create_directories(me);
  WriteFile(me + "/report.html", "<p>the older report</p>");
  LogIn("8a\\Petrov Ivan");
  disk.Fill();

  Send("save_test_to_html", "report.html|" + std::string(64 * 1024, 'x'));
  EXPECT_EQ(Boxes(), (std::vector{B(kReportFailed)}));
  EXPECT_EQ(ReadFile(me + "/report.html"), "<p>the older report</p>");
  Send("getUsersFiles");
  EXPECT_EQ(LastAnswer(), "UsersFiles=report.html");  // nothing half-written beside it
}

// A FIFO planted where the report goes: refused at once with the failure box,
// the command does not wait for a reader.
TEST_F(FoldersTest, AFifoInPlaceOfTheReportIsRefusedAtOnce) {
  LogIn("8a\\Petrov Ivan");
  fs::create_directories(folders() + "/8a/Petrov Ivan");
  ASSERT_EQ(::mkfifo((folders() + "/8a/Petrov Ivan/report.html").c_str(), 0666), 0);
  Send("save_test_to_html", "report.html|<p>x</p>");
  EXPECT_EQ(Boxes(), (std::vector{B(kReportFailed)}));
  EXPECT_TRUE(fs::is_fifo(folders() + "/8a/Petrov Ivan/report.html"));
}

// A report name that climbs, also where it would land in another pupil's
// folder inside "folders": refused with the failure box, nobody's file changes.
TEST_F(FoldersTest, AReportNameThatClimbsIsRefused) {
  LogIn("8a\\Petrov Ivan");
  fs::create_directories(folders() + "/8a/Petrov Ivan");
  fs::create_directories(folders() + "/8b/Other Pupil");
  WriteFile(folders() + "/8b/Other Pupil/report.html", "his report");
  const auto before = Snapshot(dir());
  for (const char* name : {"..\\..\\8b\\Other Pupil\\report.html", "../../8b/Other Pupil/report.html",
                           "sub\\..\\report.html", "..\\..\\..\\escaped.html"}) {
    dialogs_.service.boxes.clear();
    Send("save_test_to_html", std::string(name) + "|<p>not his</p>");
    EXPECT_EQ(Boxes(), (std::vector{B(kReportFailed)})) << name;
  }
  EXPECT_EQ(Snapshot(dir()), before);
  EXPECT_FALSE(Exists(dir() + "/../escaped.html"));
}

} // namespace
