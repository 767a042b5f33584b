// The personal area holds against what other users of the machine can plant
// in it: links at every level, names that climb, a disk that runs full. The
// assertion is always the same: nothing outside "folders" is created, changed
// or removed, and no copy is reported written that was not.
#include "content/uMisc.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;


// A program folder app/ with folders/8a/Petrov Ivan, a media folder and an
// "outside" folder beside them that holds what a link may lead to.
class PersonalAreaTest : public ::testing::Test {
protected:
  void SetUp() override {
    UseTestSettings();
    Make(root_.path());
  }
  void TearDown() override { AppDir.clear(); }

  void Make(const std::string& root) {
    base_ = root;
    fs::create_directories(base_ + "/app/folders/8a/Petrov Ivan");
    fs::create_directories(base_ + "/app/folders/8b/Other Pupil");
    fs::create_directories(base_ + "/media/table");
    fs::create_directories(base_ + "/outside/dir");
    WriteFile(base_ + "/media/table/lesson1.doc", "the companion document");
    WriteFile(base_ + "/outside/victim.doc", "precious");
    WriteFile(base_ + "/outside/dir/kept.txt", "kept");
    WriteFile(base_ + "/app/folders/8b/Other Pupil/lesson1.doc", "other pupil's");
    WriteFile(base_ + "/app/settings.conf", "DatabasePassword=secret");
    ::chmod((base_ + "/outside/victim.doc").c_str(), 0444);
    ::chmod((base_ + "/outside/dir").c_str(), 0555);
    AppDir = text::Utf8ToAnsi(base_) + "\\app\\";
    media_ = text::Utf8ToAnsi(base_) + "\\media\\table\\";
  }
  std::string P(const std::string& rel) const { return base_ + "/" + rel; }
  void Link(const std::string& at, const std::string& to) const {
    std::error_code ec;
    fs::remove(P(at), ec);
    fs::create_symlink(to, P(at));
  }
  std::map<std::string, std::string> Outside() const { return Snapshot(P("outside")); }

  TempDir root_;
  std::string base_;
  AnsiString media_;
};

// ---- Copies into the personal folder with links planted ---------------------

struct LinkCase {
  const char* name;
  const char* at;          // where the link is planted, below the root
  const char* to;          // its target, below the root ("" for a dangling one)
  const char* userFolder;  // the logged-in folder
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.at << " -> " << c.to; }

class PlantedLink : public PersonalAreaTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLink, TheCopyIsRefusedAndNothingOutsideChanges) {
  const LinkCase& c = GetParam();
  const std::string to = *c.to ? P(c.to) : P("outside/nothing-here");
  if (std::string(c.at).find("Petrov Ivan/") == std::string::npos) fs::remove_all(P(c.at));
  Link(c.at, to);
  const auto outside = Outside();
  const auto other = Snapshot(P("app/folders/8b"));

