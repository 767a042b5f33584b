// Desktop links: freedesktop link files in the desktop folder of the XDG
// user directories, made and removed for personal folders.
#include "content/uMisc.h"
#include "platform/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A home of its own: XDG_CONFIG_HOME with a user-dirs.dirs that names the
// desktop folder, XDG_DATA_HOME for the applications folder.
class ShortcutsTest : public ::testing::Test {
protected:
  // The folders come first because the code under test looks for them and makes none of its own:
  // without a desktop folder no link is written. user-dirs.dirs has to be in place before the
  // first shortcut call, since it is what leads that call to this desktop.
  void SetUp() override {
    fs::create_directories(home.file("config"));
    fs::create_directories(home.file("Рабочий стол"));
    fs::create_directories(home.file("data/applications"));
    fs::create_directories(home.file("app/folders/8a/Petrov Ivan"));
    WriteFile(home.file("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + home.file("Рабочий стол") + "\"\n");
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    // home.ansi() ends in a separator already, so only the folder name is appended.
    AppDir = home.ansi() + "app\\";
  }
  // The environment and AppDir belong to the whole process and would otherwise carry this temp
  // home into the next test.
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    AppDir.clear();
  }

  // Without a name this gives the desktop folder itself, with a slash at its end.
  std::string Desktop(const std::string& name = "") const { return home.file("Рабочий стол/" + name); }
  // Reads AppDir at the moment of the call, so a test that sets another program folder must do so
  // before asking for a path.
  AnsiString Pupil(const std::string& classFolder, const std::string& name) const {
    return AppDir + "folders\\" + text::Utf8ToAnsi(classFolder) + "\\" + text::Utf8ToAnsi(name);
  }
  // Counts entries of every kind, folders included, but only on the top level. The desktop folder
  // must exist, or the iterator throws.
  std::size_t DesktopFiles() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(Desktop()), fs::directory_iterator()));
  }

  TempDir home;
};

TEST_F(ShortcutsTest, DesktopLinkToAPersonalFolder) {
  CreateDesktopShortcut(Pupil("8a", "Petrov Ivan"));
  const std::string link = Desktop("Вельмира Petrov Ivan.desktop");
  ASSERT_TRUE(Exists(link));
  // The whole text is compared, so the order of the keys counts too. URL is percent-encoded (a
  // blank becomes %20), while Path is plain text and names the folder above the target.
  EXPECT_EQ(ReadFile(link), "[Desktop Entry]\n"
                            "Version=1.0\n"
                            "Type=Link\n"
                            "Name=Вельмира Petrov Ivan\n"
                            "Comment=Description\n"
                            "URL=file://" + home.path() + "/app/folders/8a/Petrov%20Ivan\n"
                            "Path=" + home.path() + "/app/folders/8a/\n");
  DeleteDesktopShortcut("Petrov Ivan");
  EXPECT_FALSE(Exists(link));
  EXPECT_EQ(DesktopFiles(), 0u);
}

// Creation takes the name from the last level of a path, deletion gets the bare name; both must
// arrive at the same file. Cutting an extension off "Petrov I." would lose its dot and miss
// "Petrov I..desktop".
TEST_F(ShortcutsTest, DeletionFindsTheLinkOfEveryName) {
  struct Case {
    const char* name;
    const char* linkFile;
  };
  const Case cases[] = {
      {"Петров Иван", "Вельмира Петров Иван.desktop"},
      {"Petrov I.", "Вельмира Petrov I..desktop"},        // a dot is part of the name
      {"Petrov I.V.", "Вельмира Petrov I.V..desktop"},
      {"o'Brien John", "Вельмира o'Brien John.desktop"},
  };
  for (const auto& c : cases) {
    CreateDesktopShortcut(Pupil("8b", c.name));
    EXPECT_TRUE(Exists(Desktop(c.linkFile))) << c.name;
    DeleteDesktopShortcut(text::Utf8ToAnsi(c.name));
    EXPECT_FALSE(Exists(Desktop(c.linkFile))) << c.name;
  }
  EXPECT_EQ(DesktopFiles(), 0u);
}

// The class is no part of the link's name, so the second call replaces the first link, which then
// points into 8b, and one deletion removes it for both pupils.
TEST_F(ShortcutsTest, NamesakesShareOneLink) {
  CreateDesktopShortcut(Pupil("8a", "Petrov Ivan"));
  CreateDesktopShortcut(Pupil("8b", "Petrov Ivan"));
  EXPECT_EQ(DesktopFiles(), 1u);
  EXPECT_NE(ReadFile(Desktop("Вельмира Petrov Ivan.desktop")).find("/folders/8b/Petrov%20Ivan\n"), std::string::npos);
  DeleteDesktopShortcut("Petrov Ivan");
  EXPECT_EQ(DesktopFiles(), 0u);
}

TEST_F(ShortcutsTest, DeletionStaysInTheDesktopFolder) {
  WriteFile(Desktop("other.desktop"), std::string("[Desktop Entry]\n"));
  WriteFile(home.file("victim.desktop"), std::string("[Desktop Entry]\n"));
  // This folder makes the climbing names below resolvable: "Вельмира x/../../victim.desktop" would
  // lead to victim.desktop in the home folder, and the backslash form to other.desktop. Without it
  // those paths would lead nowhere and the test would prove nothing.
  fs::create_directories(Desktop("Вельмира x"));
  DeleteDesktopShortcut("Nobody Here");  // a pupil who never had a link
  DeleteDesktopShortcut("x/../../victim");
  DeleteDesktopShortcut("x\\..\\other");
  EXPECT_TRUE(Exists(Desktop("other.desktop")));
  EXPECT_TRUE(Exists(home.file("victim.desktop")));
}

