// The real program, started in a temporary program folder: refusals at
// start (second instance, missing or broken menu movie, broken settings).
#include "ProgramRunner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace testing_support;

namespace {

const LoggedBox kMovieMissing{"error", "Базовый файл start.swf не найден или поврежден!"};

struct BrokenMovie {
  const char* name;
  std::string bytes;  // start.swf's content; "<none>": no file
};

void PrintTo(const BrokenMovie& c, std::ostream* os) { *os << c.name; }

class BrokenMovieTest : public ::testing::TestWithParam<BrokenMovie> {};

TEST_P(BrokenMovieTest, RefusesToStart) {
  ProgramRunner run;
  if (GetParam().bytes != "<none>") WriteFile(run.programDir() + "/start.swf", GetParam().bytes);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), std::vector<LoggedBox>{kMovieMissing});
  EXPECT_FALSE(Exists(run.iniPath()));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenMovieTest,
                         ::testing::Values(BrokenMovie{"Missing", "<none>"}, BrokenMovie{"Empty", ""},
                                           BrokenMovie{"NotAMovie", "<html>not a movie</html>"},
                                           BrokenMovie{"TruncatedHeader", std::string("FWS\x08\x30\x00", 6)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramTest, ASecondInstanceOnlyWarnsAndEnds) {
  ProgramRunner run;
  // Another instance holds the guard.
  const std::string lock = run.runtimeDir() + "/global_qov_8.lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{{"warning", "Приложение уже запущено. Одновременный запуск невозможен."}}));
  ::close(fd);
}

TEST(ProgramTest, BrokenSettingsAreReportedBeforeAnythingElse) {
  ProgramRunner run;
  std::ofstream(run.configDir() + "/Tessaviron/velmira_7_lantix.conf")
      << "[General]\nDatabasePassword=x\nTextEncodingKey=short\nDefaultMediaKey=7\n";
  EXPECT_NE(run.Run(), 0);
  const auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, "error");
  EXPECT_NE(boxes[0].text.find("TextEncodingKey"), std::string::npos);
}

} // namespace

// The variables that the test build of the program reads for its seams
// (tests/support/ProgramSeams.h) change nothing in the shipped program: it
// holds none of their names.
TEST(ProgramTest, TheShippedProgramReadsNoTestSwitch) {
  const std::string program = ReadFile(VELMIRA_SHIPPED_EXECUTABLE);
  ASSERT_GT(program.size(), 1000000u);
  for (const char* name : {"VELMIRA_DIALOG_LOG", "VELMIRA_MOUNTS", "VELMIRA_SYSFS"})
    EXPECT_EQ(program.find(name), std::string::npos) << name;
  EXPECT_NE(ReadFile(VELMIRA_EXECUTABLE_FOR_TESTS).find("VELMIRA_MOUNTS"), std::string::npos);
}
