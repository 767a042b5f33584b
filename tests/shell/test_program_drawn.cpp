// The real program on Ruffle as a user meets it: the menu movie drawn in the
// main window, a real click on its button reaching the shell as a command,
// the close button reaching the movie as "exit=true".
#include "DesktopUser.h"
#include "ProgramRunner.h"

#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const LoggedBox kNoDatabase{
    "warning",
    "База данных повреждена или недоступна. Вы можете использовать программу в режиме, исключающем авторизацию "
    "пользователя и сохранение результатов работы. Переустановка программы может решить эту проблему."};

constexpr unsigned kGreen = 0x10B040;

// A menu movie: a green button filling its stage, white around it; a click
// tells the shell "clicked" and ends the program; "exit=true" tells it
// "leaving" and ends it.
swfgen::Movie Menu() {
  swfgen::Movie m;
  m.stage(400, 300).background(0xFFFFFF);
  const auto green = m.shape({{50, 50, 300, 200, kGreen}});
  swfgen::Button b;
  b.state(green);
  b.on(swfgen::kRelease).fscommand("debug", "clicked").fscommand("app_exit", "0");
  m.place(m.button(b), 1);
  m.frame();
  m.waitUntilTrue("exit", [](swfgen::Script& s) { s.fscommand("debug", "leaving").fscommand("app_exit", "0"); });
  return m;
}

TEST(ProgramDrawnTest, TheMenuMovieIsDrawnAndARealClickReachesTheShell) {
  ProgramRunner run;
  Menu().writeFile(run.programDir() + "/start.swf", swfgen::Compression::Zlib);
  run.Start();
  const auto [w, h] = desktop::ScreenSize();
  ASSERT_TRUE(desktop::WaitForScreen(w / 2, h / 2, kGreen)) << "the movie's button is not on the screen";
  desktop::Click(w / 2, h / 2);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", "clicked"}}));
}

TEST(ProgramDrawnTest, TheCloseButtonTellsTheMovieWhichEndsTheProgram) {
  ProgramRunner run;
  Menu().writeFile(run.programDir() + "/start.swf");
  run.Start();
  const auto [w, h] = desktop::ScreenSize();
  ASSERT_TRUE(desktop::WaitForScreen(w / 2, h / 2, kGreen));
  const auto main = desktop::WaitForWindow(run.pid(), "^Вельмира$");
  ASSERT_TRUE(main);
  desktop::Run("wmctrl -i -c " + std::to_string(*main));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", "leaving"}}));
}

} // namespace
