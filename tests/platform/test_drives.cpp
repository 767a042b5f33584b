// Content discs as the mount table lists them.
#include "platform/Drives.h"

#include "ProgramSeams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <filesystem>

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Checks which lines of a mount table count as optical discs, and in what order their mount points
// come out. The fixture keeps two temp folders, one for a made-up table and one for made-up device
// types, and points drives at them. Those paths outlast a single call, so they are set and cleared
// around each test. A table case writes its device types first, then the table, and compares the
// list that comes back.
class DrivesTest : public ::testing::Test {
protected:
  // The kernel's device information is the test's own: an empty tree unless
  // a case writes device types into it.
  void SetUp() override {
    ::unsetenv("VELMIRA_MOUNTS");
    ::unsetenv("VELMIRA_SYSFS");
    drives::SetSysfsRoot(sysfs_.path());
  }
  void TearDown() override {
    // An empty path drops the override, so no later test reads a temp folder that is already gone.
    drives::SetMountTablePath("");
    drives::SetSysfsRoot("");
    ::unsetenv("VELMIRA_MOUNTS");
    ::unsetenv("VELMIRA_SYSFS");
  }
  void DeviceType(const std::string& device, const std::string& type) {
    std::filesystem::create_directories(sysfs_.file("class/block/" + device + "/device"));
    // The type ends with a newline, so the reader has to accept "5\n" as type 5.
    WriteFile(sysfs_.file("class/block/" + device + "/device/type"), type + "\n");
  }
  // Needs any device types in place beforehand, since the discs are judged within this call.
  std::vector<std::string> PointsOf(const std::string& table) {
    WriteFile(tmp_.file("mounts"), table);
    drives::SetMountTablePath(tmp_.file("mounts"));
    return drives::OpticalMountPoints();
  }
  TempDir tmp_;
  TempDir sysfs_;
};

// The program reads the system's table unless a path is set; the test build
// of the program sets the one that VELMIRA_MOUNTS names.
TEST_F(DrivesTest, TablePathIsSetElseTheSystemOne) {
  EXPECT_EQ(drives::MountTablePath(), "/proc/self/mounts");
  ::setenv("VELMIRA_MOUNTS", "/env/mounts", 1);
  // The variable alone changes nothing; its value counts only once InstallProgramSeams has run.
  EXPECT_EQ(drives::MountTablePath(), "/proc/self/mounts");
  testing_support::InstallProgramSeams();
  EXPECT_EQ(drives::MountTablePath(), "/env/mounts");
  drives::SetMountTablePath("/set/mounts");
  EXPECT_EQ(drives::MountTablePath(), "/set/mounts");
  drives::SetMountTablePath("");
  ::setenv("VELMIRA_MOUNTS", "", 1);
  testing_support::InstallProgramSeams();
  // An empty variable acts like an unset one and leaves the system path in force.
  EXPECT_EQ(drives::MountTablePath(), "/proc/self/mounts");
}

