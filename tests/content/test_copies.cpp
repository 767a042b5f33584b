// Deciphered copies of companion documents and pictures into a pupil's
// personal folder or to a chosen path.
#include "content/uDecryptor.h"
#include "JpegFixture.h"
#include "content/uMisc.h"
#include "platform/jpeg/Jpeg.h"

#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string Picture() {
  const Bytes b = SolidJpeg(8, 8, qRgb(200, 30, 30));
  return std::string(b.begin(), b.end());
}

// XOR undoes itself, so this makes the stored form from the plain bytes. The key is a single
// character, the default media key of the test settings.
std::string Enciphered(const std::string& plain) {
  std::string out(plain.size(), '\0');
  XorBytes(reinterpret_cast<const std::uint8_t*>(plain.data()), reinterpret_cast<std::uint8_t*>(out.data()),
           plain.size(), AnsiString(1, char(TestSettings().defaultMediaKey)));
  return out;
}

// A program folder with "folders\8a\Petrov Ivan" and a media folder beside it.
class CopiesTest : public ::testing::Test {
protected:
  // AppDir and media are texts with "\", as the program takes them, while the directories are made
  // through paths with "/". The media folder lies beside app, not in it.
  void SetUp() override {
    UseTestSettings();
    fs::create_directories(root.file("app/folders/8a/Petrov Ivan"));
    fs::create_directories(root.file("media/photo"));
    AppDir = root.ansi() + "app\\";
    media = root.ansi() + "media\\photo\\";
  }
  // AppDir outlives the fixture, so it must not keep the path of a folder made for one test.
  void TearDown() override { AppDir.clear(); }

  std::string App(const std::string& rel) const { return root.file("app/" + rel); }
  void Media(const std::string& name, const std::string& bytes) const {
    WriteFile(root.file("media/photo/" + name), bytes);
  }

  TempDir root;
  AnsiString media;
};

// One row of the table below: the file put into the media folder, the arguments of the call and
// the copy expected. An empty copy means that the call must answer false.
struct PersonalCase {
  const char* name;
  const char* mediaFile;   // the stored companion file in the media folder
  std::string stored;
  const char* fileName;    // the media object's file name
  const char* userFolder;  // UTF-8
  const char* kind;
  const char* copy;        // expected copy below app/, "" for none
  std::string content;     // expected content of the copy
};

// The stored name is the object's file name without its last three characters, plus the kind:
// "lesson1.dfg" gives "lesson1." + "doc", "pic.jpeg" gives "pic.j" + "jpg", and "ab" gives just
// "doc". Documents are expected byte for byte as stored, still enciphered, while an enciphered
// picture must arrive deciphered.
TEST_F(CopiesTest, SaveToPersonalFolder) {
  const std::string doc = Enciphered("{\\rtf1 lesson}");
  const std::string picture = Picture();
  const std::vector<PersonalCase> cases = {
      {"document of a Flash object", "lesson1.doc", doc, "lesson1.dfg", "8a\\Petrov Ivan", "doc",
       "folders/8a/Petrov Ivan/lesson1.doc", doc},
      {"enciphered picture", "photo7.jpg", Enciphered(picture), "photo7.vcx", "8a\\Petrov Ivan", "jpg",
       "folders/8a/Petrov Ivan/photo7.jpg", picture},
      {"four-letter extension loses three characters", "pic.jjpg", picture, "pic.jpeg", "8a\\Petrov Ivan", "jpg",
       "folders/8a/Petrov Ivan/pic.jjpg", picture},
      {"name shorter than three characters", "doc", doc, "ab", "8a\\Petrov Ivan", "doc",
       "folders/8a/Petrov Ivan/doc", doc},
      {"nobody logged in", "lesson1.doc", doc, "lesson1.dfg", "", "doc", "folders/lesson1.doc", doc},
      {"two missing levels are made", "lesson1.doc", doc, "lesson1.dfg", "9b\\Сидоров Пётр", "doc",
       "folders/9b/Сидоров Пётр/lesson1.doc", doc},
      {"\"/\" is one level: its class folder exists", "lesson1.doc", doc, "lesson1.dfg", "8a/Orlova Anna", "doc",
       "folders/8a/Orlova Anna/lesson1.doc", doc},
      {"\"/\" is one level: its class folder is missing", "lesson1.doc", doc, "lesson1.dfg", "7c/Orlova Anna", "doc",
       "", ""},
      {"missing companion", "other.doc", doc, "lesson1.dfg", "8a\\Petrov Ivan", "doc", "", ""},
      {"companion that is no picture either way", "photo7.jpg", "no picture", "photo7.vcx", "8a\\Petrov Ivan", "jpg",
       "", ""},
  };
  for (const auto& c : cases) {
    // Ensures that the 9b row starts with both of its levels missing.
    fs::remove_all(App("folders/9b"));
    Media(c.mediaFile, c.stored);
    const bool copied = SaveToPersonalFolder(media, c.fileName, text::Utf8ToAnsi(c.userFolder), c.kind);
    EXPECT_EQ(copied, std::string(c.copy) != "") << c.name;
    if (copied) {
      EXPECT_EQ(ReadFile(App(c.copy)), c.content) << c.name;
    }
    // Without this, the row for a missing companion would find the lesson1.doc of an earlier row.
    fs::remove(root.file(std::string("media/photo/") + c.mediaFile));
  }
  // The refused "7c/Orlova Anna" must not leave a class folder behind: "/" does not part levels,
  // so 7c is not made as one.
  EXPECT_FALSE(Exists(App("folders/7c")));
}

