// The real program on generated menu movies: a good start, the movie's
// commands served from its frame scripts, the single instance while it runs,
// and the content disc.
#include "ProgramRunner.h"

#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace testing_support;

namespace {


// A movie that never ends by itself: it loops over its two frames.
swfgen::Movie Idle() {
  swfgen::Movie m;
  m.frame().trace("idle");
  m.frame().gotoFrame(1).play();
  return m;
}

TEST(ProgramRunTest, FrameOneDebugShowsItsPlainBoxAfterTheSplash) {
  ProgramRunner run;
  swfgen::Movie m;
  m.frame().fscommand("debug", "x").fscommand("app_exit", "0");
  m.writeFile(run.programDir() + "/start.swf", swfgen::Compression::Zlib);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run.Run(), 0);
  // The splash window stays at least its two seconds before the movie runs.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase, {"message", "x"}}));
}

TEST(ProgramRunTest, AMovieWaitingForItsLogInEndsTheProgramWithFourFields) {
  ProgramRunner run;
  swfgen::Movie m;
  m.frame().fscommand("askLogin", "");
  // Frames 2 and 3 loop until the answer has arrived.
  m.frame()
      .getVariable("askedLogin")
      .pushUndefined()
      .equals2()
      .ifTrue("wait")
      .fscommand("app_exit", "Petrov;Ivan;a;secret")
      .stop()
      .label("wait");
  m.frame().gotoFrame(2).play();
  // Nothing remembered answers "askedLogin = nil", which sets no variable
  // askedLogin; a first run remembers a log-in, so that the second finds one.
  {
    swfgen::Movie first;
    first.frame().fscommand("app_exit", "A;B;c;d");
    first.writeFile(run.programDir() + "/start.swf");
    ASSERT_EQ(run.Run(), 0);
  }
  m.writeFile(run.programDir() + "/start.swf");
  ASSERT_EQ(run.Run(), 0);
  const std::string ini = ReadFile(run.iniPath());
  const auto key = TestSettings().textEncodingKey;
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"LastSurname", "Petrov"}, {"LastName", "Ivan"}, {"LastClass", "a"}, {"LastPassword", "secret"}}) {
    std::string hex;
    for (std::size_t i = 1; i <= v.size(); ++i) {
      char b[3];
      std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(v[i - 1] ^ key[i % key.size()]));
      hex += b;
    }
    EXPECT_NE(ini.find(k + "=" + hex), std::string::npos) << k << " in\n" << ini;
  }
  EXPECT_NE(ini.find("FWid="), std::string::npos);
  EXPECT_NE(ini.find("FHei="), std::string::npos);
}

TEST(ProgramRunTest, ASecondStartWhileTheFirstRunsOnlyWarns) {
  ProgramRunner first;
  Idle().writeFile(first.programDir() + "/start.swf");
  first.Start();
  ASSERT_TRUE(first.WaitForBoxes(1));  // past the database check: it holds the guard

  ProgramRunner second;
  Idle().writeFile(second.programDir() + "/start.swf");
  second.env["XDG_RUNTIME_DIR"] = first.runtimeDir();
  EXPECT_EQ(second.Run(), 0);
  EXPECT_EQ(second.Boxes(),
            (std::vector<LoggedBox>{{"warning", "Приложение уже запущено. Одновременный запуск невозможен."}}));
  EXPECT_TRUE(first.Running());
  first.Kill();

  // The guard of a killed instance does not block the next start.
  ProgramRunner third;
  swfgen::Movie quit;
  quit.frame().fscommand("app_exit", "0");
  quit.writeFile(third.programDir() + "/start.swf");
  third.env["XDG_RUNTIME_DIR"] = first.runtimeDir();
  EXPECT_EQ(third.Run(), 0);
  EXPECT_EQ(third.Boxes(), std::vector<LoggedBox>{kNoDatabase});
}

TEST(ProgramRunTest, InDiscModeTheMovieComesFromTheDiscAndTheProgramFolderStays) {
  ProgramRunner run;
  WriteSettingsFile(run.configDir(), "DVD");
  const std::string disc = run.path("disc");
  std::filesystem::create_directories(disc);
  swfgen::Movie m;
  m.frame().fscommand("save_test_to_html", "where.html|from the disc").fscommand("app_exit", "0");
  m.writeFile(disc + "/start.swf");
  std::ofstream(run.path("mounts")) << "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " << disc << " iso9660 ro 0 0\n";
  run.env["VELMIRA_MOUNTS"] = run.path("mounts");

  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase,
                                                 {"message", "Результаты теста были успешно сохранены в Вашу личную папку."}}));
  // The report went to the program folder (the working directory), not the disc.
  EXPECT_EQ(ReadFile(run.programDir() + "/folders/where.html"), "from the disc\r\n");
}

} // namespace
