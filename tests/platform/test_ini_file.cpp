// The ini file in the Windows profile format.
#include "platform/IniFile.h"

#include "platform/Errors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class IniFileTest : public ::testing::Test {
protected:
  AnsiString Name() const { return tmp_.ansi() + "вельмира.ini"_cp; }
  std::string Disk() const { return ReadFile(tmp_.file("вельмира.ini")); }
  void Put(const std::string& content) { WriteFile(tmp_.file("вельмира.ini"), content); }
  TempDir tmp_;
};

TEST_F(IniFileTest, AMissingFileHasNoValuesAndTheFirstWriteCreatesIt) {
  TIniFile ini(Name());
  EXPECT_FALSE(ini.ValueExists("UserSettings", "LastSurname"));
  EXPECT_EQ(ini.ReadString("UserSettings", "LastSurname", "def"), "def");
  EXPECT_FALSE(Exists(tmp_.file("вельмира.ini")));
  ini.DeleteKey("UserSettings", "LastSurname");  // nothing to delete: no file either
  EXPECT_FALSE(Exists(tmp_.file("вельмира.ini")));

  ini.WriteString("UserSettings", "LastSurname", "C2E5");
  ini.WriteInteger("GeneralSettings", "FWid", 1024);
  ini.WriteInteger("GeneralSettings", "FHei", -1);
  ini.WriteString("UserSettings", "LastName", "AB");
  EXPECT_EQ(Disk(),
            "[UserSettings]\r\nLastSurname=C2E5\r\nLastName=AB\r\n"
            "[GeneralSettings]\r\nFWid=1024\r\nFHei=-1\r\n");
  EXPECT_EQ(ini.FileName(), Name());

  const TIniFile again(Name());
  EXPECT_EQ(again.ReadString("UserSettings", "LastName", ""), "AB");
  EXPECT_EQ(again.ReadString("GeneralSettings", "FWid", ""), "1024");
}

// Reading a file written by hand or by another program.
TEST_F(IniFileTest, ReadsTheProfileFormat) {
  Put("; comment\n"
      "TopLevel=ignored\n"
      "[ UserSettings ]\r\n"
      "  LastSurname =  C2E5  \r\n"
      ";LastName=commented\n"
      "LastClass=\"quoted value\"\n"
      "LastPassword='single'\n"
      "Half=\"open\n"
      "Empty=\n"
      "NoEquals\n"
      "Dup=first\n"
      "Dup=second\n"
      "[Other]\n"
      "LastName=elsewhere\n"
      "[usersettings]\n"
      "LastName=in a second section of the same name\n"
      "Tail=no newline");
  const TIniFile ini(Name());
  struct Case {
    const char* section;
    const char* key;
    const char* value;  // nullptr: does not exist
  };
  const Case cases[] = {
      {"UserSettings", "LastSurname", "C2E5"},     // blanks around name and value go
      {"usersettings", "LASTSURNAME", "C2E5"},     // names ignore Latin letter case
      {"UserSettings", "LastName", nullptr},       // commented out, and other sections do not count
      {"UserSettings", "LastClass", "quoted value"},
      {"UserSettings", "LastPassword", "single"},
      {"UserSettings", "Half", "\"open"},
      {"UserSettings", "Empty", ""},
      {"UserSettings", "NoEquals", nullptr},
      {"UserSettings", "Dup", "first"},
      {"UserSettings", "TopLevel", nullptr},
      {"Other", "LastName", "elsewhere"},
      {"Other", "Tail", nullptr},
      {"Missing", "LastName", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value != nullptr);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "?"), c.value ? c.value : "?");
  }
}

