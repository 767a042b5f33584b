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

// Starts the run, waits until its menu is drawn and closes the main window
// by its close button; the program must end well.
void CloseOnceDrawn(ProgramRunner& run) {
  run.Start();
  const auto [w, h] = desktop::ScreenSize();
  ASSERT_TRUE(desktop::WaitForScreen(w / 2, h / 2, kGreen));
  const auto main = desktop::WaitForWindow(run.pid(), "^Вельмира$");
  ASSERT_TRUE(main);
  desktop::Run("wmctrl -i -c " + std::to_string(*main));
  EXPECT_EQ(run.Wait(), 0);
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
  CloseOnceDrawn(run);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", "leaving"}}));
}

// A user who starts the book from a terminal sees nothing there: the web
// engine's start-up dump and Chromium's complaints about a display without a
// GPU stay off the console unless the engine log is asked for.
TEST(ProgramDrawnTest, TheConsoleStaysQuietUnlessTheEngineLogIsAskedFor) {
  // As a user (root's runs add the engine's note that its sandbox is off).
  VELMIRA_REQUIRE_USER_SWITCH();
  struct Case {
    const char* name;
    bool engineLog;
  };
  for (const Case& c : {Case{"a plain start", false}, Case{"the engine log asked for", true}}) {
    SCOPED_TRACE(c.name);
    ProgramRunner run;
    Menu().writeFile(run.programDir() + "/start.swf");
    run.user = kUserA;
    run.captureOutput = true;
    if (c.engineLog)
      run.env["VELMIRA_ENGINE_LOG"] = "1";
    else
      run.unset.push_back("VELMIRA_ENGINE_LOG");
    CloseOnceDrawn(run);
    const std::string console = run.Output();
    if (c.engineLog) {
      EXPECT_NE(console.find("qt.webenginecontext"), std::string::npos) << console;
    } else {
      EXPECT_EQ(console, "");
    }
  }
}

} // namespace
