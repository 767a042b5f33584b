// The real program on a real multi-user system: folders whose names code
// page 1251 cannot write (the working directory, a disc's mount point), the
// discs that count, file names from the movie that cannot be represented,
// and one instance per user.
#include "DesktopUser.h"
#include "ProgramRunner.h"

#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

using namespace testing_support;

namespace {

const LoggedBox kSaved{"message", "Результаты теста были успешно сохранены в Вашу личную папку."};
const LoggedBox kRunning{"warning", "Приложение уже запущено. Одновременный запуск невозможен."};

swfgen::Movie Quits(const std::string& debugText) {
  swfgen::Movie m;
  m.frame().fscommand("debug", debugText).fscommand("app_exit", "0");
  return m;
}

// A movie that never ends by itself.
swfgen::Movie Idle() {
  swfgen::Movie m;
  m.frame().trace("idle");
  m.frame().gotoFrame(1).play();
  return m;
}

struct FolderName {
  const char* label;
  std::string name;
};
void PrintTo(const FolderName& c, std::ostream* os) { *os << c.label; }

class ProgramFolderNameTest : public ::testing::TestWithParam<FolderName> {};

// Started from such a folder, the program finds its menu movie there and
// writes its personal folders there.
TEST_P(ProgramFolderNameTest, TheProgramRunsFromIt) {
  ProgramRunner run(GetParam().name);
  std::filesystem::create_directories(run.programDir() + "/folders");
  swfgen::Movie m;
  m.frame().fscommand("save_test_to_html", "r.html|report").fscommand("app_exit", "0");
  m.writeFile(run.programDir() + "/start.swf");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, kSaved}));
  EXPECT_EQ(ReadFile(run.programDir() + "/folders/r.html"), "report\r\n");
  EXPECT_TRUE(Exists(run.iniPath()));
}

