// The real program on Ruffle as a user meets it: the menu movie drawn in the
// main window, a real click on its button reaching the shell as a command,
// the close button reaching the movie as "exit=true".
#include "DesktopUser.h"
#include "ProgramRunner.h"

#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace testing_support;

namespace {

const LoggedBox kNoDatabase{
    "warning",
    "База данных повреждена или недоступна. Вы можете использовать программу в режиме, исключающем авторизацию "
    "пользователя и сохранение результатов работы. Переустановка программы может решить эту проблему."};

constexpr unsigned kGreen = 0x10B040;

// The screen's colour at a point (0xRRGGBB), or nothing when it cannot be read.
std::optional<unsigned> ScreenPixel(int x, int y) {
  const std::string out = desktop::Run("import -window root -crop 1x1+" + std::to_string(x) + "+" +
                                       std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
  // "# ImageMagick pixel enumeration: ...", then "0,0: (r,g,b)  #RRGGBB  srgb(...)".
  const auto line = out.find('\n');
  const auto hash = line == std::string::npos ? line : out.find('#', line);
  if (hash == std::string::npos || out.size() < hash + 7) return std::nullopt;
  const std::string hex = out.substr(hash + 1, 6);
  if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return std::nullopt;
  return static_cast<unsigned>(std::stoul(hex, nullptr, 16));
}

bool WaitForScreen(int x, int y, unsigned rgb) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (ScreenPixel(x, y) == rgb) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The screen's size.
std::pair<int, int> ScreenSize() {
  int w = 0, h = 0;
  std::sscanf(desktop::Run("xdotool getdisplaygeometry").c_str(), "%d %d", &w, &h);
  return {w, h};
}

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
  m.frame()
      .getVariable("exit")
      .push("true")
      .equals2()
      .not_()
      .ifTrue("wait")
      .fscommand("debug", "leaving")
      .fscommand("app_exit", "0")
      .stop()
      .label("wait");
  m.frame().gotoFrame(2).play();
  return m;
}

TEST(ProgramDrawnTest, TheMenuMovieIsDrawnAndARealClickReachesTheShell) {
  ProgramRunner run;
  Menu().writeFile(run.programDir() + "/start.swf", swfgen::Compression::Zlib);
  run.Start();
  const auto [w, h] = ScreenSize();
  ASSERT_TRUE(WaitForScreen(w / 2, h / 2, kGreen)) << "the movie's button is not on the screen";
  desktop::Run("xdotool mousemove " + std::to_string(w / 2) + " " + std::to_string(h / 2) + " click 1");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", "clicked"}}));
}

TEST(ProgramDrawnTest, TheCloseButtonTellsTheMovieWhichEndsTheProgram) {
  ProgramRunner run;
  Menu().writeFile(run.programDir() + "/start.swf");
  run.Start();
  const auto [w, h] = ScreenSize();
  ASSERT_TRUE(WaitForScreen(w / 2, h / 2, kGreen));
  const auto main = desktop::WaitForWindow(run.pid(), "^Вельмира$");
  ASSERT_TRUE(main);
  desktop::Run("wmctrl -i -c " + std::to_string(*main));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", "leaving"}}));
}

} // namespace