// The folder and the name must still be joined with a separator, or "photolesson1.doc" would be
// looked for.
TEST_F(CopiesTest, SourceFolderWithoutItsBackslash) {
  Media("lesson1.doc", "doc");
  EXPECT_TRUE(SaveToPersonalFolder(root.ansi() + "media\\photo", "lesson1.dfg", "8a\\Petrov Ivan", "doc"));
  EXPECT_EQ(ReadFile(App("folders/8a/Petrov Ivan/lesson1.doc")), "doc");
}

// Folders are taken from app/folders, so ".." means app and "..\..\elsewhere" lies beside app. The
// companion exists, so a false answer comes from the folder argument and not from a missing
// source.
TEST_F(CopiesTest, NothingOutsideThePersonalArea) {
  Media("lesson1.doc", "doc");
  const char* const outside[] = {
      "..",                       // the program folder itself
      "..\\..\\elsewhere",        // above it
      "8a\\..\\..\\escaped",      // through a class folder
      "../sideways",              // the other separator
      "..\\evil\\..\\folders\\8a",  // ends inside, but passes a level outside
      "/tmp/absolute",
  };
  for (const char* folder : outside) EXPECT_FALSE(SaveToPersonalFolder(media, "lesson1.dfg", folder, "doc")) << folder;

  EXPECT_FALSE(Exists(App("lesson1.doc")));
  EXPECT_FALSE(Exists(root.file("elsewhere")));
  EXPECT_FALSE(Exists(root.file("escaped")));
  EXPECT_FALSE(Exists(App("sideways")));
  EXPECT_FALSE(Exists(App("evil")));
  // The path through evil would end here: up to app, into evil, back to app, then folders and 8a.
  EXPECT_FALSE(Exists(App("folders/8a/lesson1.doc")));
  // A ".." level is refused also where the path would come back inside:
  // it could as well lead into another pupil's folder. A "." level is fine.
  EXPECT_FALSE(SaveToPersonalFolder(media, "lesson1.dfg", "8a\\.\\Petrov Ivan\\..\\Petrov Ivan", "doc"));
  EXPECT_FALSE(Exists(App("folders/8a/Petrov Ivan/lesson1.doc")));
  EXPECT_TRUE(SaveToPersonalFolder(media, "lesson1.dfg", "8a\\.\\Petrov Ivan", "doc"));
  EXPECT_EQ(ReadFile(App("folders/8a/Petrov Ivan/lesson1.doc")), "doc");
}

TEST_F(CopiesTest, SaveToPath) {
  const std::string picture = Picture();
  Media("photo7.jpg", Enciphered(picture));
  WriteFile(root.file("chosen.jpg"), std::string("an older file"));
  const AnsiString chosen = root.ansi() + "chosen.jpg";

  EXPECT_TRUE(SaveToPath(media, "photo7.vcx", chosen, "jpg"));
  EXPECT_EQ(ReadFile(root.file("chosen.jpg")), picture);  // replaced, deciphered
  // Unlike a personal folder, a chosen path gets no missing folder made for it.
  EXPECT_FALSE(SaveToPath(media, "photo7.vcx", root.ansi() + "missing\\chosen.jpg", "jpg"));
  EXPECT_FALSE(Exists(root.file("missing")));
  // No other.jpg is stored, and the failure must not leave an empty target behind.
  EXPECT_FALSE(SaveToPath(media, "other.vcx", root.ansi() + "other.jpg", "jpg"));
  EXPECT_FALSE(Exists(root.file("other.jpg")));
}

} // namespace