struct TableCase {
  const char* name;
  const char* table;
  std::vector<std::string> points;
  // The default lets a row leave this out, and the device tree then stays empty.
  std::vector<std::pair<std::string, std::string>> deviceTypes = {};  // device name, kernel type
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class OpticalMountPointsTest : public DrivesTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(OpticalMountPointsTest, ListsOpticalDiscsInMountPointOrder) {
  for (const auto& [device, type] : GetParam().deviceTypes) DeviceType(device, type);
  // Comparing whole vectors checks order and duplicates too: MountedTwice has two equal lines but
  // expects one point.
  EXPECT_EQ(PointsOf(GetParam().table), GetParam().points);
}

// ByteOrder expects "Z" (0x5A) before "z" (0x7A), although the table lists them the other way
// round. In EscapedBlanks the octal \040 is 32, a blank, and \011 is 9, a tab; "\04" has only two
// digits and stays as written. A line without a third field, such as "/dev/sr1 /x", is skipped.
// The last row gives type 5 to sdd but mounts sdd1, which has no entry of its own, so nothing is
// listed. The lambda turns row names into test names, so they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Tables, OpticalMountPointsTest,
    ::testing::Values(
        TableCase{"Empty", "", {}},
        TableCase{"ByType",
                  "/dev/sda1 / ext4 rw 0 0\n"
                  "/dev/loop0 /media/b iso9660 ro 0 0\n"
                  "/dev/loop1 /media/a udf ro 0 0\n"
                  "tmpfs /tmp tmpfs rw 0 0\n",
                  {"/media/a", "/media/b"}},
        TableCase{"ByDevice", "/dev/sr0 /mnt/cd auto ro 0 0\n/dev/sda2 /mnt/usb vfat rw 0 0\n", {"/mnt/cd"}},
        TableCase{"ByteOrder", "/dev/sr1 /media/z iso9660 ro 0 0\n/dev/sr0 /media/Z iso9660 ro 0 0\n",
                  {"/media/Z", "/media/z"}},
        TableCase{"EscapedBlanks", "/dev/sr0 /media/My\\040Disc\\011x iso9660 ro 0 0\n", {"/media/My Disc\tx"}},
        TableCase{"BackslashNotAnEscape", "/dev/sr0 /media/a\\b\\04 udf ro 0 0\n", {"/media/a\\b\\04"}},
        TableCase{"MountedTwice", "/dev/sr0 /media/cd iso9660 ro 0 0\n/dev/sr0 /media/cd iso9660 ro 0 0\n",
                  {"/media/cd"}},
        TableCase{"ShortAndTabbedLines", "broken\n/dev/sr0\t/media/cd\tiso9660 ro 0 0\n\n/dev/sr1 /x\n",
                  {"/media/cd"}},
        TableCase{"TypeIsExact", "/dev/loop0 /a ISO9660 ro 0 0\n/dev/loop1 /b udf2 ro 0 0\n/dev/sda /c sr ro 0 0\n",
                  {}},
        TableCase{"NoFinalNewline", "/dev/sr0 /media/cd iso9660 ro 0 0", {"/media/cd"}},
        // A disc's file system on anything but an optical drive or a loop
        // device is no disc: a stick or a disk that holds a disc image.
        TableCase{"StickWithADiscImage", "/dev/sdb /media/stick iso9660 ro 0 0\n/dev/sdc1 /media/u udf ro 0 0\n", {}},
        TableCase{"MapperAndNetwork",
                  "/dev/mapper/vg-img /m1 iso9660 ro 0 0\nserver:/iso /m2 udf ro 0 0\n/dev/nbd0 /m3 iso9660 ro 0 0\n", {}},
        TableCase{"NotADevice", "sr0 /m1 iso9660 ro 0 0\n/srv/sr0 /m2 iso9660 ro 0 0\n", {}},
        TableCase{"LoopWithAnotherFileSystem", "/dev/loop2 /mnt/img ext4 rw 0 0\n/dev/loop3 /mnt/sq squashfs ro 0 0\n",
                  {}},
        TableCase{"OpticalDriveOfAnyFileSystem", "/dev/sr0 /media/ram vfat rw 0 0\n", {"/media/ram"}},
        // The kernel names the device's kind: type 5 is a CD/DVD drive.
        TableCase{"KernelTypeCdDvd", "/dev/sdd /media/usbcd iso9660 ro 0 0\n/dev/sde /media/disk udf ro 0 0\n",
                  {"/media/usbcd"}, {{"sdd", "5"}, {"sde", "0"}}},
        TableCase{"KernelTypeOfAPartitionsDisk", "/dev/sdd1 /media/p iso9660 ro 0 0\n", {}, {{"sdd", "5"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivesTest, SysfsRootIsSetElseTheSystemOne) {
  // SetUp has already set a root, so it must be cleared before the default can show.
  drives::SetSysfsRoot("");
  EXPECT_EQ(drives::SysfsRoot(), "/sys");
  ::setenv("VELMIRA_SYSFS", "/env/sys", 1);
  EXPECT_EQ(drives::SysfsRoot(), "/sys");
  testing_support::InstallProgramSeams();
  EXPECT_EQ(drives::SysfsRoot(), "/env/sys");
  drives::SetSysfsRoot("/set/sys");
  EXPECT_EQ(drives::SysfsRoot(), "/set/sys");
}

// Only a device directly below /dev counts, by its own name.
TEST_F(DrivesTest, DevicesAreJudgedByTheirOwnName) {
  EXPECT_TRUE(drives::IsOpticalMount("/dev/sr0", "iso9660"));
  EXPECT_TRUE(drives::IsOpticalMount("/dev/loop7", "udf"));
  // A loop device counts only with a disc file system, while sr0 counts with any.
  EXPECT_FALSE(drives::IsOpticalMount("/dev/loop7", "ext4"));
  EXPECT_FALSE(drives::IsOpticalMount("/dev/sda", "iso9660"));
  // Begins with /dev/ and ends in sr0, but what follows /dev/ still holds a slash, so it is no
  // direct child.
  EXPECT_FALSE(drives::IsOpticalMount("/dev/../etc/sr0", "iso9660"));
  EXPECT_FALSE(drives::IsOpticalMount("/dev/block/sr0", "iso9660"));
  EXPECT_FALSE(drives::IsOpticalMount("/dev/", "iso9660"));
}

TEST_F(DrivesTest, NoTableMeansNoDiscs) {
  // The file is never created; an unreadable table gives an empty list, not an error.
  drives::SetMountTablePath(tmp_.file("missing"));
  EXPECT_TRUE(drives::OpticalMountPoints().empty());
}

TEST_F(DrivesTest, ADriveIsReadyWhenItsFileSystemAnswers) {
  EXPECT_TRUE(drives::IsDriveReady(tmp_.path()));
  // Any folder that exists will do; it need not be an optical mount.
  EXPECT_TRUE(drives::IsDriveReady("/"));
  EXPECT_FALSE(drives::IsDriveReady(tmp_.file("missing")));
  EXPECT_FALSE(drives::IsDriveReady(""));
}

} // namespace
