// The whole-file replacement as the disk sees it: the new content is synced
// before it takes the file's name, and the folder is synced after, so that a
// power cut leaves either the old file or the whole new one. The calls of
// the file layer go through the recorder below, which notes each sync and
// rename (with the paths its descriptors stand for) and then does it.
#include "platform/Files.h"

#include "TestSupport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gMutex;
bool gRecording = false;
std::vector<std::string> gCalls;

std::string PathOf(int fd) {
  if (fd == AT_FDCWD) return ".";
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n < 0 ? "?" : std::string(target, static_cast<std::size_t>(n));
}

std::string PathAt(int dirFd, const char* path) {
  if (!path) return "?";
  return path[0] == '/' ? std::string(path) : PathOf(dirFd) + "/" + path;
}

void Note(const std::string& call) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gRecording) gCalls.push_back(call);
}

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Every call the file layer may use to sync a file or to rename one.
extern "C" int fsync(int fd) {
  Note("sync " + PathOf(fd));
  static const auto real = Real<int (*)(int)>("fsync");
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  Note("sync " + PathOf(fd));
  static const auto real = Real<int (*)(int)>("fdatasync");
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  Note("rename " + PathAt(AT_FDCWD, from) + " -> " + PathAt(AT_FDCWD, to));
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
  Note("rename " + PathAt(fromDir, from) + " -> " + PathAt(toDir, to));
  static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  return real(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  Note("rename " + PathAt(fromDir, from) + " -> " + PathAt(toDir, to));
  static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return real(fromDir, from, toDir, to, flags);
}

// The calls made while it lives.
class Recorder {
public:
  Recorder() {
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.clear();
    gRecording = true;
  }
  ~Recorder() { Stop(); }
  std::vector<std::string> Stop() {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecording = false;
    return gCalls;
  }
};

struct Replacement {
  const char* name;
  bool exists;   // the target is there before
  bool below;    // through ReplaceFileBelow (else ReplaceFile)
};

TEST(AtomicWrite, TheNewContentIsSyncedThenRenamedThenTheFolderSynced) {
  const Replacement cases[] = {
      {"a file replaced", true, false},
      {"a new file", false, false},
      {"a file replaced below a root", true, true},
      {"a new file below a root", false, true},
  };
  for (const Replacement& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir tmp;
    std::filesystem::create_directory(tmp.file("sub"));
    // As the descriptors name it (the temp folder may lie behind a link).
    const std::string folder = std::filesystem::canonical(tmp.file("sub")).string();
    const std::string target = folder + "/target.txt";
    if (c.exists) testing_support::WriteFile(target, "old content");

    Recorder recorder;
    const bool ok = c.below ? fs1251::ReplaceFileBelow(tmp.ansi(), "sub\\target.txt", "new content", 11)
                            : fs1251::ReplaceFile(tmp.ansi() + "sub\\target.txt", "new content", 11);
    const std::vector<std::string> calls = recorder.Stop();
    ASSERT_TRUE(ok);
    EXPECT_EQ(testing_support::ReadFile(target), "new content");

    // sync <temporary file>; rename <temporary file> -> target; sync <folder>
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    const std::string prefix = "rename " + folder + "/";
    ASSERT_EQ(calls[1].rfind(prefix, 0), 0u) << calls[1];
    const std::string temporary = calls[1].substr(7, calls[1].find(" -> ") - 7);
    EXPECT_NE(temporary, target);
    EXPECT_EQ(calls[0], "sync " + temporary) << "the new content is not synced before the rename";
    EXPECT_EQ(calls[1], "rename " + temporary + " -> " + target);
    EXPECT_EQ(calls[2], "sync " + folder) << "the folder is not synced after the rename";
  }
}

} // namespace
