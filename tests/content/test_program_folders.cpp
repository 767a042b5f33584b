// The program folder and the content root: the install mode and the search
// for the content disc in a mount table made by the test, whose "discs" are
// folders of a temp folder.
#include "content/uMisc.h"
#include "platform/Drives.h"
#include "platform/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using namespace testing_support;
namespace stdfs = std::filesystem;

struct Mount {
  const char* device;
  const char* point;  // below the temp folder
  const char* type;
};

struct FolderCase {
  const char* name;
  const char* installMode;  // nullptr: no settings file at all
  std::vector<Mount> mounts;
  std::vector<const char*> markers;  // start.swf files (or folders, ending "/") below the temp folder
  const char* disc;                  // the expected content disc; nullptr: the program folder
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ProgramFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    cwd_ = stdfs::current_path();
    if (const char* v = std::getenv("XDG_CONFIG_DIRS")) savedConfig_ = v;
    ::setenv("XDG_CONFIG_DIRS", tmp_.file("config").c_str(), 1);
    stdfs::create_directories(tmp_.file("Программа"));
    stdfs::current_path(tmp_.file("Программа"));  // the working directory, not the executable's folder
  }
  void TearDown() override {
    stdfs::current_path(cwd_);
    if (savedConfig_) ::setenv("XDG_CONFIG_DIRS", savedConfig_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_DIRS");
    drives::SetMountTablePath("");
    ClearProgramFolders();
    fs1251::ClearNativeRoots();
  }

  void WriteSettings(const char* installMode) {
    stdfs::create_directories(tmp_.file("config/Tessaviron"));
    WriteFile(tmp_.file("config/Tessaviron/velmira_7_lantix.conf"),
              std::string("[General]\nInstallMode=\"") + installMode + "\"\n");
  }

  // The mount table writes a blank in a name as \040.
  static std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
  }

  void WriteMounts(const std::vector<Mount>& mounts) {
    std::string table = "/dev/sda1 / ext4 rw,relatime 0 0\n";
    for (const auto& m : mounts) {
      table += std::string(m.device) + " " + Escaped(tmp_.file(m.point)) + " " + m.type + " ro 0 0\n";
    }
    WriteFile(tmp_.file("mounts"), table);
    drives::SetMountTablePath(tmp_.file("mounts"));
  }

  AnsiString Root(const char* rel) const { return text::Utf8ToAnsi(tmp_.file(rel)); }

  TempDir tmp_;
  stdfs::path cwd_;
  std::optional<std::string> savedConfig_;
};

class FormProgramFoldersTest : public ProgramFoldersTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FormProgramFoldersTest, FormsAppDirAndDataDir) {
  const auto& c = GetParam();
  if (c.installMode) WriteSettings(c.installMode);
  for (const auto& m : c.mounts) stdfs::create_directories(tmp_.file(m.point));
  for (const std::string marker : c.markers) {
    if (marker.back() == '/') {
      stdfs::create_directories(tmp_.file(marker));
    } else {
      stdfs::create_directories(stdfs::path(tmp_.file(marker)).parent_path());
      WriteFile(tmp_.file(marker), "FWS");
    }
  }
  WriteMounts(c.mounts);

  EXPECT_EQ(ReadInstallMode(), c.installMode ? text::Utf8ToAnsi(c.installMode) : AnsiString());
  FormProgramFolders();
  const AnsiString appDir = Root("Программа") + "\\";
  EXPECT_EQ(AppDir, appDir);
  EXPECT_EQ(DataDir, c.disc ? Root(c.disc) + "\\" : appDir);
  EXPECT_EQ(fs1251::FileExists(DataDir + "start.swf"), c.disc != nullptr);
}

