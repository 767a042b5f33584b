// The single-instance guard: an advisory lock that another process of the
// same user cannot take while it is held, that the system frees when the
// holder dies, and that other users never share.
#include "platform/SingleInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using testing_support::Exists;
using testing_support::TempDir;

const char* const kName = "global_qov_8";

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME", "XDG_CACHE_HOME"})
      if (const char* v = std::getenv(var)) saved_.emplace_back(var, v);
    ::setenv("XDG_RUNTIME_DIR", run_.path().c_str(), 1);
  }
  void TearDown() override {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME", "XDG_CACHE_HOME"}) ::unsetenv(var);
    for (const auto& [var, v] : saved_) ::setenv(var.c_str(), v.c_str(), 1);
  }
  TempDir run_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The private folder in a cache folder.
std::string PrivateFolder(const std::string& cache) { return cache + "/velmira"; }

TEST_F(SingleInstanceTest, LockFileLiesInTheUsersRuntimeFolderElseInAPrivateFolderOfHisCache) {
  EXPECT_EQ(TNamedMutex::LockFilePath(kName), run_.path() + "/global_qov_8.lock");
  ::setenv("XDG_RUNTIME_DIR", (run_.path() + "//").c_str(), 1);
  EXPECT_EQ(TNamedMutex::LockFilePath(kName), run_.path() + "/global_qov_8.lock");
  TempDir tmp, home;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);  // never the temp folder
  ::setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
  ::mkdir(home.file("cache").c_str(), 0700);
  const std::string fallback = PrivateFolder(home.file("cache")) + "/global_qov_8.lock";
  struct Case {
    const char* name;
    std::optional<std::string> runtime;  // nullopt: unset
  };
  for (const Case& c : {Case{"unset", std::nullopt}, Case{"empty", ""}, Case{"missing", run_.file("missing")},
                        Case{"a file", run_.file("file")}, Case{"a link to a folder", run_.file("link")}}) {
    testing_support::WriteFile(run_.file("file"), "");
    ::symlink(run_.path().c_str(), run_.file("link").c_str());
    if (c.runtime) ::setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TNamedMutex::LockFilePath(kName), fallback) << c.name;
  }
  // Without a cache folder of his own: ".cache" in the home.
  ::unsetenv("XDG_RUNTIME_DIR");
  for (const char* cache : {"", "relative/cache", "/nonexistent/cache"}) {
    ::setenv("XDG_CACHE_HOME", cache, 1);
    ::setenv("HOME", (home.path() + "/").c_str(), 1);
    EXPECT_EQ(TNamedMutex::LockFilePath(kName), home.path() + "/.cache/velmira/global_qov_8.lock") << cache;
  }
}

TEST_F(SingleInstanceTest, OneHolderAtATime) {
  TNamedMutex first, second;
  EXPECT_FALSE(first.Held());
  ASSERT_EQ(first.Create(kName), TMutexResult::Created);
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(Exists(TNamedMutex::LockFilePath(kName)));
  EXPECT_EQ(second.Create(kName), TMutexResult::AlreadyExists);  // even inside one process
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(second.Create("another_guard"), TMutexResult::Created);  // names are separate guards

  ASSERT_EQ(first.Create(kName), TMutexResult::Created);  // taking it again while holding it
  first.Close();
  EXPECT_FALSE(first.Held());
  first.Close();  // twice is harmless
  EXPECT_EQ(second.Create(kName), TMutexResult::Created);
  {
    TNamedMutex scoped;
    EXPECT_EQ(scoped.Create(kName), TMutexResult::AlreadyExists);
  }
  second.Close();
  {
    TNamedMutex scoped;
    EXPECT_EQ(scoped.Create(kName), TMutexResult::Created);
  }  // the destructor releases it
  EXPECT_EQ(first.Create(kName), TMutexResult::Created);
}

