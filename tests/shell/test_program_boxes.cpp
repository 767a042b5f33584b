// The real program with its real boxes and dialogs, answered at the desktop
// as a user answers them: every box and dialog lies in front of all the
// program's windows (also the viewer windows, which stay on top) and has the
// focus, and the program ends normally afterwards.
#include "DesktopUser.h"
#include "JpegFixture.h"
#include "ProgramRunner.h"

#include "tools/swfgen/swfgen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace testing_support;

namespace {

const char* const kNoDatabase =
    "База данных повреждена или недоступна. Вы можете использовать программу в режиме, исключающем авторизацию "
    "пользователя и сохранение результатов работы. Переустановка программы может решить эту проблему.";

struct ExpectedBox {
  const char* caption;  // regular expression of the window's caption
  const char* text;     // the box's text holds this
};

// Answers the next box; it must be the expected one, in front, focused.
void Answer(ProgramRunner& run, const ExpectedBox& expected) {
  const auto box = desktop::AnswerBox(run.pid(), expected.caption);
  ASSERT_TRUE(box) << "no box " << expected.caption << " (" << expected.text << ")";
  EXPECT_EQ(box->problem, "") << expected.text;
  EXPECT_NE(box->text.find(expected.text), std::string::npos) << "box text: " << box->text;
}

void WriteMovie(ProgramRunner& run, const std::function<void(swfgen::Script&)>& frameOne) {
  swfgen::Movie m;
  frameOne(m.frame());
  m.writeFile(run.programDir() + "/start.swf");
}

// Holds the single-instance guard as another running instance would.
int HoldGuard(ProgramRunner& run) {
  const int fd = ::open((run.runtimeDir() + "/global_qov_8.lock").c_str(), O_RDWR | O_CREAT, 0600);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct RunCase {
  const char* name;
  std::function<void(ProgramRunner&)> prepare;
  bool anotherInstance;
  std::vector<ExpectedBox> boxes;
  int exitCode;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ProgramBoxesTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProgramBoxesTest, BoxesAreAnsweredAndTheProgramEndsNormally) {
  ProgramRunner run;
  run.realBoxes = true;
  GetParam().prepare(run);
  const int guard = GetParam().anotherInstance ? HoldGuard(run) : -1;
  if (GetParam().anotherInstance) ASSERT_GE(guard, 0);
  run.Start();
  for (const ExpectedBox& b : GetParam().boxes) Answer(run, b);
  // A death by a signal at the end is no normal end.
  EXPECT_EQ(run.Wait(), GetParam().exitCode);
  if (guard >= 0) ::close(guard);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramBoxesTest,
    ::testing::Values(
        RunCase{"MissingMovie", [](ProgramRunner&) {}, false,
                {{"^Error$", "Базовый файл start.swf не найден или поврежден!"}}, 0},
        RunCase{"BrokenSettings",
                [](ProgramRunner& run) {
                  std::ofstream(run.configDir() + "/Tessaviron/velmira_7_lantix.conf")
                      << "[General]\nDatabasePassword=x\nTextEncodingKey=short\nDefaultMediaKey=7\n";
                },
                false,
                {{"^Error$", "TextEncodingKey"}}, 1},
        RunCase{"SecondInstance",
                [](ProgramRunner& run) {
                  WriteMovie(run, [](swfgen::Script& f) { f.fscommand("app_exit", "0"); });
                },
                true,
                {{"^Warning$", "Приложение уже запущено. Одновременный запуск невозможен."}}, 0},
        RunCase{"DatabaseWarningThenExit",
                [](ProgramRunner& run) {
                  WriteMovie(run, [](swfgen::Script& f) { f.fscommand("app_exit", "0"); });
                },
                false,
                {{"^Warning$", kNoDatabase}}, 0},
        RunCase{"DebugThenExit",
                [](ProgramRunner& run) {
                  WriteMovie(run, [](swfgen::Script& f) { f.fscommand("debug", "x \"quoted\"").fscommand("app_exit", "0"); });
                },
                false,
                {{"^Warning$", kNoDatabase}, {"^Вельмира$", "x quoted"}}, 0},
        RunCase{"TestReportThenExit",
                [](ProgramRunner& run) {
                  WriteMovie(run, [](swfgen::Script& f) {
                    f.fscommand("save_test_to_html", "r.html|report").fscommand("app_exit", "0");
                  });
                },
                false,
                {{"^Warning$", kNoDatabase},
                 {"^Вельмира$", "Результаты теста были успешно сохранены в Вашу личную папку."}},
                0}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture window is open (it stays on top): the movie's boxes, the boxes
// of another viewer, the results of "open_file", the picture window's own
// boxes and its save dialog all come in front of it; the save dialog speaks
// the desktop's language.
TEST(ProgramViewerBoxesTest, BoxesAndDialogsComeInFrontOfTheViewer) {
  ProgramRunner run;
  run.realBoxes = true;
  run.env["LANG"] = "ru_RU.UTF-8";
  run.env["LC_ALL"] = "ru_RU.UTF-8";
  namespace fs = std::filesystem;
  fs::create_directories(run.programDir() + "/data/picture");
  fs::create_directories(run.programDir() + "/data/graphics_3D");
  const auto jpeg = SolidJpeg(640, 480, qRgb(200, 40, 40));
  const std::string picture(jpeg.begin(), jpeg.end());
  WriteFile(run.programDir() + "/data/picture/p.vcx", picture);
  WriteFile(run.programDir() + "/data/picture/p.jpg", picture);  // the copy that "save" makes
  WriteFile(run.programDir() + "/data/graphics_3D/m.gms", "no model");
  swfgen::Movie m;
  m.frame()
      .fscommand("open_file", "p.vcx picture 7")
      .fscommand("debug", "over the picture")
      .fscommand("open_file", "m.gms graphics_3D 8")
      .fscommand("open_file", "absent.vcx picture 9");
  // The movie ends the program once the user has asked to close it.
  m.waitUntilTrue("exit", [](swfgen::Script& s) { s.fscommand("app_exit", "0"); });
  m.writeFile(run.programDir() + "/start.swf");

  run.Start();
  const pid_t pid = run.pid();
  Answer(run, {"^Warning$", kNoDatabase});
  Answer(run, {"^Вельмира$", "over the picture"});
  Answer(run, {"^Warning$", "Невозможно загрузить 3D модель."});
  Answer(run, {"^Warning$", "Невозможно проиграть файл."});

  const auto viewer = desktop::WaitForWindow(pid, "^Рисунок$");
  ASSERT_TRUE(viewer);
  desktop::Activate(*viewer);
  desktop::Key("ctrl+s");
  Answer(run, {"^Information$", "Файл успешно скопирован в Вашу личную директорию."});
  EXPECT_TRUE(Exists(run.programDir() + "/folders/p.jpg"));

  desktop::Activate(*viewer);
  desktop::Key("ctrl+alt+s");
  const std::string target = run.path("chosen");
  EXPECT_EQ(desktop::UseDialog(pid, "^Сохранить как$",
                               [&] {
                                 desktop::Type(target);
                                 desktop::Key("Return");
                               }),
            "");
  for (int i = 0; i < 600 && !Exists(target + ".jpg"); ++i) usleep(50 * 1000);
  EXPECT_TRUE(ReadFile(target + ".jpg") == picture) << "no copy at " << target << ".jpg";

  // "Печать", the last item of the menu bar, without a printer.
  desktop::Activate(*viewer);
  desktop::Key("alt");
  desktop::Key("Left");
  desktop::Key("Return");
  Answer(run, {"^Warning$", "Принтеров не обнаружено. Перед началом печати требуется установить принтер!"});

  // The close button of the main window: the movie ends the program.
  std::optional<XWindow> main;
  for (XWindow w : desktop::FindWindows(pid, "^Вельмира$"))
    if (!desktop::IsDialog(w)) main = w;
  ASSERT_TRUE(main);
  desktop::Close(*main);
  EXPECT_EQ(run.Wait(), 0);
}

// The book runs with a picture window open (it stays on top): a second
// start's warning lies in front of every window on the screen, the running
// book's too, with the focus; both programs end normally.
TEST(ProgramSecondStartTest, WarningInFrontOfTheRunningBooksViewer) {
  ProgramRunner first;
  first.realBoxes = true;
  std::filesystem::create_directories(first.programDir() + "/data/picture");
  const auto jpeg = SolidJpeg(640, 480, qRgb(200, 40, 40));
  WriteFile(first.programDir() + "/data/picture/p.vcx", std::string(jpeg.begin(), jpeg.end()));
  swfgen::Movie m;
  m.frame().fscommand("open_file", "p.vcx picture 7");
  m.frame().getVariable("exit").push("true").equals2().not_().ifTrue("wait").fscommand("app_exit", "0").stop().label(
      "wait");
  m.frame().gotoFrame(2).play();
  m.writeFile(first.programDir() + "/start.swf");
  first.Start();
  Answer(first, {"^Warning$", kNoDatabase});
  ASSERT_TRUE(desktop::WaitForWindow(first.pid(), "^Рисунок$"));

  ProgramRunner second;
  second.realBoxes = true;
  second.env["XDG_RUNTIME_DIR"] = first.runtimeDir();  // the running book's lock
  second.Start();
  const auto box = desktop::WaitForDialog(second.pid(), "^Warning$");
  ASSERT_TRUE(box);
  EXPECT_EQ(desktop::WaitInFront(*box, first.pid()), "") << "behind the running book's windows";
  Answer(second, {"^Warning$", "Приложение уже запущено. Одновременный запуск невозможен."});
  EXPECT_EQ(second.Wait(), 0);

  std::optional<XWindow> main;
  for (XWindow w : desktop::FindWindows(first.pid(), "^Вельмира$"))
    if (!desktop::IsDialog(w)) main = w;
  ASSERT_TRUE(main);
  desktop::Close(*main);
  EXPECT_EQ(first.Wait(), 0);
}

} // namespace
