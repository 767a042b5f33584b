// The media type catalogue, the ordered map it rests on, and the test of a
// Flash movie file.
#include "content/uAssocArray.h"
#include "content/uMediaTypes.h"
#include "platform/flash/FlashPlayer.h"
#include "tools/swfgen/swfgen.h"

#include "FlashTestUtil.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace testing_support;

// ---- TAssocStringArray ------------------------------------------------------

TEST(AssocStringArrayTest, KeepsOrderAndAnswersTheFirstEqualKey) {
  TAssocStringArray m;
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.GetValue("a"), "");
  EXPECT_EQ(m.GetValue(""), "");

  m.Add("a", "1");
  m.Add("a", "2");  // a second pair, nothing replaced
  m.Add("", "empty key");
  m.Add("Ключ"_cp, "");
  EXPECT_EQ(m.Count(), 4);
  EXPECT_EQ(m.Keys, (std::vector<AnsiString>{"a", "a", "", "Ключ"_cp}));
  EXPECT_EQ(m.Values, (std::vector<AnsiString>{"1", "2", "empty key", ""}));

  const std::pair<AnsiString, AnsiString> lookups[] = {
      {"a", "1"}, {"A", ""}, {"a ", ""}, {"", "empty key"}, {"Ключ"_cp, ""}, {"ключ"_cp, ""}, {"b", ""},
  };
  for (const auto& [key, value] : lookups) EXPECT_EQ(m.GetValue(key), value) << text::AnsiToUtf8(key);
  EXPECT_TRUE(m.Has("Ключ"_cp));  // present with an empty value
  EXPECT_FALSE(m.Has("b"));
}

// ---- TMediaObjects ------------------------------------------------------------

struct TypeRow {
  const char* key;
  const char* caption;  // UTF-8 here
  bool printable, savable;
};

// The whole catalogue; the folder name equals the key in every row.
const TypeRow kCatalogue[] = {
    {"table", "Таблица", true, true},           {"animation", "Анимация", false, false},
    {"video", "Видео", false, false},           {"biography", "Биография", true, true},
    {"description", "Описание", false, true},   {"geomap", "Карта", true, true},
    {"interact", "Модель", true, true},         {"interest", "Это интересно", true, true},
    {"photo", "Фотография", true, true},        {"picture", "Рисунок", true, true},
    {"slide", "Слайд-шоу", false, true},        {"sport", "Физкультура", false, true},
    {"vocab", "Словарь", true, true},           {"xrestomatia", "Хрестоматия", true, true},
    {"graphics_3D", "Трёхмерная модель", false, false},
};

TEST(MediaObjectsTest, HoldsEveryTypeWithItsFolderCaptionAndPermissions) {
  const TMediaObjects m;
  for (const auto& row : kCatalogue) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(m.GetFolder(row.key), "data\\" + std::string(row.key) + "\\");
    EXPECT_EQ(m.GetCaption(row.key), text::Utf8ToAnsi(row.caption));
    EXPECT_EQ(m.IsPrintable(row.key), row.printable);
    EXPECT_EQ(m.IsSavable(row.key), row.savable);
  }
  // Each map holds the 15 types in the table's order.
  for (const TAssocStringArray* map : {&m.Folders, &m.Captions, &m.Printable, &m.Savable}) {
    ASSERT_EQ(map->Count(), static_cast<int>(std::size(kCatalogue)));
    for (std::size_t i = 0; i < std::size(kCatalogue); ++i) EXPECT_EQ(map->Keys[i], kCatalogue[i].key);
  }
  EXPECT_EQ(m.GetCaption("graphics_3D"), "\xD2\xF0\xB8\xF5\xEC\xE5\xF0\xED\xE0\xFF \xEC\xEE\xE4\xE5\xEB\xFC");  // with ё
}

TEST(MediaObjectsTest, UnknownTypesHaveNoFolderCaptionOrPermission) {
  const TMediaObjects m;
  for (const AnsiString key : {"Photo", "PHOTO", "photo ", " photo", "graphics_3d", "", "browse", "data\\photo",
                               "фото"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(m.GetFolder(key), "");
    EXPECT_EQ(m.GetCaption(key), "");
    EXPECT_FALSE(m.IsPrintable(key));
    EXPECT_FALSE(m.IsSavable(key));
  }
}

// ---- CheckMovie ---------------------------------------------------------------

// The player engine started as the shell starts it, from the program's
// resource "FLASHOCX".
class CheckMovieTest : public flashtest::PlayerTest {
protected:
  // Writes the file and answers CheckMovie of its 8-bit path with "\".
  bool Check(const std::string& name, const swfgen::Bytes& bytes) {
    WriteFile(tmp_.file(name), bytes);
    return TMediaObjects().CheckMovie(tmp_.ansi() + text::Utf8ToAnsi(name));
  }

  TempDir tmp_;
};

swfgen::Bytes OneFrame(swfgen::Compression c = swfgen::Compression::None) {
  swfgen::Movie m;
  m.frame().stop();
  return m.build(c);
}

TEST_F(CheckMovieTest, AcceptsMoviesWithFrames) {
  EXPECT_TRUE(Check("start.swf", OneFrame()));
  EXPECT_TRUE(Check("zlib.swf", OneFrame(swfgen::Compression::Zlib)));
  EXPECT_TRUE(Check("lzma.swf", OneFrame(swfgen::Compression::Lzma)));
  EXPECT_TRUE(Check("Меню книги.swf", OneFrame()));  // a Cyrillic name
  swfgen::Movie many;
  many.frames(3);
  EXPECT_TRUE(Check("three.swf", many.build()));
  // The first frame's scripts run while the movie loads; one that asks the
  // host for something, or never ends, leaves the test to answer all the same.
  swfgen::Movie asking;
  asking.frame().fscommand("askLogin", "").label("again").jump("again");
  EXPECT_TRUE(Check("asking.swf", asking.build()));
}

TEST_F(CheckMovieTest, RefusesEverythingElse) {
  const swfgen::Bytes good = OneFrame();
  swfgen::Movie none;
  none.frameCount(0);
  swfgen::Bytes truncated(good.begin(), good.begin() + 10);
  swfgen::Bytes wrongSignature = good;
  wrongSignature[0] = 'X';
  const std::string text = "<html>not a movie</html>";
  struct Case {
    const char* name;
    swfgen::Bytes bytes;
  };
  const Case cases[] = {
      {"empty.swf", {}},
      {"noframes.swf", none.build()},
      {"truncated.swf", truncated},
      {"signature.swf", wrongSignature},
      {"page.swf", swfgen::Bytes(text.begin(), text.end())},
  };
  for (const auto& c : cases) EXPECT_FALSE(Check(c.name, c.bytes)) << c.name;

  const TMediaObjects m;
  EXPECT_FALSE(m.CheckMovie(tmp_.ansi() + "missing.swf"));
  std::filesystem::create_directory(tmp_.file("folder.swf"));
  EXPECT_FALSE(m.CheckMovie(tmp_.ansi() + "folder.swf"));
  EXPECT_FALSE(m.CheckMovie(""));
}

TEST_F(CheckMovieTest, WithoutTheEngineNoMoviePasses) {
  WriteFile(tmp_.file("start.swf"), OneFrame());
  flash::ResetEngine();
  EXPECT_FALSE(TMediaObjects().CheckMovie(tmp_.ansi() + "start.swf"));
}

} // namespace