TEST_F(ShortcutsTest, NoDesktopFolderNoLink) {
  fs::remove_all(Desktop());
  CreateDesktopShortcut(Pupil("8a", "Petrov Ivan"));
  DeleteDesktopShortcut("Petrov Ivan");
  EXPECT_FALSE(Exists(Desktop()));
}

TEST_F(ShortcutsTest, LocationsByMode) {
  fs::create_directories(home.file("links"));
  fs::create_directories(Desktop("Школа"));
  const AnsiString target = Pupil("8a", "Petrov Ivan");
  struct Case {
    int mode;
    const char* subFolder;
    std::string link;  // "" for none
  };
  const Case cases[] = {
      {0, "", Desktop("Вельмира Petrov Ivan.desktop")},
      {0, "Школа", Desktop("Школа/Вельмира Petrov Ivan.desktop")},
      {0, "missing", ""},
      {1, "", ""},
      {2, "", ""},
      {3, "", home.file("data/applications/Вельмира Petrov Ivan.desktop")},
      {4, "", ""},
      {4, "links", home.file("links/Вельмира Petrov Ivan.desktop")},
      {5, "", ""},
  };
  for (const auto& c : cases) {
    // Mode 4 takes a full path, mode 0 a folder name below the desktop.
    const std::string sub = c.mode == 4 && *c.subFolder ? home.file(c.subFolder) : c.subFolder;
    // A preset value shows that linkPath is left alone when no link is made.
    AnsiString linkPath = "unchanged";
    CreateShortcut(target, std::uint8_t(c.mode), text::Utf8ToAnsi(sub), "", "", "Папка ученика", linkPath);
    if (c.link.empty()) {
      EXPECT_EQ(linkPath, "unchanged") << c.mode << " " << c.subFolder;
      continue;
    }
    EXPECT_TRUE(Exists(c.link)) << c.mode << " " << c.subFolder;
    EXPECT_EQ(fs1251::ToPosix(linkPath), c.link) << c.mode;
  }
  // The link inside Школа is not counted, as the count does not descend.
  EXPECT_EQ(DesktopFiles(), 2u);  // the link and the folder Школа
}

TEST_F(ShortcutsTest, WorkingDirectoryAndValuesOnOneLine) {
  AnsiString linkPath;
  // The given working directory replaces the target's parent in Path, and the arguments appear
  // nowhere. The line feed and the backslash in the description are written as \n and \\, so that
  // the value cannot spill into a line of its own.
  CreateShortcut(Pupil("8a", "Petrov Ivan"), 0, "", AppDir, "--ignored", "two\nlines\\", linkPath);
  const std::string text = ReadFile(Desktop("Вельмира Petrov Ivan.desktop"));
  EXPECT_NE(text.find("\nComment=two\\nlines\\\\\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPath=" + home.path() + "/app/\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("ignored"), std::string::npos);
}

// A home, a desktop or a program folder under a name that code page 1251
// cannot write (the user's name, the desktop's name in his language): the
// link lies on that very desktop and points at that very folder.
TEST_F(ShortcutsTest, DesktopAndProgramFolderOutsideTheCodePage) {
  struct Case {
    const char* home;
    const char* desktop;
  };
  const Case cases[] = {{"Łukasz", "Pulpit"},          {"Jürgen", "Schreibtisch"}, {"Lee", "デスクトップ"},
                        {"Ivan", "Рабочий стол 😀"}, {"a\\b", "Desktop"},      {"Žofie", "Plocha"}};
  for (const auto& c : cases) {
    const std::string user = home.file(std::string("users/") + c.home);
    const std::string desktop = user + "/" + c.desktop;
    fs::create_directories(desktop);
    fs::create_directories(user + "/book/folders/8a/Petrov Ivan");
    // Rewritten in each round, so the desktop has to be looked up anew for every case.
    WriteFile(home.file("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
    AppDir = fs1251::FromNative(user + "/book") + "\\";
    CreateDesktopShortcut(Pupil("8a", "Petrov Ivan"));
    const std::string link = desktop + "/Вельмира Petrov Ivan.desktop";
    ASSERT_TRUE(Exists(link)) << c.home << " " << c.desktop;
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(user + "/book/folders/8a/Petrov Ivan"));
    EXPECT_NE(ReadFile(link).find("URL=" + folder.toEncoded().toStdString() + "\n"), std::string::npos)
        << ReadFile(link);
    std::string path = user + "/book/folders/8a/";  // a value writes a backslash twice
    // The step of 2 passes both the inserted backslash and the original one: in a\b the search
    // goes on at b. A step of 1 would find the original again and never end.
    for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2) path.insert(at, 1, '\\');
    EXPECT_NE(ReadFile(link).find("Path=" + path + "\n"), std::string::npos) << ReadFile(link);
    DeleteDesktopShortcut("Petrov Ivan");
    EXPECT_FALSE(Exists(link)) << c.home << " " << c.desktop;
  }
  fs1251::ClearNativeRoots();
}

} // namespace
