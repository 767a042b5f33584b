// The text and folder utilities: splitting, removing characters, deleting a
// folder tree and creating the levels of a personal folder.
#include "content/uMisc.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace {

using namespace testing_support;
namespace stdfs = std::filesystem;

// ---- SplitString ----------------------------------------------------------------

struct SplitCase {
  const char* name;
  TStringList before;  // what the list held already
  AnsiString s;
  char sep;
  TStringList after;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, AppendsThePiecesAndAnswersTheCount) {
  const auto& c = GetParam();
  TStringList list = c.before;
  EXPECT_EQ(SplitString(list, c.s, c.sep), static_cast<int>(c.after.size()));
  EXPECT_EQ(list, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitStringTest,
    ::testing::Values(SplitCase{"Three", {}, "a;b;c", ';', {"a", "b", "c"}},
                      SplitCase{"EmptyInside", {}, "a;;b", ';', {"a", "", "b"}},
                      SplitCase{"TrailingSeparator", {}, "a;b;", ';', {"a", "b"}},
                      SplitCase{"TrailingBlank", {}, "a;b; ", ';', {"a", "b", " "}},
                      SplitCase{"LeadingSeparator", {}, ";a", ';', {"", "a"}},
                      SplitCase{"OnlySeparator", {}, ";", ';', {""}},
                      SplitCase{"TwoSeparators", {}, ";;", ';', {"", ""}},
                      SplitCase{"Empty", {}, "", ';', {}},
                      SplitCase{"NoSeparator", {}, "Петров"_cp, ';', {"Петров"_cp}},
                      SplitCase{"KeepsEarlierLines", {"old1", "old2"}, "x;y", ';', {"old1", "old2", "x", "y"}},
                      SplitCase{"EmptyAddsNothingToEarlierLines", {"old"}, "", ';', {"old"}},
                      SplitCase{"Blank", {}, "lesson1.dfg table 17", ' ', {"lesson1.dfg", "table", "17"}},
                      SplitCase{"Bar", {}, "Тест|5|4|"_cp, '|', {"Тест"_cp, "5", "4"}},
                      SplitCase{"OtherSeparatorsAreText", {}, "a;b c|d", '|', {"a;b c", "d"}},
                      SplitCase{"Backslash", {}, "8a\\Петров Иван\\"_cp, '\\', {"8a", "Петров Иван"_cp}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- RemoveChars ----------------------------------------------------------------

TEST(RemoveCharsTest, RemovesEveryGivenCharacter) {
  struct Case {
    AnsiString s, chars, result;
  };
  const Case cases[] = {
      {"\"Петров;Иван\""_cp, "\"", "Петров;Иван"_cp},
      {"\"\"\"", "\"", ""},  // only characters of chars
      {"a\"\"b", "\"", "ab"},  // neighbours are both removed
      {"aXbYcX", "XY", "abc"},
      {"abc", "", "abc"},
      {"", "abc", ""},
      {"aAa", "a", "A"},  // case matters
      {"ёЁе"_cp, "ё"_cp, "Ёе"_cp},
      {"abcabc", "cc", "abab"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveChars(c.s, c.chars), c.result) << text::AnsiToUtf8(c.s);
}

// ---- DeleteTree and ForceDirs ---------------------------------------------------

class FolderTest : public ::testing::Test {
protected:
  void SetUp() override { cwd_ = stdfs::current_path(); }
  void TearDown() override { stdfs::current_path(cwd_); }
  // The 8-bit path of a name below the temp folder.
  AnsiString P(const std::string& utf8Rel) const { return tmp_.ansi() + text::Utf8ToAnsi(utf8Rel); }
  void Dir(const std::string& rel) const { stdfs::create_directories(tmp_.file(rel)); }

  TempDir tmp_;
  stdfs::path cwd_;
};

TEST_F(FolderTest, DeleteTreeRemovesEverythingBelowAndTheFolder) {
  Dir("folders/8а/Петров Иван/Уроки/Глава 1");
  Dir("folders/8а/Петров Иван/.скрытая");
  Dir("folders/8а/Петров Иван/Закрытая");
  WriteFile(tmp_.file("folders/8а/Петров Иван/отчёт.html"), "<html>");
  WriteFile(tmp_.file("folders/8а/Петров Иван/.hidden"), "x");
  WriteFile(tmp_.file("folders/8а/Петров Иван/Уроки/Глава 1/урок.swf"), "FWS");
  WriteFile(tmp_.file("folders/8а/Петров Иван/Закрытая/только чтение.txt"), "r");
  ::chmod(tmp_.file("folders/8а/Петров Иван/Закрытая/только чтение.txt").c_str(), 0444);
  ::chmod(tmp_.file("folders/8а/Петров Иван/Закрытая").c_str(), 0555);
  ::chmod(tmp_.file("folders/8а/Петров Иван/отчёт.html").c_str(), 0444);
  // Links are removed, never followed: what they point to stays.
  Dir("outside");
  WriteFile(tmp_.file("outside/keep.txt"), "keep");
  stdfs::create_directory_symlink(tmp_.file("outside"), tmp_.file("folders/8а/Петров Иван/ссылка"));
  stdfs::create_symlink(tmp_.file("outside/keep.txt"), tmp_.file("folders/8а/Петров Иван/файл-ссылка"));

  const AnsiString before = fs1251::GetCurrentDir();
  DeleteTree(P("folders\\8а\\Петров Иван"));
  EXPECT_FALSE(Exists(tmp_.file("folders/8а/Петров Иван")));
  EXPECT_TRUE(stdfs::is_directory(tmp_.file("folders/8а")));
  EXPECT_EQ(ReadFile(tmp_.file("outside/keep.txt")), "keep");
  EXPECT_EQ(fs1251::GetCurrentDir(), before);

  DeleteTree(P("folders\\8а\\"));  // a trailing separator is fine too
  EXPECT_FALSE(Exists(tmp_.file("folders/8а")));
}

// A personal folder that is itself a link: the link goes, what it points to
// stays (with or without a trailing separator).
TEST_F(FolderTest, DeleteTreeOfALinkRemovesOnlyTheLink) {
  Dir("outside/inner");
  WriteFile(tmp_.file("outside/keep.txt"), "keep");
  Dir("folders/8а");
  for (const char* given : {"folders\\8а\\Петров Иван", "folders\\8а\\Петров Иван\\"}) {
    SCOPED_TRACE(given);
    stdfs::create_directory_symlink(tmp_.file("outside"), tmp_.file("folders/8а/Петров Иван"));
    DeleteTree(P(given));
    EXPECT_FALSE(Exists(tmp_.file("folders/8а/Петров Иван")));
    EXPECT_EQ(ReadFile(tmp_.file("outside/keep.txt")), "keep");
    EXPECT_TRUE(stdfs::is_directory(tmp_.file("outside/inner")));
  }
  EXPECT_EQ(stdfs::current_path(), cwd_);
}

TEST_F(FolderTest, DeleteTreeOfNothingDoesNothing) {
  WriteFile(tmp_.file("file"), "x");
  EXPECT_NO_THROW(DeleteTree(P("missing")));
  EXPECT_NO_THROW(DeleteTree(P("missing\\deeper")));
  EXPECT_NO_THROW(DeleteTree(P("file")));  // a file is no folder
  EXPECT_NO_THROW(DeleteTree(""));
  EXPECT_TRUE(Exists(tmp_.file("file")));
  EXPECT_EQ(stdfs::current_path(), cwd_);
}

// A file that cannot be deleted deep in the tree (here: in a folder of
// another user, where permission bits hold) makes the removal of its folder
// fail. The error names the system's code, everything reached before is gone
// (also a name that code page 1251 cannot spell), and the current directory
// is restored.
TEST_F(FolderTest, DeleteTreeFailingDeepRaisesAndRestoresTheCurrentDirectory) {
  VELMIRA_REQUIRE_USER_SWITCH();
  Dir("tree/a/b");
  WriteFile(tmp_.file("tree/a/b/kept.txt"), "x");                 // root's, in root's folder
  WriteFile(tmp_.file("tree/a/\xE4\xB8\xAD.txt"), "x");          // a Chinese character
  WriteFile(tmp_.file("tree/a/gone.txt"), "x");
  OpenToAll(tmp_.path());
  for (const char* own : {"tree", "tree/a", "tree/a/\xE4\xB8\xAD.txt", "tree/a/gone.txt"})
    ASSERT_EQ(::chown(tmp_.file(own).c_str(), kUserA, kUserA), 0) << own;
  const int failed = RunAsUser(kUserA, [&] {
    int bits = 0;
    if (!fs1251::SetCurrentDir(P(""))) return 64;
    const AnsiString before = fs1251::GetCurrentDir();
    try {
      DeleteTree(P("tree"));
      bits |= 1;  // no error
    } catch (const EInOutError& e) {
      if (e.ErrorCode != ENOTEMPTY) bits |= 2;
    }
    if (fs1251::GetCurrentDir() != before) bits |= 4;
    return bits;
  });
  EXPECT_EQ(failed, 0) << "failed checks (bits): " << failed;
  EXPECT_TRUE(Exists(tmp_.file("tree/a/b/kept.txt")));
  EXPECT_FALSE(Exists(tmp_.file("tree/a/\xE4\xB8\xAD.txt")));
  EXPECT_FALSE(Exists(tmp_.file("tree/a/gone.txt")));
}

// A name that code page 1251 cannot spell, or that is no UTF-8 at all, goes
// with its folder like any other.
TEST_F(FolderTest, DeleteTreeRemovesNamesTheCodePageCannotSpell) {
  for (const char* name : {"\xE4\xB8\xAD.txt", "\xC5\x81\xC3\xB3d\xC5\xBA.txt", "\xff\xfe"}) {
    SCOPED_TRACE(name);
    Dir(std::string("tree/") + name);
    WriteFile(tmp_.file("tree/") + name + "/" + name, "x");
    WriteFile(tmp_.file("tree/x") + name, "x");
    EXPECT_NO_THROW(DeleteTree(P("tree")));
    EXPECT_FALSE(stdfs::exists(tmp_.file("tree")));
  }
}

TEST_F(FolderTest, ForceDirsCreatesEachMissingLevel) {
  Dir("folders");
  const AnsiString base = P("folders\\");
  ForceDirs(base, "8а\\Петров Иван"_cp);
  EXPECT_TRUE(stdfs::is_directory(tmp_.file("folders/8а/Петров Иван")));
  WriteFile(tmp_.file("folders/8а/Петров Иван/отчёт.html"), "x");
  ForceDirs(base, "8а\\Петров Иван"_cp);  // again: nothing changes
  EXPECT_EQ(ReadFile(tmp_.file("folders/8а/Петров Иван/отчёт.html")), "x");

  ForceDirs(base, "Админ"_cp);  // one level
  EXPECT_TRUE(stdfs::is_directory(tmp_.file("folders/Админ")));
  ForceDirs(base, "8б\\\\Сидоров"_cp);  // a doubled separator is an empty level
  EXPECT_TRUE(stdfs::is_directory(tmp_.file("folders/8б/Сидоров")));
}

TEST_F(FolderTest, ForceDirsTakesASlashPathAsOneLevel) {
  Dir("folders");
  const AnsiString base = P("folders\\");
  ForceDirs(base, "8в/Козлов"_cp);  // its parent 8в is missing: nothing is made
  EXPECT_FALSE(Exists(tmp_.file("folders/8в")));
  Dir("folders/8в");
  ForceDirs(base, "8в/Козлов"_cp);
  EXPECT_TRUE(stdfs::is_directory(tmp_.file("folders/8в/Козлов")));
}

TEST_F(FolderTest, ForceDirsCreatesTheBaseOnlyThroughAnEmptyFirstLevel) {
  ForceDirs(P("folders\\"), "8а"_cp);  // the base is missing, so its level cannot be made
  EXPECT_FALSE(Exists(tmp_.file("folders")));
  ForceDirs(P("folders\\"), "");
  EXPECT_TRUE(stdfs::is_directory(tmp_.file("folders")));
  ForceDirs(P("other\\"), "\\8а"_cp);
  EXPECT_TRUE(stdfs::is_directory(tmp_.file("other/8а")));
}

TEST_F(FolderTest, ForceDirsPassesOverALevelItCannotCreate) {
  Dir("folders");
  WriteFile(tmp_.file("folders/8а"), "a file in the way");
  EXPECT_NO_THROW(ForceDirs(P("folders\\"), "8а\\Петров Иван"_cp));
  EXPECT_FALSE(stdfs::is_directory(tmp_.file("folders/8а")));
  EXPECT_EQ(ReadFile(tmp_.file("folders/8а")), "a file in the way");
}

} // namespace