// Without a runtime folder the private folder is made (0700) on the
// first start and serves every later one.
TEST_F(SingleInstanceTest, ThePrivateFolderIsMadeForTheUserAlone) {
  TempDir home;
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("XDG_CACHE_HOME");
  ::setenv("HOME", home.path().c_str(), 1);  // a new account: no ".cache" yet
  const std::string cache = home.file(".cache");
  TNamedMutex m;
  ASSERT_EQ(m.Create(kName), TMutexResult::Created) << m.Problem();
  struct stat st {};
  ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(PrivateFolder(cache).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  m.Close();
  ::chmod(PrivateFolder(cache).c_str(), 0777);  // opened up by someone: closed again
  ASSERT_EQ(m.Create(kName), TMutexResult::Created) << m.Problem();
  ASSERT_EQ(::lstat(PrivateFolder(cache).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A lock that cannot be taken for another reason than a running instance is
// reported as what it is, with the path and the reason.
TEST_F(SingleInstanceTest, AGuardThatCannotBeMadeIsAFailureNotARunningInstance) {
  TempDir tmp;
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("XDG_CACHE_HOME", tmp.path().c_str(), 1);
  const std::string folder = PrivateFolder(tmp.path());
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"a file in the folder's place", [&] { testing_support::WriteFile(folder, ""); }},
      {"a link in the folder's place", [&] { ::symlink(run_.path().c_str(), folder.c_str()); }},
      {"a folder in the lock file's place",
       [&] {
         ::mkdir(folder.c_str(), 0700);
         ::mkdir((folder + "/global_qov_8.lock").c_str(), 0700);
       }},
      {"a link in the lock file's place",
       [&] {
         ::mkdir(folder.c_str(), 0700);
         ::symlink(run_.file("elsewhere.lock").c_str(), (folder + "/global_qov_8.lock").c_str());
       }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    c.prepare();
    TNamedMutex m;
    EXPECT_EQ(m.Create(kName), TMutexResult::Failed) << c.name;
    EXPECT_FALSE(m.Held()) << c.name;
    EXPECT_NE(m.Problem().find(folder), std::string::npos) << c.name << ": " << m.Problem();
    EXPECT_FALSE(Exists(run_.file("elsewhere.lock"))) << c.name;
  }
}

// ---- Several users ---------------------------------------------------------
//
// Each user runs in a child process of his own id, with a home of his own;
// without a runtime folder all of them share one temp folder, as on a machine
// where nobody set XDG_RUNTIME_DIR.

using testing_support::kUserA;
using testing_support::kUserB;
using testing_support::RunAsUser;

// The homes of the users below this folder ("home-" + uid), when set; each
// child takes its own as HOME.
std::string gHomes;

std::string HomeOf(unsigned uid) { return gHomes + "/home-" + std::to_string(uid); }

// Makes the users' homes below dir, each his own.
void MakeHomes(const std::string& dir) {
  gHomes = dir;
  for (unsigned uid : {0u, kUserA, kUserB}) {
    ::mkdir(HomeOf(uid).c_str(), 0755);
    ::chown(HomeOf(uid).c_str(), uid, uid);
  }
}

void UseOwnHome(unsigned uid) {
  if (!gHomes.empty()) ::setenv("HOME", HomeOf(uid).c_str(), 1);
}

// A child that holds the guard as a user until it is killed.
class Holder {
public:
  explicit Holder(unsigned uid) {
    if (::pipe(ready_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready_[0]);
      char ok = 'n';
      if (::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0) {
        UseOwnHome(uid);
        static TNamedMutex held;
        ok = held.Create(kName) == TMutexResult::Created ? 'y' : 'n';
      }
      if (::write(ready_[1], &ok, 1) != 1) ::_exit(2);
      for (;;) ::pause();
    }
    ::close(ready_[1]);
    char ok = 0;
    took_ = ::read(ready_[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready_[0]);
  }
  ~Holder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool took() const { return took_; }

private:
  int ready_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool took_ = false;
};

int CreateAs(unsigned uid) {
  return RunAsUser(uid, [uid] {
    UseOwnHome(uid);
    TNamedMutex m;
    return static_cast<int>(m.Create(kName));
  });
}

TEST_F(SingleInstanceTest, EachUserHasAGuardOfHisOwn) {
  VELMIRA_REQUIRE_USER_SWITCH();
  TempDir tmp, homes;
  testing_support::OpenToAll(tmp.path(), true);  // a shared temp folder, as /tmp is
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("XDG_CACHE_HOME");
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  testing_support::OpenToAll(homes.path());
  MakeHomes(homes.path());
  UseOwnHome(0);

  Holder a(kUserA);
  ASSERT_TRUE(a.took());
  // A second start of the same user finds the instance; another user starts.
  EXPECT_EQ(CreateAs(kUserA), static_cast<int>(TMutexResult::AlreadyExists));
  EXPECT_EQ(CreateAs(kUserB), static_cast<int>(TMutexResult::Created));
  {
    Holder b(kUserB);
    EXPECT_TRUE(b.took());
    EXPECT_EQ(CreateAs(kUserB), static_cast<int>(TMutexResult::AlreadyExists));
  }
  // The user who ran first leaves nothing that blocks another user later.
  EXPECT_EQ(CreateAs(kUserB), static_cast<int>(TMutexResult::Created));
  // Nor root: its folder is its own as well.
  TNamedMutex mine;
  EXPECT_EQ(mine.Create(kName), TMutexResult::Created) << mine.Problem();
  gHomes.clear();
}

TEST_F(SingleInstanceTest, AnotherUsersFoldersAreNeverUsed) {
  VELMIRA_REQUIRE_USER_SWITCH();
  TempDir tmp, homes;
  testing_support::OpenToAll(tmp.path(), true);
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  ::unsetenv("XDG_CACHE_HOME");
  testing_support::OpenToAll(homes.path());
  MakeHomes(homes.path());
  UseOwnHome(0);
  // su keeps the runtime folder of the user who called it: that folder is
  // not the new user's, and the new user's own private folder serves.
  ::setenv("XDG_RUNTIME_DIR", run_.path().c_str(), 1);
  Holder root(0);
  ASSERT_TRUE(root.took());
  EXPECT_EQ(CreateAs(kUserA), static_cast<int>(TMutexResult::Created));
  EXPECT_TRUE(Exists(HomeOf(kUserA) + "/.cache/velmira/global_qov_8.lock"));

  // A folder that another user made in the temp folder under the name that
  // once served this user stands in nobody's way.
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string planted = tmp.path() + "/velmira-" + std::to_string(kUserB);
  ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
  ASSERT_EQ(::chown(planted.c_str(), kUserA, kUserA), 0);
  EXPECT_EQ(CreateAs(kUserB), static_cast<int>(TMutexResult::Created));
  EXPECT_FALSE(Exists(planted + "/global_qov_8.lock"));

  // A home that su kept from another user is not this user's: nothing is
  // made in it (the account has no home of its own here: a failure).
  const std::string rootsHome = HomeOf(0);
  EXPECT_EQ(RunAsUser(kUserB,
                      [&] {
                        ::setenv("HOME", rootsHome.c_str(), 1);
                        TNamedMutex m;
                        return static_cast<int>(m.Create(kName));
                      }),
            static_cast<int>(TMutexResult::Failed));
  EXPECT_FALSE(Exists(rootsHome + "/.cache/velmira"));

  // A home of the user's own in which he may not write: a failure as well.
  ::chmod(HomeOf(kUserA).c_str(), 0500);
  std::filesystem::remove_all(HomeOf(kUserA) + "/.cache");
  EXPECT_EQ(CreateAs(kUserA), static_cast<int>(TMutexResult::Failed));
  // An unwritable runtime folder of the user's own.
  TempDir closed;
  ::chown(closed.path().c_str(), kUserA, kUserA);
  ::chmod(closed.path().c_str(), 0500);
  ::setenv("XDG_RUNTIME_DIR", closed.path().c_str(), 1);
  EXPECT_EQ(CreateAs(kUserA), static_cast<int>(TMutexResult::Failed));
  gHomes.clear();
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
    const char ok = held.Create(kName) == TMutexResult::Created ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, 'y');

  TNamedMutex mine;
  EXPECT_EQ(mine.Create(kName), TMutexResult::AlreadyExists);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(mine.Create(kName), TMutexResult::Created);
}

} // namespace