TEST_F(IniFileTest, WritesReplaceInPlaceAndAppendAfterTheSectionsLastKey) {
  Put("[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  TIniFile ini(Name());
  ini.WriteString("a", "X", "10");  // replaced where it is, in the new spelling
  ini.WriteString("A", "w", "4");   // after y, before the blank line
  ini.WriteString("B", "v", "5");
  ini.WriteString("C", "u", "Вельмира"_cp);
  EXPECT_EQ(Disk(), "[A]\r\nX=10\r\ny=2\r\nw=4\r\n\r\n[B]\r\nz=3\r\nv=5\r\n[C]\r\nu=\xC2\xE5\xEB\xFC\xEC\xE8\xF0\xE0\r\n");
}

TEST_F(IniFileTest, DeleteKeyRemovesOneLineAndIsSilentOtherwise) {
  Put("[UserSettings]\nLastSurname=1\nLastName=2\n[GeneralSettings]\nLastName=3\n");
  TIniFile ini(Name());
  ini.DeleteKey("UserSettings", "LastName");
  ini.DeleteKey("UserSettings", "LastName");  // already gone
  ini.DeleteKey("Missing", "LastName");
  EXPECT_FALSE(ini.ValueExists("UserSettings", "LastName"));
  EXPECT_EQ(ini.ReadString("GeneralSettings", "LastName", ""), "3");
  EXPECT_EQ(Disk(), "[UserSettings]\r\nLastSurname=1\r\n[GeneralSettings]\r\nLastName=3\r\n");
}

// A file that cannot be written: the write raises "Unable to write to
// <file>", the values written before stay, and the failed one is not kept.
TEST_F(IniFileTest, AFailedWriteRaisesAndKeepsTheEarlierState) {
  const AnsiString name = tmp_.ansi() + "нет\\velmira.ini"_cp;  // its folder does not exist
  TIniFile ini(name);
  try {
    ini.WriteString("UserSettings", "LastSurname", "AB");
    ADD_FAILURE() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.what(), "Unable to write to " + name);
  }
  EXPECT_FALSE(ini.ValueExists("UserSettings", "LastSurname"));
  EXPECT_THROW(ini.WriteInteger("GeneralSettings", "FWid", 1), EIniFileException);

  // A file that was read and then cannot be written again.
  Put("[UserSettings]\r\nLastSurname=1\r\n");
  TIniFile readable(Name());
  std::filesystem::remove(tmp_.file("вельмира.ini"));
  std::filesystem::create_directory(tmp_.file("вельмира.ini"));  // the name is now a folder
  EXPECT_THROW(readable.WriteString("UserSettings", "LastSurname", "2"), EIniFileException);
  EXPECT_EQ(readable.ReadString("UserSettings", "LastSurname", ""), "1");
  readable.DeleteKey("UserSettings", "LastSurname");  // fails silently and keeps the key
  EXPECT_TRUE(readable.ValueExists("UserSettings", "LastSurname"));
}

// On a full disk every write fails as a whole: the file keeps each value it
// had, the window size included, and nothing is left beside it.
TEST(IniFileFullDiskTest, AWriteThatDoesNotFitKeepsTheFileAsItWas) {
  testing_support::ScopedTmpfs disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "NOT RUN: no full disk to test with: " << disk.error();
  const std::string path = disk.path() + "/velmira.ini";
  const std::string before = "[UserSettings]\r\nLastSurname=C2E5\r\n[GeneralSettings]\r\nFWid=1024\r\nFHei=768\r\n";
  WriteFile(path, before);
  TIniFile ini(text::Utf8ToAnsi(path));
  disk.Fill();
  EXPECT_THROW(ini.WriteString("UserSettings", "LastPassword", std::string(32 * 1024, 'A')), EIniFileException);
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_THROW(ini.WriteInteger("GeneralSettings", "FWid", 1280), EIniFileException);
  EXPECT_EQ(ReadFile(path), before);
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(disk.path())) entries += e.path().filename() != ".filler";
  EXPECT_EQ(entries, 1u);
}

// A folder that takes no new file (beside an executable in a system folder)
// with a writable ini file in it: the file is still rewritten, in place.
// Permission bits hold only for an unprivileged user.
TEST(IniFileFolderTest, AReadOnlyFolderWithAWritableFileAsAnUnprivilegedUser) {
  const bool ran = testing_support::RunUnprivileged([] {
    TempDir own;
    const std::string path = own.file("velmira.ini");
    WriteFile(path, "[GeneralSettings]\r\nFWid=1\r\n");
    ::chmod(own.path().c_str(), 0555);
    TIniFile ini(text::Utf8ToAnsi(path));
    EXPECT_NO_THROW(ini.WriteInteger("GeneralSettings", "FWid", 1280));
    EXPECT_EQ(ReadFile(path), "[GeneralSettings]\r\nFWid=1280\r\n");
    // A read-only file there: the write fails and the file stays.
    ::chmod(path.c_str(), 0444);
    EXPECT_THROW(ini.WriteInteger("GeneralSettings", "FHei", 9), EIniFileException);
    EXPECT_EQ(ReadFile(path), "[GeneralSettings]\r\nFWid=1280\r\n");
    ::chmod(own.path().c_str(), 0755);
  });
  if (!ran) GTEST_SKIP() << "NOT RUN: the rights of an unprivileged user could not be taken";
}

} // namespace