// The discs a, b, ... are folders of the temp folder mounted as optical discs.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormProgramFoldersTest,
    ::testing::Values(
        FolderCase{"NoSettingsFile", nullptr, {{"/dev/sr0", "a", "iso9660"}}, {"a/start.swf"}, nullptr},
        FolderCase{"NoMode", "", {{"/dev/sr0", "a", "iso9660"}}, {"a/start.swf"}, nullptr},
        FolderCase{"LowerCase", "dvd", {{"/dev/sr0", "a", "iso9660"}}, {"a/start.swf"}, nullptr},
        FolderCase{"TrailingBlank", "DVD ", {{"/dev/sr0", "a", "iso9660"}}, {"a/start.swf"}, nullptr},
        FolderCase{"LeadingBlank", " DVD", {{"/dev/sr0", "a", "iso9660"}}, {"a/start.swf"}, nullptr},
        FolderCase{"NoDisc", "DVD", {}, {}, nullptr},
        FolderCase{"OneDisc", "DVD", {{"/dev/sr0", "a", "iso9660"}}, {"a/start.swf"}, "a"},
        FolderCase{"DiscWithoutMarker", "DVD", {{"/dev/sr0", "a", "iso9660"}}, {}, nullptr},
        // Listed in the other order, the later mount point still wins.
        FolderCase{"TwoDiscsTheLaterWins", "DVD",
                   {{"/dev/sr1", "b", "udf"}, {"/dev/sr0", "a", "iso9660"}}, {"a/start.swf", "b/start.swf"}, "b"},
        FolderCase{"OnlyTheDiscWithTheMarker", "DVD",
                   {{"/dev/sr0", "a", "iso9660"}, {"/dev/sr1", "b", "udf"}}, {"a/start.swf"}, "a"},
        FolderCase{"AHardDiskNeverCounts", "DVD", {{"/dev/sdb1", "z", "ext4"}}, {"z/start.swf"}, nullptr},
        FolderCase{"AUsbStickNeverCounts", "DVD",
                   {{"/dev/sr0", "a", "iso9660"}, {"/dev/sdc1", "z", "vfat"}}, {"a/start.swf", "z/start.swf"}, "a"},
        FolderCase{"AnOpticalDeviceOfAnyType", "DVD", {{"/dev/sr0", "a", "auto"}}, {"a/start.swf"}, "a"},
        FolderCase{"MarkerInASubfolder", "DVD", {{"/dev/sr0", "a", "iso9660"}}, {"a/book/start.swf"}, nullptr},
        FolderCase{"MarkerIsAFolder", "DVD", {{"/dev/sr0", "a", "iso9660"}}, {"a/start.swf/"}, nullptr},
        FolderCase{"BlankInTheMountPoint", "DVD", {{"/dev/sr0", "My Disc", "iso9660"}}, {"My Disc/start.swf"},
                   "My Disc"},
        FolderCase{"CyrillicMountPoint", "DVD", {{"/dev/sr0", "Учебник", "udf"}}, {"Учебник/start.swf"},
                   "Учебник"},
        // The desktop mounts a disc below the user's name, which code page
        // 1251 may not write.
        FolderCase{"MountPointBelowAUserNameOutsideTheCodePage", "DVD",
                   {{"/dev/sr0", "media/Jürgen Łukasz/BOOK", "iso9660"}}, {"media/Jürgen Łukasz/BOOK/start.swf"},
                   "media/Jürgen Łukasz/BOOK"},
        FolderCase{"MountPointInJapanese", "DVD", {{"/dev/sr0", "ディスク", "udf"}}, {"ディスク/start.swf"}, "ディスク"},
        // A disc image: counted when the desktop mounted it (a loop device),
        // never when a stick or a disk holds it.
        FolderCase{"ALoopMountedImageCounts", "DVD", {{"/dev/loop0", "img", "iso9660"}}, {"img/start.swf"}, "img"},
        FolderCase{"AStickWithADiscImageNeverCounts", "DVD",
                   {{"/dev/sr0", "a", "iso9660"}, {"/dev/sdc1", "z", "iso9660"}}, {"a/start.swf", "z/start.swf"}, "a"},
        FolderCase{"AStickWithADiscImageAloneNeverCounts", "DVD", {{"/dev/sdc", "z", "udf"}}, {"z/start.swf"},
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A disc listed in the mount table whose mount point does not answer (no
// medium, gone) is skipped, also when it would come last.
TEST_F(ProgramFoldersTest, FindContentDriveSkipsDiscsThatAreNotReady) {
  stdfs::create_directories(tmp_.file("a"));
  WriteFile(tmp_.file("a/start.swf"), "FWS");
  WriteMounts({{"/dev/sr0", "a", "iso9660"}, {"/dev/sr1", "zz-gone", "iso9660"}});
  EXPECT_TRUE(IsDriveReady(Root("a")));
  EXPECT_FALSE(IsDriveReady(Root("zz-gone")));
  EXPECT_EQ(FindContentDrive(), Root("a"));  // no trailing separator

  WriteMounts({});
  EXPECT_EQ(FindContentDrive(), "");
  drives::SetMountTablePath(tmp_.file("no-such-table"));
  EXPECT_EQ(FindContentDrive(), "");
}

// The working directory that the starting shortcut gives may hold what code
// page 1251 cannot write: the program folder is still that folder.
TEST_F(ProgramFoldersTest, TheWorkingDirectoryIsTheProgramFolderWhateverItsName) {
  for (const char* name : {"Łódź", "Jürgen", "日本語", "книга 😀", "\xff\xfe", "back\\slash", "Программа"}) {
    const std::string native = tmp_.file("home/") + name + "/book";
    stdfs::create_directories(native);
    WriteFile(native + "/start.swf", "FWS");
    stdfs::create_directories(native + "/database");
    stdfs::create_directories(native + "/folders");
    stdfs::current_path(native);
    FormProgramFolders();
    EXPECT_EQ(DataDir, AppDir) << name;
    EXPECT_EQ(fs1251::ToPosix(AppDir), native + "/") << name;
    EXPECT_TRUE(fs1251::FileExists(DataDir + "start.swf")) << name;
    EXPECT_TRUE(fs1251::DirectoryExists(AppDir + "database")) << name;
    ForceDirs(AppDir + "folders\\", "8а\\Петров Иван"_cp);
    EXPECT_TRUE(stdfs::is_directory(native + "/folders/8а/Петров Иван")) << name;
    ClearProgramFolders();
  }
}

TEST_F(ProgramFoldersTest, ClearProgramFoldersEmptiesBoth) {
  FormProgramFolders();
  EXPECT_FALSE(AppDir.empty());
  ClearProgramFolders();
  EXPECT_EQ(AppDir, "");
  EXPECT_EQ(DataDir, "");
}

} // namespace
