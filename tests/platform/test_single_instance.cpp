// The single-instance guard: an advisory lock that another process cannot
// take while it is held and that the system frees when the holder dies.
#include "platform/SingleInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

using testing_support::Exists;
using testing_support::TempDir;

const char* const kName = "global_qov_8";

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"})
      if (const char* v = std::getenv(var)) saved_.emplace_back(var, v);
    ::setenv("XDG_RUNTIME_DIR", run_.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    for (const auto& [var, v] : saved_) ::setenv(var.c_str(), v.c_str(), 1);
  }
  TempDir run_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SingleInstanceTest, LockFileLiesInTheRuntimeFolderElseInTheTempFolder) {
  EXPECT_EQ(TNamedMutex::LockFilePath(kName), run_.path() + "/global_qov_8.lock");
  ::setenv("XDG_RUNTIME_DIR", (run_.path() + "//").c_str(), 1);
  EXPECT_EQ(TNamedMutex::LockFilePath(kName), run_.path() + "/global_qov_8.lock");
  TempDir tmp;
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  EXPECT_EQ(TNamedMutex::LockFilePath(kName), tmp.path() + "/global_qov_8.lock");
  ::setenv("XDG_RUNTIME_DIR", "", 1);  // empty counts as unset
  EXPECT_EQ(TNamedMutex::LockFilePath(kName), tmp.path() + "/global_qov_8.lock");
}

TEST_F(SingleInstanceTest, OneHolderAtATime) {
  TNamedMutex first, second;
  EXPECT_FALSE(first.Held());
  ASSERT_TRUE(first.Create(kName));
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(Exists(TNamedMutex::LockFilePath(kName)));
  EXPECT_FALSE(second.Create(kName));  // even inside one process
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(second.Create("another_guard"));  // names are separate guards

  ASSERT_TRUE(first.Create(kName));  // taking it again while holding it
  first.Close();
  EXPECT_FALSE(first.Held());
  first.Close();  // twice is harmless
  EXPECT_TRUE(second.Create(kName));
  {
    TNamedMutex scoped;
    EXPECT_FALSE(scoped.Create(kName));
  }
  second.Close();
  {
    TNamedMutex scoped;
    EXPECT_TRUE(scoped.Create(kName));
  }  // the destructor releases it
  EXPECT_TRUE(first.Create(kName));
}

TEST_F(SingleInstanceTest, AFolderThatCannotHoldTheLockFileRefuses) {
  ::setenv("XDG_RUNTIME_DIR", run_.file("missing").c_str(), 1);
  TNamedMutex m;
  EXPECT_FALSE(m.Create(kName));
  EXPECT_FALSE(m.Held());
}

// A second process holds the guard; killed outright, it leaves nothing behind
// that would block the next start.
TEST_F(SingleInstanceTest, AKilledHolderReleasesTheGuard) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    TNamedMutex held;
    const char ok = held.Create(kName) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, 'y');

  TNamedMutex mine;
  EXPECT_FALSE(mine.Create(kName));
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(mine.Create(kName));
}

} // namespace