  EXPECT_FALSE(SaveToPersonalFolder(media_, "lesson1.dfg", c.userFolder, "doc"));
  EXPECT_EQ(Outside(), outside);
  EXPECT_EQ(Snapshot(P("app/folders/8b")), other);
  EXPECT_FALSE(Exists(P("outside/nothing-here")));
  EXPECT_TRUE(fs::is_symlink(P(c.at)));  // the planted link itself stays as it was
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PlantedLink,
    ::testing::Values(
        LinkCase{"FileToAnOutsideFile", "app/folders/8a/Petrov Ivan/lesson1.doc", "outside/victim.doc", "8a\\Petrov Ivan"},
        LinkCase{"FileDangling", "app/folders/8a/Petrov Ivan/lesson1.doc", "", "8a\\Petrov Ivan"},
        LinkCase{"FileToAnotherPupilsFile", "app/folders/8a/Petrov Ivan/lesson1.doc",
                 "app/folders/8b/Other Pupil/lesson1.doc", "8a/Petrov Ivan"},
        LinkCase{"PupilFolderToAnOutsideFolder", "app/folders/8a/Petrov Ivan", "outside/dir", "8a\\Petrov Ivan"},
        LinkCase{"PupilFolderDangling", "app/folders/8a/Petrov Ivan", "", "8a\\Petrov Ivan"},
        LinkCase{"PupilFolderToAnotherPupil", "app/folders/8a/Petrov Ivan", "app/folders/8b/Other Pupil",
                 "8a/Petrov Ivan"},
        LinkCase{"ClassFolderToAnOutsideFolder", "app/folders/8a", "outside", "8a\\dir"},
        LinkCase{"ClassFolderToAnotherClass", "app/folders/8a", "app/folders/8b", "8a\\Other Pupil"},
        LinkCase{"ClassFolderDangling", "app/folders/8a", "", "8a\\Petrov Ivan"},
        LinkCase{"PrivilegedFolderToAnOutsideFolder", "app/folders/Sidorova Anna", "outside/dir", "Sidorova Anna"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same copies where nothing is planted are made: the refusals above are
// the links' doing.
TEST_F(PersonalAreaTest, WithoutALinkTheCopiesAreMade) {
  for (const char* folder : {"8a\\Petrov Ivan", "8a/Petrov Ivan", "8a\\.\\Petrov Ivan", "8a\\dir", "Sidorova Anna"})
    EXPECT_TRUE(SaveToPersonalFolder(media_, "lesson1.dfg", folder, "doc")) << folder;
  EXPECT_EQ(ReadFile(P("app/folders/8a/Petrov Ivan/lesson1.doc")), "the companion document");
  EXPECT_EQ(ReadFile(P("app/folders/Sidorova Anna/lesson1.doc")), "the companion document");
  EXPECT_TRUE(SaveToPath(media_, "lesson1.dfg", text::Utf8ToAnsi(P("chosen.doc")), "doc"));
  EXPECT_EQ(ReadFile(P("chosen.doc")), "the companion document");
}

// ".." in the user folder never passes, also where it would come back inside
// (another pupil's folder, the class folder, the folders folder).
TEST_F(PersonalAreaTest, AParentLevelInTheUserFolderIsRefusedWhereverItLeads) {
  const auto before = Snapshot(P("app"));
  for (const char* folder : {"8a\\..\\8b\\Other Pupil", "8a/Petrov Ivan/..", "8a\\Petrov Ivan\\..\\..",
                             "8a\\.\\Petrov Ivan\\..\\Petrov Ivan", "..", "..\\..\\outside"})
    EXPECT_FALSE(SaveToPersonalFolder(media_, "lesson1.dfg", folder, "doc")) << folder;
  EXPECT_EQ(Snapshot(P("app")), before);
  EXPECT_FALSE(Exists(P("outside/lesson1.doc")));
}

// The companion file comes from the media folder only.
TEST_F(PersonalAreaTest, TheSourceMustLieInItsMediaFolder) {
  for (const char* name : {"..\\..\\app\\settings.con", "../../app/settings.con", "..\\..\\outside\\victim.dfg"}) {
    const AnsiString kind = std::string(name).find("victim") != std::string::npos ? "doc" : "conf";
    EXPECT_FALSE(SaveToPersonalFolder(media_, name, "8a\\Petrov Ivan", kind)) << name;
    EXPECT_FALSE(SaveToPath(media_, name, text::Utf8ToAnsi(P("chosen")), kind)) << name;
  }
  EXPECT_TRUE(fs::is_empty(P("app/folders/8a/Petrov Ivan")));
  EXPECT_FALSE(Exists(P("chosen")));
}

// A companion file that is a link in the media folder, or that lies in a
// linked folder there, is not read: what the link leads to is no part of
// the media folder.
TEST_F(PersonalAreaTest, ALinkInTheMediaFolderIsNotCopied) {
  WriteFile(P("outside/dir/lesson2.doc"), "outside's");
  fs::create_symlink(P("outside/victim.doc"), P("media/table/lesson3.doc"));
  fs::create_symlink(P("outside/dir"), P("media/table/sub"));
  fs::create_directories(P("app/folders/8a/Petrov Ivan/sub"));
  for (const char* name : {"lesson3.dfg", "sub\\lesson2.dfg", "sub/lesson2.dfg"}) {
    EXPECT_FALSE(SaveToPersonalFolder(media_, name, "8a\\Petrov Ivan", "doc")) << name;
    EXPECT_FALSE(SaveToPath(media_, name, text::Utf8ToAnsi(P("chosen.doc")), "doc")) << name;
  }
  EXPECT_FALSE(Exists(P("chosen.doc")));
  EXPECT_TRUE(fs::is_empty(P("app/folders/8a/Petrov Ivan/sub")));
  EXPECT_EQ(Snapshot(P("app/folders/8a/Petrov Ivan")).size(), 1u);
}

// ---- Deleting a tree that holds links ----------------------------------------

// The pupil's folder holds links to an outside file and folder (read-only
// both), a dangling link and a read-only subfolder with its own link; the
// deletion removes the folder and changes nothing the links lead to.
class DeleteTreeTest : public PersonalAreaTest {
protected:
  void DeleteTreeWithLinks() const;
};

void DeleteTreeTest::DeleteTreeWithLinks() const {
  const std::string me = P("app/folders/8a/Petrov Ivan");
  fs::create_directories(me + "/sub");
  WriteFile(me + "/report.html", "r");
  fs::create_symlink(P("outside/victim.doc"), me + "/file-link");
  fs::create_symlink(P("outside/dir"), me + "/folder-link");
  fs::create_symlink(P("outside/nothing-here"), me + "/dangling");
  fs::create_symlink(P("outside/victim.doc"), me + "/sub/deeper-link");
  WriteFile(me + "/sub/ro.txt", "ro");
  ::chmod((me + "/sub/ro.txt").c_str(), 0444);
  ::chmod((me + "/sub").c_str(), 0555);
  ::chmod(me.c_str(), 0555);
  const auto outside = Snapshot(P("outside"));
  struct stat st;
  ASSERT_EQ(::stat(P("outside/victim.doc").c_str(), &st), 0);
  ASSERT_EQ(st.st_mode & 07777, 0444u);

  EXPECT_NO_THROW(DeleteTree(text::Utf8ToAnsi(me)));
  EXPECT_FALSE(Exists(me));
  EXPECT_EQ(Snapshot(P("outside")), outside);
  ASSERT_EQ(::stat(P("outside/victim.doc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  ASSERT_EQ(::stat(P("outside/dir").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);
  EXPECT_FALSE(Exists(P("outside/nothing-here")));
}

TEST_F(DeleteTreeTest, NothingThatItsLinksLeadToChanges) { DeleteTreeWithLinks(); }

// The same where permission bits hold: as an unprivileged user the read-only
// folders of the tree need their write permission back to be emptied.
TEST_F(DeleteTreeTest, NothingThatItsLinksLeadToChangesAsAnUnprivilegedUser) {
  const bool ran = RunUnprivileged([this] {
    TempDir own;
    Make(own.path());
    DeleteTreeWithLinks();
    ::chmod(P("outside/dir").c_str(), 0755);
  });
  if (!ran) GTEST_SKIP() << "NOT RUN: the rights of an unprivileged user could not be taken";
}

// ---- A full disk ---------------------------------------------------------------

// The program folder on a small file system that is full: copies and their
// replacements fail, and the files they would have replaced stay whole.
TEST(FullDiskTest, AFailedCopyKeepsTheOlderFileWhole) {
  UseTestSettings();
  ScopedTmpfs disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "NOT RUN: no full disk to test with: " << disk.error();
  TempDir media;
  WriteFile(media.file("lesson1.doc"), std::string(128 * 1024, 'n'));
  const std::string me = disk.path() + "/folders/8a/Petrov Ivan";
  fs::create_directories(me);
  WriteFile(me + "/lesson1.doc", "the older copy");
  WriteFile(disk.path() + "/chosen.doc", "the older chosen file");
  AppDir = text::Utf8ToAnsi(disk.path()) + "\\";
  disk.Fill();

  EXPECT_FALSE(SaveToPersonalFolder(media.ansi(), "lesson1.dfg", "8a\\Petrov Ivan", "doc"));
  EXPECT_EQ(ReadFile(me + "/lesson1.doc"), "the older copy");
  EXPECT_FALSE(SaveToPath(media.ansi(), "lesson1.dfg", text::Utf8ToAnsi(disk.path() + "/chosen.doc"), "doc"));
  EXPECT_EQ(ReadFile(disk.path() + "/chosen.doc"), "the older chosen file");
  // Nothing half-written is left behind.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(me)) entries += e.path().filename() != "lesson1.doc";
  EXPECT_EQ(entries, 0u);
  AppDir.clear();
}

// ---- The folders that names give ------------------------------------------------

TEST(PersonalFolderNamesTest, OnlyPlainNamesGiveAFolder) {
  struct Case {
    AnsiString classPart, surname, name, pupil, own;
  };
  const AnsiString none = NoPersonalFolder();
  const Case cases[] = {
      {"8a", "Petrov", "Ivan", "8a\\Petrov Ivan", "Petrov Ivan"},
      {"8а"_cp, "Петров"_cp, "Иван"_cp, "8а\\Петров Иван"_cp, "Петров Иван"_cp},
      {"8a", "..", "..", "8a\\.. ..", ".. .."},  // one level of its own, not a parent
      {"8a", "..\\8b\\Other", "Ivan", none, none},
      {"8a", "../8b/Other", "Ivan", none, none},
      {"8a", "Petrov", "\\..", none, none},
      {"8a", "/tmp/x", "Ivan", none, none},
      {"8a", AnsiString("Pet\0rov", 7), "Ivan", none, none},
      {"", "Sidorova", "Anna", none, "Sidorova Anna"},  // no class: no pupil's folder
      {".", "Sidorova", "Anna", none, "Sidorova Anna"},
      {"..", "Sidorova", "Anna", none, "Sidorova Anna"},
      {"8a\\..", "Petrov", "Ivan", none, "Petrov Ivan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PupilFolder(c.classPart, c.surname, c.name, '\\'), c.pupil) << text::AnsiToUtf8(c.surname);
    EXPECT_EQ(OwnFolder(c.surname, c.name), c.own) << text::AnsiToUtf8(c.surname);
  }
  EXPECT_EQ(PupilFolder("8a", "Petrov", "Ivan", '/'), "8a/Petrov Ivan");
  // The folder of nobody's own is refused by every operation.
  AppDir = testing_support::TempDir().ansi();
  EXPECT_FALSE(ForcePersonalDirs(none));
  EXPECT_FALSE(PersonalFolderExists(none));
  EXPECT_FALSE(WritePersonalFile(none, "x.txt", "x", 1));
  EXPECT_TRUE(PersonalFileNames(none).empty());
  AppDir.clear();
}

} // namespace
