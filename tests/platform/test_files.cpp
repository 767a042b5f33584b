// The file-system layer: program paths with "\" mapped to POSIX paths with
// UTF-8 names.
#include "platform/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <ostream>

namespace {

using namespace std::string_literals;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    std::filesystem::create_directory(tmp_.file("Папка"));
    WriteFile(tmp_.file("Папка/файл.txt"), "abc");
    WriteFile(tmp_.file("plain.bin"), "");
  }
  void TearDown() override { std::filesystem::current_path(cwd_); }

  // The 8-bit program path of a name below the temp folder, built with "\".
  AnsiString P(const std::string& utf8Rel) const { return tmp_.ansi() + text::Utf8ToAnsi(utf8Rel); }

  TempDir tmp_;
  std::filesystem::path cwd_;
};

TEST(FilesPathTest, ToPosixMapsSeparatorsAndNames) {
  EXPECT_EQ(fs1251::ToPosix("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(fs1251::ToPosix("\\\\x"), "//x");
  EXPECT_EQ(fs1251::ToPosix("folders\\8а\\Петров Иван"_cp), "folders/8а/Петров Иван");
  EXPECT_EQ(fs1251::ToPosix(""), "");
  EXPECT_EQ(fs1251::ToPosix(std::string("a\0b", 3)), "");
  EXPECT_EQ(fs1251::FromPosix("/home/ученик"), "/home/ученик"_cp);
}

// Exists, folder and file tests on each kind of path.
TEST_F(FilesTest, ExistenceTests) {
  struct Case {
    std::string rel;
    bool file, dir;
  };
  const Case cases[] = {
      {"Папка\\файл.txt", true, false}, {"Папка/файл.txt", true, false}, {"plain.bin", true, false},
      {"Папка", false, true},           {"Папка\\", false, true},        {"missing", false, false},
      {"Папка\\missing.txt", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(fs1251::FileExists(P(c.rel)), c.file);
    EXPECT_EQ(fs1251::DirectoryExists(P(c.rel)), c.dir);
    EXPECT_EQ(fs1251::PathExists(P(c.rel)), c.file || c.dir);
  }
  EXPECT_FALSE(fs1251::FileExists(""));
  EXPECT_FALSE(fs1251::DirectoryExists(""));
  EXPECT_FALSE(fs1251::PathExists(""));
}

// A path can never reach past a zero byte to a shorter path: the name with
// the zero in it names nothing.
TEST_F(FilesTest, AZeroByteInAPathNamesNothing) {
  const AnsiString withZero = P("plain.bin") + "\0junk"s;
  EXPECT_FALSE(fs1251::FileExists(withZero));
  EXPECT_FALSE(fs1251::PathExists(P("Папка") + "\0"s));
  EXPECT_FALSE(fs1251::DeleteFile(withZero));
  EXPECT_FALSE(fs1251::ReadAll(withZero));
  EXPECT_FALSE(fs1251::WriteAll(withZero, "x", 1));
  EXPECT_FALSE(fs1251::CreateDir(P("new") + "\0"s));
  EXPECT_TRUE(Exists(tmp_.file("plain.bin")));
  EXPECT_EQ(ReadFile(tmp_.file("plain.bin")), "");
  EXPECT_FALSE(Exists(tmp_.file("new")));
  // "x\..\0\.." resolves inside the folder only while the zero is taken as
  // part of a name; the system would stop at it and land outside.
  EXPECT_FALSE(fs1251::IsInside(P("Папка\\..") + "\0\\..\\Папка\\x"s, P("Папка")));
}

TEST_F(FilesTest, CreateAndRemove) {
  EXPECT_TRUE(fs1251::CreateDir(P("Новая")));
  EXPECT_TRUE(std::filesystem::is_directory(tmp_.file("Новая")));  // the name is UTF-8 on disk
  EXPECT_FALSE(fs1251::CreateDir(P("Новая")));                     // exists
  EXPECT_FALSE(fs1251::CreateDir(P("нет\\глубже")));               // parent missing
  EXPECT_TRUE(fs1251::CreateDir(P("Новая\\Вложенная\\")));         // a trailing separator is fine

  EXPECT_FALSE(fs1251::RemoveDir(P("Новая")));  // not empty
  EXPECT_TRUE(fs1251::RemoveDir(P("Новая\\Вложенная")));
  EXPECT_TRUE(fs1251::RemoveDir(P("Новая")));
  EXPECT_FALSE(fs1251::RemoveDir(P("Новая")));

  EXPECT_FALSE(fs1251::DeleteFile(P("Папка")));  // a folder is no file
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs1251::DirectoryExists(P("Папка")));
  EXPECT_FALSE(fs1251::DeleteFile(P("missing")));
  EXPECT_TRUE(fs1251::DeleteFile(P("Папка\\файл.txt")));
  EXPECT_FALSE(Exists(tmp_.file("Папка/файл.txt")));
}

TEST_F(FilesTest, DeletingALinkLeavesItsTarget) {
  std::filesystem::create_symlink(tmp_.file("Папка"), tmp_.file("link"));
  EXPECT_TRUE(fs1251::IsLink(P("link")));
  EXPECT_TRUE(fs1251::DirectoryExists(P("link")));  // the other tests follow it
  EXPECT_FALSE(fs1251::IsLink(P("Папка")));
  EXPECT_FALSE(fs1251::IsLink(P("plain.bin")));
  EXPECT_FALSE(fs1251::IsLink(P("missing")));
  EXPECT_TRUE(fs1251::DeleteFile(P("link")));
  EXPECT_FALSE(Exists(tmp_.file("link")));
  EXPECT_TRUE(Exists(tmp_.file("Папка/файл.txt")));
}

TEST_F(FilesTest, Attributes) {
  WriteFile(tmp_.file(".скрытый"), "x");
  ::chmod(tmp_.file("plain.bin").c_str(), 0444);
  struct Case {
    std::string rel;
    bool directory, readOnly, hidden;
  };
  const Case cases[] = {
      {"Папка", true, false, false},     {"Папка\\", true, false, false}, {"Папка\\файл.txt", false, false, false},
      {"plain.bin", false, true, false}, {".скрытый", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    const auto a = fs1251::GetAttributes(P(c.rel));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->directory, c.directory);
    EXPECT_EQ(a->readOnly, c.readOnly);
    EXPECT_EQ(a->hidden, c.hidden);
  }
  EXPECT_FALSE(fs1251::GetAttributes(P("missing")));

  EXPECT_TRUE(fs1251::SetReadOnly(P("plain.bin"), false));
  EXPECT_FALSE(fs1251::GetAttributes(P("plain.bin"))->readOnly);
  EXPECT_TRUE(fs1251::SetReadOnly(P("Папка\\файл.txt"), true));
  EXPECT_TRUE(fs1251::GetAttributes(P("Папка\\файл.txt"))->readOnly);
  struct stat st;
  ASSERT_EQ(::stat(tmp_.file("Папка/файл.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // nobody may write it
  EXPECT_FALSE(fs1251::SetReadOnly(P("missing"), true));
}

TEST_F(FilesTest, ListDirGivesEveryEntryWithItsAttributes) {
  WriteFile(tmp_.file("Папка/.h"), "");
  std::filesystem::create_directory(tmp_.file("Папка/Вложенная"));
  std::filesystem::create_directory_symlink(tmp_.file("Папка/Вложенная"), tmp_.file("Папка/ссылка"));
  const auto entries = fs1251::ListDir(P("Папка"));
  ASSERT_TRUE(entries);
  std::vector<AnsiString> names;
  for (const auto& e : *entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  const std::vector<AnsiString> expected = {".", "..", ".h", "Вложенная"_cp, "ссылка"_cp, "файл.txt"_cp};
  EXPECT_EQ(names, expected);
  for (const auto& e : *entries) {
    SCOPED_TRACE(text::AnsiToUtf8(e.name));
    // A link is no folder of this tree, so that a walk never leaves it.
    EXPECT_EQ(e.attr.directory, e.name == "." || e.name == ".." || e.name == "Вложенная"_cp);
    EXPECT_EQ(e.attr.hidden, e.name == ".h");
  }
  EXPECT_FALSE(fs1251::ListDir(P("missing")));
  EXPECT_FALSE(fs1251::ListDir(P("plain.bin")));
  EXPECT_TRUE(fs1251::ListDir(P("Папка\\")));
}

TEST_F(FilesTest, WholeFileReadsAndWrites) {
  const std::string data = "\x00\x01\xFF"s + std::string(200000, 'z');  // more than one read buffer
  EXPECT_TRUE(fs1251::WriteAll(P("Папка\\данные.bin"), data.data(), data.size()));
  EXPECT_EQ(ReadFile(tmp_.file("Папка/данные.bin")), data);
  const auto back = fs1251::ReadAll(P("Папка/данные.bin"));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), data);

  EXPECT_TRUE(fs1251::WriteAll(P("Папка\\данные.bin"), "ab", 2));  // replaces, shorter
  EXPECT_EQ(ReadFile(tmp_.file("Папка/данные.bin")), "ab");
  EXPECT_TRUE(fs1251::WriteAll(P("empty"), nullptr, 0));
  ASSERT_TRUE(fs1251::ReadAll(P("empty")));
  EXPECT_TRUE(fs1251::ReadAll(P("empty"))->empty());

  EXPECT_FALSE(fs1251::ReadAll(P("missing")));
  EXPECT_FALSE(fs1251::ReadAll(P("Папка")));
  EXPECT_FALSE(fs1251::WriteAll(P("нет\\x.bin"), "x", 1));
  EXPECT_FALSE(fs1251::WriteAll(P("Папка"), "x", 1));
  EXPECT_FALSE(fs1251::WriteAll(P("plain.bin\\x"), "x", 1));  // below a file
}

TEST_F(FilesTest, CurrentDirectory) {
  ASSERT_TRUE(fs1251::SetCurrentDir(P("Папка")));
  EXPECT_EQ(fs1251::GetCurrentDir(), text::Utf8ToAnsi(tmp_.path() + "/Папка"));  // no trailing separator
  EXPECT_TRUE(fs1251::FileExists("файл.txt"_cp));                 // relative paths follow it
  EXPECT_TRUE(fs1251::SetCurrentDir(".."));
  EXPECT_EQ(fs1251::GetCurrentDir(), text::Utf8ToAnsi(tmp_.path()));
  EXPECT_FALSE(fs1251::SetCurrentDir(P("missing")));
  EXPECT_FALSE(fs1251::SetCurrentDir(P("plain.bin")));
  EXPECT_FALSE(fs1251::SetCurrentDir(""));
  EXPECT_EQ(fs1251::GetCurrentDir(), text::Utf8ToAnsi(tmp_.path()));
}

TEST_F(FilesTest, NormalPathsAndContainment) {
  ASSERT_TRUE(fs1251::SetCurrentDir(P("Папка")));
  const std::string here = tmp_.path() + "/Папка";
  EXPECT_EQ(fs1251::NormalPosix("a\\.\\b\\..\\c\\\\d\\"), here + "/a/c/d");
  EXPECT_EQ(fs1251::NormalPosix("/x/../../y"), "/y");
  EXPECT_EQ(fs1251::NormalPosix("\\"), "/");

  const AnsiString folders = "/app/folders\\";
  struct Case {
    AnsiString path;
    bool inside;
  };
  const Case cases[] = {
      {"/app/folders\\8а\\Петров Иван"_cp, true},
      {"/app/folders", true},  // the folder itself
      {"/app/folders\\8a\\..\\x", true},
      {"/app/folders\\..\\database", false},
      {"/app/folders\\8a\\..\\..\\..\\etc", false},
      {"/app/folders2\\x", false},  // a longer name is no subfolder
      {"/app/folder", false},
      {"/app/folders/8a/../../folders/x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(fs1251::IsInside(c.path, folders), c.inside) << text::AnsiToUtf8(c.path);
  EXPECT_TRUE(fs1251::IsInside("x\\y", P("Папка")));  // relative to the current directory
  EXPECT_FALSE(fs1251::IsInside("..\\y", P("Папка")));
  EXPECT_TRUE(fs1251::IsInside("/anything", "/"));
}

// ---- Paths that the system gives ------------------------------------------
//
// The working directory, a disc's mount point or the desktop folder may hold
// what code page 1251 cannot write. The program's own paths built on them
// must still reach those very folders.

struct NativeName {
  const char* label;
  std::string name;  // the folder's native name (bytes)
};
void PrintTo(const NativeName& c, std::ostream* os) { *os << c.label; }

class NativeRootTest : public FilesTest, public ::testing::WithParamInterface<NativeName> {
protected:
  void TearDown() override {
    FilesTest::TearDown();
    fs1251::ClearNativeRoots();
  }
};

TEST_P(NativeRootTest, ProgramPathsOnTheWorkingDirectoryReachItsFolder) {
  const std::string native = tmp_.file(GetParam().name);
  ASSERT_EQ(::mkdir(native.c_str(), 0755), 0);
  WriteFile(native + "/start.swf", "FWS");
  ASSERT_EQ(::chdir(native.c_str()), 0);

  const AnsiString appDir = fs1251::GetCurrentDir() + "\\";
  EXPECT_TRUE(fs1251::DirectoryExists(appDir));
  EXPECT_TRUE(fs1251::FileExists(appDir + "start.swf"));
  const auto movie = fs1251::ReadAll(appDir + "start.swf");
  ASSERT_TRUE(movie);
  EXPECT_EQ(std::string(movie->begin(), movie->end()), "FWS");
  EXPECT_EQ(fs1251::ToPosix(appDir + "folders\\8а\\Петров Иван"_cp), native + "/folders/8а/Петров Иван");

  ASSERT_TRUE(fs1251::CreateDir(appDir + "folders"));
  ASSERT_TRUE(fs1251::CreateDir(appDir + "folders\\8а"_cp));
  ASSERT_TRUE(fs1251::WriteAll(appDir + "folders\\8а\\r.html"_cp, "x", 1));
  EXPECT_EQ(ReadFile(native + "/folders/8а/r.html"), "x");
  const auto list = fs1251::ListDir(appDir + "folders\\8а"_cp);
  ASSERT_TRUE(list);
  EXPECT_EQ(std::count_if(list->begin(), list->end(), [](const auto& e) { return e.name == "r.html"; }), 1);

  EXPECT_EQ(fs1251::NormalPosix(appDir + "folders\\8a\\..\\x"), native + "/folders/x");
  EXPECT_TRUE(fs1251::IsInside(appDir + "folders\\8а\\r.html"_cp, appDir + "folders\\"));
  EXPECT_FALSE(fs1251::IsInside(appDir + "folders\\..\\..\\x", appDir + "folders\\"));

  // Back from the system: a path below the root keeps the root's 8-bit form.
  ASSERT_TRUE(fs1251::SetCurrentDir(appDir + "folders\\8а"_cp));
  EXPECT_EQ(fs1251::GetCurrentDir(), appDir.substr(0, appDir.size() - 1) + "/folders/8а"_cp);
  EXPECT_TRUE(fs1251::FileExists("r.html"));
  EXPECT_EQ(fs1251::FromPosix(native + "/folders"), appDir.substr(0, appDir.size() - 1) + "/folders");
  EXPECT_TRUE(fs1251::DeleteFile(appDir + "folders\\8а\\r.html"_cp));
  EXPECT_FALSE(Exists(native + "/folders/8а/r.html"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, NativeRootTest,
    ::testing::Values(NativeName{"Polish", "Łódź"}, NativeName{"German", "Jürgen Müller"},
                      NativeName{"Japanese", "日本語"}, NativeName{"Emoji", "книга 😀"},
                      NativeName{"CyrillicAndOutside", "Учебник Łukasz"},
                      NativeName{"NotUtf8", "\xff\xfe\xe9t\xe9"}, NativeName{"Backslash", "a\\b"},
                      NativeName{"QuestionMark", "a?b"}, NativeName{"Cyrillic", "Программа"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FilesTest, NativeRootsAreMatchedAsWholeLevelsLongestFirst) {
  const std::string outer = tmp_.file("Łukasz");
  const std::string inner = outer + "/Jürgen";
  std::filesystem::create_directories(inner);
  std::filesystem::create_directories(tmp_.file("Łukasz2"));
  const AnsiString o = fs1251::FromNative(outer);
  const AnsiString i = fs1251::FromNative(inner + "/");  // a trailing separator stays on the 8-bit form
  EXPECT_EQ(o, tmp_.ansi().substr(0, tmp_.ansi().size() - 1) + "/?ukasz");
  EXPECT_EQ(i.back(), '/');
  EXPECT_EQ(fs1251::ToPosix(i + "x"), inner + "/x");
  EXPECT_EQ(fs1251::ToPosix(o + "\\x"), outer + "/x");
  EXPECT_EQ(fs1251::ToPosix(o), outer);
  // A longer name that begins with the same 8-bit form is another folder.
  EXPECT_NE(fs1251::ToPosix(o + "2"), tmp_.file("Łukasz2"));
  // The root ends with the last level that needs one: a file's siblings are
  // built from the file's own path (the ini file beside the executable).
  const AnsiString exe = fs1251::FromNative(inner + "/bin/velmira");
  EXPECT_EQ(fs1251::ToPosix(exe + ".ini"), inner + "/bin/velmira.ini");
  const AnsiString named = fs1251::FromNative(tmp_.file("bin/Łódź"));
  // A name built on an unwritable level itself is another name: it keeps
  // its "?" and never reaches the native one.
  EXPECT_EQ(fs1251::ToPosix(named), tmp_.file("bin/Łódź"));
  EXPECT_EQ(fs1251::ToPosix(named + ".ini"), tmp_.file("bin/??d?.ini"));
  // A name that code page 1251 writes needs no root.
  EXPECT_EQ(fs1251::FromNative(tmp_.file("Папка")), text::Utf8ToAnsi(tmp_.file("Папка")));
  EXPECT_EQ(fs1251::FromNative(std::string("a\0b", 3)), "");
  fs1251::ClearNativeRoots();
  EXPECT_NE(fs1251::ToPosix(o + "\\x"), outer + "/x");
}

TEST(FilesExeTest, ExeNameIsTheRunningProgram) {
  const AnsiString exe = fs1251::ExeName();
  EXPECT_TRUE(fs1251::FileExists(exe));
  EXPECT_NE(exe.find("platform_test_files"), AnsiString::npos);
}

// ---- Whole-file replacement and the confined operations ------------------------

// A tree root/ with a pupil's folder and an outside/ folder beside it that
// links may lead to.
class ConfinedTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp_.file("root/8a/Petrov Ivan/sub"));
    std::filesystem::create_directories(tmp_.file("outside/dir"));
    WriteFile(tmp_.file("outside/victim.txt"), "precious");
    WriteFile(tmp_.file("root/8a/Petrov Ivan/old.txt"), "old");
  }
  AnsiString Root() const { return tmp_.ansi() + "root"; }
  std::string F(const std::string& rel) const { return tmp_.file(rel); }
  void Link(const std::string& at, const std::string& to) const {
    std::error_code ec;
    std::filesystem::remove_all(F(at), ec);
    std::filesystem::create_symlink(F(to), F(at));
  }
  TempDir tmp_;
};

TEST_F(ConfinedTest, PlainPathsWork) {
  EXPECT_TRUE(fs1251::ReplaceFileBelow(Root(), "8a\\Petrov Ivan\\new.txt", "new", 3));
  EXPECT_EQ(ReadFile(F("root/8a/Petrov Ivan/new.txt")), "new");
  EXPECT_TRUE(fs1251::ReplaceFileBelow(Root(), "8a/Petrov Ivan/./old.txt", "replaced", 8));
  EXPECT_EQ(ReadFile(F("root/8a/Petrov Ivan/old.txt")), "replaced");
  EXPECT_TRUE(fs1251::CreateDirBelow(Root(), "8a\\Orlova Anna"));
  EXPECT_FALSE(fs1251::CreateDirBelow(Root(), "8a\\Orlova Anna"));  // there already
  EXPECT_FALSE(fs1251::CreateDirBelow(Root(), "8b/Orlova Anna"));   // no parent
  EXPECT_TRUE(fs1251::DirectoryExistsBelow(Root(), "8a\\Orlova Anna"));
  const auto entries = fs1251::ListDirBelow(Root(), "8a\\Petrov Ivan");
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& e : *entries)
    if (e.name != "." && e.name != "..") names.push_back(e.name + (e.attr.directory ? "/" : ""));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"new.txt", "old.txt", "sub/"}));
  EXPECT_TRUE(fs1251::RemoveTreeBelow(Root(), "8a\\Petrov Ivan"));
  EXPECT_FALSE(Exists(F("root/8a/Petrov Ivan")));
  EXPECT_TRUE(fs1251::RemoveTreeBelow(Root(), "8a\\Petrov Ivan"));  // gone already
  EXPECT_FALSE(fs1251::RemoveTreeBelow(Root(), ""));                 // never the root
  EXPECT_TRUE(Exists(F("root/8a")));
}

struct ConfinedCase {
  const char* name;
  const char* linkAt;    // below the temp folder; "" for no link
  const char* linkTo;    // below the temp folder
  const char* relative;  // the path used below root
};

void PrintTo(const ConfinedCase& c, std::ostream* os) { *os << c.relative; }

class ConfinedRefusal : public ConfinedTest, public ::testing::WithParamInterface<ConfinedCase> {};

// Links at any level and ".." levels: every operation refuses, or removes
// only the link itself, and nothing outside changes.
TEST_P(ConfinedRefusal, NothingOutsideTheRootChanges) {
  const ConfinedCase& c = GetParam();
  if (*c.linkAt) Link(c.linkAt, c.linkTo);
  const AnsiString rel = c.relative;
  EXPECT_FALSE(fs1251::ReplaceFileBelow(Root(), rel + "\\victim.txt", "x", 1));
  EXPECT_FALSE(fs1251::ReplaceFileBelow(Root(), rel, "x", 1));
  EXPECT_FALSE(fs1251::CreateDirBelow(Root(), rel + "\\made"));
  EXPECT_FALSE(fs1251::DirectoryExistsBelow(Root(), rel));
  EXPECT_FALSE(fs1251::ListDirBelow(Root(), rel));
  fs1251::RemoveTreeBelow(Root(), rel + "\\dir");
  EXPECT_EQ(ReadFile(F("outside/victim.txt")), "precious");
  EXPECT_TRUE(std::filesystem::is_directory(F("outside/dir")));
  EXPECT_FALSE(Exists(F("outside/made")));
  EXPECT_FALSE(Exists(F("outside/dir/made")));
  EXPECT_FALSE(Exists(F("outside/nothing")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfinedRefusal,
    ::testing::Values(ConfinedCase{"ParentLevels", "", "", "..\\outside"},
                      ConfinedCase{"ParentLevelsThatComeBack", "", "", "8a\\..\\..\\root\\8a"},
                      ConfinedCase{"ClassFolderLink", "root/8a", "outside", "8a"},
                      ConfinedCase{"PupilFolderLink", "root/8a/Petrov Ivan", "outside", "8a\\Petrov Ivan"},
                      ConfinedCase{"DanglingFolderLink", "root/8a/Petrov Ivan", "outside/nothing", "8a\\Petrov Ivan"},
                      ConfinedCase{"FileLinkAsAFolder", "root/8a/Petrov Ivan/f", "outside/victim.txt",
                                   "8a\\Petrov Ivan\\f"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfinedTest, AFinalLinkIsNeitherFollowedNorReplacedAndRemovedOnlyAsALink) {
  Link("root/8a/Petrov Ivan/f.txt", "outside/victim.txt");
  Link("root/8a/Petrov Ivan/d", "outside/dir");
  Link("root/8a/Petrov Ivan/gone.txt", "outside/nothing");
  for (const char* name : {"f.txt", "d", "gone.txt"})
    EXPECT_FALSE(fs1251::ReplaceFileBelow(Root(), AnsiString("8a\\Petrov Ivan\\") + name, "x", 1)) << name;
  EXPECT_FALSE(fs1251::ReplaceFileBelow(Root(), "8a\\Petrov Ivan\\sub", "x", 1));  // a folder
  EXPECT_EQ(ReadFile(F("outside/victim.txt")), "precious");
  EXPECT_FALSE(Exists(F("outside/nothing")));
  EXPECT_TRUE(fs1251::RemoveTreeBelow(Root(), "8a\\Petrov Ivan\\d"));
  EXPECT_FALSE(Exists(F("root/8a/Petrov Ivan/d")));
  EXPECT_TRUE(std::filesystem::is_directory(F("outside/dir")));
}

TEST_F(ConfinedTest, ReplaceFileFollowsALinkToItsFileAndKeepsTheMode) {
  WriteFile(F("outside/settings.ini"), "old");
  ::chmod(F("outside/settings.ini").c_str(), 0640);
  std::filesystem::create_symlink(F("outside/settings.ini"), F("beside.ini"));
  EXPECT_TRUE(fs1251::ReplaceFile(tmp_.ansi() + "beside.ini", "new", 3));
  EXPECT_TRUE(std::filesystem::is_symlink(F("beside.ini")));
  EXPECT_EQ(ReadFile(F("outside/settings.ini")), "new");
  struct stat st;
  ASSERT_EQ(::stat(F("outside/settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(fs1251::ReplaceFile(tmp_.ansi() + "missing\\x.ini", "new", 3));
  EXPECT_FALSE(fs1251::ReplaceFile(tmp_.ansi() + "outside", "new", 3));  // a folder
}

TEST_F(FilesTest, SetReadOnlyNeverChangesWhatALinkNames) {
  ::chmod(tmp_.file("Папка/файл.txt").c_str(), 0444);
  std::filesystem::create_symlink(tmp_.file("Папка/файл.txt"), tmp_.file("link"));
  EXPECT_FALSE(fs1251::SetReadOnly(P("link"), false));
  struct stat st;
  ASSERT_EQ(::stat(tmp_.file("Папка/файл.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A hard link to an outside file and a FIFO planted in the tree: the file is
// replaced by a new one of its own (the outside file keeps its content), the
// FIFO is refused at once (nothing waits for a reader).
TEST_F(ConfinedTest, HardLinksAreReplacedAndFifosRefused) {
  std::filesystem::create_hard_link(F("outside/victim.txt"), F("root/8a/Petrov Ivan/hard.txt"));
  EXPECT_TRUE(fs1251::ReplaceFileBelow(Root(), "8a\\Petrov Ivan\\hard.txt", "mine", 4));
  EXPECT_EQ(ReadFile(F("root/8a/Petrov Ivan/hard.txt")), "mine");
  EXPECT_EQ(ReadFile(F("outside/victim.txt")), "precious");
  ASSERT_EQ(::mkfifo(F("root/8a/Petrov Ivan/fifo").c_str(), 0666), 0);
  EXPECT_FALSE(fs1251::ReplaceFileBelow(Root(), "8a\\Petrov Ivan\\fifo", "x", 1));
}

// A folder that takes no new file: a writable file in it is rewritten in
// place, but not one with another name elsewhere. Permission bits hold only
// for an unprivileged user.
TEST(ConfinedFolderTest, InPlaceOnlyForAFileOfOneNameAsAnUnprivilegedUser) {
  const bool ran = testing_support::RunUnprivileged([] {
    TempDir own;
    std::filesystem::create_directories(own.file("root/me"));
    WriteFile(own.file("root/me/one.txt"), "one");
    WriteFile(own.file("outside.txt"), "precious");
    std::filesystem::create_hard_link(own.file("outside.txt"), own.file("root/me/two.txt"));
    ::chmod(own.file("root/me").c_str(), 0555);
    const AnsiString root = own.ansi() + "root";
    EXPECT_TRUE(fs1251::ReplaceFileBelow(root, "me\\one.txt", "new one", 7));
    EXPECT_EQ(ReadFile(own.file("root/me/one.txt")), "new one");
    EXPECT_FALSE(fs1251::ReplaceFileBelow(root, "me\\two.txt", "x", 1));
    EXPECT_EQ(ReadFile(own.file("outside.txt")), "precious");
    EXPECT_FALSE(fs1251::ReplaceFileBelow(root, "me\\three.txt", "x", 1));
    ::chmod(own.file("root/me").c_str(), 0755);
  });
  if (!ran) GTEST_SKIP() << "NOT RUN: the rights of an unprivileged user could not be taken";
}

// Another user swaps a folder of the tree for a link to an outside folder
// and back, as fast as he can, while files are written and trees removed:
// whatever the interleaving, nothing lands in or goes from the outside folder.
TEST_F(ConfinedTest, AFolderSwappedForALinkMeanwhileLeadsNowhere) {
  WriteFile(F("outside/dir/keep.txt"), "keep");
  const std::string me = F("root/8a/Petrov Ivan");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      ::rename((me + "/sub").c_str(), (me + "/sub.real").c_str());
      ::symlink(F("outside/dir").c_str(), (me + "/sub").c_str());
      ::unlink((me + "/sub").c_str());
      ::rename((me + "/sub.real").c_str(), (me + "/sub").c_str());
    }
  });
  for (int i = 0; i < 200; ++i) {
    // The tree is made by the confined operations too: the test's own
    // writes must not pass the swapped link either.
    fs1251::CreateDirBelow(Root(), "8a\\Petrov Ivan\\sub");
    fs1251::CreateDirBelow(Root(), "8a\\Petrov Ivan\\sub\\deeper");
    fs1251::ReplaceFileBelow(Root(), "8a\\Petrov Ivan\\sub\\deeper\\f.txt", "f", 1);
    fs1251::ReplaceFileBelow(Root(), "8a\\Petrov Ivan\\sub\\x.txt", "x", 1);
    fs1251::ReplaceFileBelow(Root(), "8a\\Petrov Ivan\\sub\\deeper\\y.txt", "y", 1);
    fs1251::RemoveTreeBelow(Root(), "8a\\Petrov Ivan\\sub");
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(ReadFile(F("outside/dir/keep.txt")), "keep");
  EXPECT_FALSE(Exists(F("outside/dir/x.txt")));
  EXPECT_FALSE(Exists(F("outside/dir/deeper")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(F("outside/dir")), {}), 1);
}

} // namespace