// The executable in such a folder: the remembered log-in is written beside it.
TEST_P(ProgramFolderNameTest, TheIniFileLiesBesideTheExecutable) {
  ProgramRunner run("program", GetParam().name);
  swfgen::Movie m;
  m.frame().fscommand("app_exit", "Петров;Иван;а;тайна");
  m.writeFile(run.programDir() + "/start.swf");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), std::vector<LoggedBox>{kNoDatabase});
  EXPECT_NE(ReadFile(run.iniPath()).find("LastSurname="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Names, ProgramFolderNameTest,
                         ::testing::Values(FolderName{"Polish", "Łódź"}, FolderName{"German", "Jürgen"},
                                           FolderName{"Japanese", "教科書"}, FolderName{"Emoji", "книга 😀"},
                                           FolderName{"NotUtf8", "\xff\xfe"}, FolderName{"Backslash", "a\\b"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The XDG folders (settings, runtime folder for the guard, home and its
// configuration) under names that code page 1251 cannot write.
TEST(ProgramXdgTest, XdgFoldersOutsideTheCodePage) {
  ProgramRunner first;
  WriteSettingsFile(first.path("Jürgen/config"));
  const std::string runtime = first.path("Jürgen/run 日本");
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  first.env["XDG_CONFIG_DIRS"] = first.path("Jürgen/config") + ":/etc/xdg";
  first.env["XDG_RUNTIME_DIR"] = runtime;
  first.env["HOME"] = first.path("Łukasz");
  first.env["XDG_CONFIG_HOME"] = first.path("Łukasz/.config ü");
  Idle().writeFile(first.programDir() + "/start.swf");
  first.Start();
  ASSERT_TRUE(first.WaitForBoxes(1));
  EXPECT_EQ(first.Boxes(), std::vector<LoggedBox>{kNoDatabase});
  EXPECT_TRUE(Exists(runtime + "/global_qov_8.lock"));

  ProgramRunner second;
  second.env = first.env;
  Quits("second").writeFile(second.programDir() + "/start.swf");
  EXPECT_EQ(second.Run(), 0);
  EXPECT_EQ(second.Boxes(), std::vector<LoggedBox>{kRunning});
  EXPECT_TRUE(first.Running());
}

struct DiscCase {
  const char* name;
  std::string device;
  std::string mountPoint;  // below the runner's folder
  std::string type;
  const char* movieSays;   // whose start.swf plays: "disc" or "program"
};
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

class DiscTest : public ::testing::TestWithParam<DiscCase> {};

TEST_P(DiscTest, TheMovieComesFromTheDiscOnlyWhenItIsOne) {
  const DiscCase& c = GetParam();
  ProgramRunner run;
  WriteSettingsFile(run.configDir(), "DVD");
  const std::string disc = run.path(c.mountPoint);
  std::filesystem::create_directories(disc);
  Quits("disc").writeFile(disc + "/start.swf");
  Quits("program").writeFile(run.programDir() + "/start.swf");
  std::string escaped;
  for (char ch : disc) escaped += ch == ' ' ? std::string("\\040") : std::string(1, ch);
  std::ofstream(run.path("mounts")) << "/dev/sda1 / ext4 rw 0 0\n" << c.device << " " << escaped << " " << c.type << " ro 0 0\n";
  run.env["VELMIRA_MOUNTS"] = run.path("mounts");
  run.env["VELMIRA_SYSFS"] = run.path("sys");  // no kernel information: judged by the device's name
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", c.movieSays}}));
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, DiscTest,
    ::testing::Values(DiscCase{"BelowAUserNameOutsideTheCodePage", "/dev/sr0", "media/Jürgen Łukasz/BOOK", "iso9660", "disc"},
                      DiscCase{"JapaneseLabel", "/dev/sr0", "media/教科書", "udf", "disc"},
                      DiscCase{"ALoopMountedImage", "/dev/loop0", "media/Łukasz/image", "iso9660", "disc"},
                      DiscCase{"AStickHoldingADiscImage", "/dev/sdb1", "media/Petrov/STICK", "iso9660", "program"},
                      DiscCase{"ADiskHoldingUdf", "/dev/sdc", "media/disk", "udf", "program"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file name that code page 1251 cannot hold is told as such, not as a
// missing or unplayable file; nothing is looked for or written under a
// name with "?" in its place.
TEST(ProgramNamesTest, FileNamesTheCodePageCannotHoldAreTold) {
  ProgramRunner run;
  std::filesystem::create_directories(run.programDir() + "/folders");
  swfgen::Movie m;
  m.frame()
      .fscommand("open_file", "łódź.dfg table 1")
      .fscommand("save_file", "Łódź;a.dfg;table;ż.dfg;table")
      .fscommand("save_test_to_html", "Jürgen.html|report")
      .fscommand("save_test_to_html", "Łódź|x|y")
      .fscommand("app_exit", "0");
  m.writeFile(run.programDir() + "/start.swf");
  EXPECT_EQ(run.Run(), 0);
  auto told = [](const std::string& shown) {
    return LoggedBox{"warning", "Имя файла \"" + shown +
                                    "\" содержит знаки, которые программа не может передать файловой системе. Файл не "
                                    "открыт и не сохранён."};
  };
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, told("??d?.dfg"), told("?.dfg"), told("J?rgen.html"),
                                                 told("??d?")}));
  EXPECT_TRUE(std::filesystem::is_empty(run.programDir() + "/folders"));
}

// ---- Several users on one machine ------------------------------------------

// A runner for a user, without a runtime folder, with the shared temp folder
// and, where given, the user's one home (below the shared folder), which all
// his runs share.
void AsUser(ProgramRunner& run, unsigned uid, const std::string& sharedTmp, bool ownHome = false) {
  run.user = uid;
  run.unset.push_back("XDG_RUNTIME_DIR");
  run.unset.push_back("XDG_CACHE_HOME");
  run.env["TMPDIR"] = sharedTmp;
  if (ownHome) {
    const std::string home = sharedTmp + "/home-" + std::to_string(uid);
    std::filesystem::create_directories(home);
    ::chown(home.c_str(), uid, uid);
    run.env["HOME"] = home;
  }
}

TEST(ProgramUsersTest, EachUserRunsHisOwnInstance) {
  VELMIRA_REQUIRE_USER_SWITCH();
  TempDir shared;
  OpenToAll(shared.path(), true);  // as /tmp is

  ProgramRunner first;
  Idle().writeFile(first.programDir() + "/start.swf");
  AsUser(first, kUserA, shared.path(), true);
  first.Start();
  ASSERT_TRUE(first.WaitForBoxes(1));  // past the database check: it holds the guard
  ASSERT_TRUE(first.Running());

  // Another user starts the book while the first one works in it.
  ProgramRunner other;
  Quits("other user").writeFile(other.programDir() + "/start.swf");
  AsUser(other, kUserB, shared.path(), true);
  EXPECT_EQ(other.Run(), 0);
  EXPECT_EQ(other.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", "other user"}}));

  // The first user's second start is the one that is refused.
  ProgramRunner again;
  Quits("again").writeFile(again.programDir() + "/start.swf");
  AsUser(again, kUserA, shared.path(), true);
  EXPECT_EQ(again.Run(), 0);
  EXPECT_EQ(again.Boxes(), std::vector<LoggedBox>{kRunning});
  EXPECT_TRUE(first.Running());
  first.Kill();

  // Nothing the users left behind blocks a later one, root included.
  ProgramRunner later;
  Quits("later").writeFile(later.programDir() + "/start.swf");
  later.unset.push_back("XDG_RUNTIME_DIR");
  later.env["TMPDIR"] = shared.path();
  EXPECT_EQ(later.Run(), 0);
  EXPECT_EQ(later.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", "later"}}));
}

// Without a runtime folder the user's run-time files go to his own cache
// folder: a folder "velmira-<uid>" that another user planted in the shared
// temporary folder locks nobody out, and a private folder that cannot be
// used is told as itself, once, not as a damaged player engine.
struct PlantedFolderCase {
  const char* name;
  std::function<void(ProgramRunner&, const std::string& sharedTmp)> plant;
  // Empty: the book starts; else the error box's text, "@" standing for the
  // private folder.
  std::string refusal;
};
void PrintTo(const PlantedFolderCase& c, std::ostream* os) { *os << c.name; }

class ProgramPlantedFolderTest : public ::testing::TestWithParam<PlantedFolderCase> {};

TEST_P(ProgramPlantedFolderTest, NoOtherUserLocksTheUserOut) {
  VELMIRA_REQUIRE_USER_SWITCH();
  TempDir shared;
  OpenToAll(shared.path(), true);
  ProgramRunner run;
  run.realBoxes = true;
  Quits("started").writeFile(run.programDir() + "/start.swf");
  AsUser(run, kUserB, shared.path());
  run.unset.push_back("XDG_CACHE_HOME");
  GetParam().plant(run, shared.path());
  run.Start();
  const std::string privateFolder = run.path("home/.cache/velmira");
  if (GetParam().refusal.empty()) {
    const auto warning = desktop::AnswerBox(run.pid(), "^Warning$");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->text, kNoDatabase.text);
    const auto started = desktop::AnswerBox(run.pid(), "^Вельмира$");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->text, "started");
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_TRUE(Exists(privateFolder + "/global_qov_8.lock"));
  } else {
    const auto box = desktop::AnswerBox(run.pid(), "^Error$");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->problem, "");
    std::string expected = GetParam().refusal;
    expected.replace(expected.find('@'), 1, privateFolder);
    EXPECT_EQ(box->text, expected);
    EXPECT_EQ(run.Wait(), 1);  // and no other box came
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ProgramPlantedFolderTest,
    ::testing::Values(PlantedFolderCase{"AnotherUsersFolderInTheTemporaryFolder",
                                        [](ProgramRunner&, const std::string& tmp) {
                                          // Another user made the folder that was this user's.
                                          const std::string planted = tmp + "/velmira-" + std::to_string(kUserB);
                                          ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
                                          ASSERT_EQ(::chown(planted.c_str(), kUserA, kUserA), 0);
                                        },
                                        ""},
                      PlantedFolderCase{"AFileInPlaceOfThePrivateFolder",
                                        [](ProgramRunner& run, const std::string&) {
                                          std::filesystem::create_directories(run.path("home/.cache"));
                                          WriteFile(run.path("home/.cache/velmira"), "");
                                        },
                                        "Папка служебных файлов программы недоступна: @ (not a folder). Проверьте "
                                        "права доступа к этой папке."},
                      // The folder serves, but the lock cannot be made in it.
                      PlantedFolderCase{"AFolderInPlaceOfTheLockFile",
                                        [](ProgramRunner& run, const std::string&) {
                                          std::filesystem::create_directories(
                                              run.path("home/.cache/velmira/global_qov_8.lock"));
                                        },
                                        "Не удалось проверить, не запущено ли приложение: файл блокировки недоступен "
                                        "(@/global_qov_8.lock: Is a directory). Проверьте права доступа к папке "
                                        "служебных файлов программы."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
