// Content discs as the mount table lists them.
#include "platform/Drives.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

class DrivesTest : public ::testing::Test {
protected:
  void SetUp() override { ::unsetenv("VELMIRA_MOUNTS"); }
  void TearDown() override {
    drives::SetMountTablePath("");
    ::unsetenv("VELMIRA_MOUNTS");
  }
  std::vector<std::string> PointsOf(const std::string& table) {
    WriteFile(tmp_.file("mounts"), table);
    drives::SetMountTablePath(tmp_.file("mounts"));
    return drives::OpticalMountPoints();
  }
  TempDir tmp_;
};

TEST_F(DrivesTest, TablePathIsSetElseTheEnvironmentElseTheSystemOne) {
  EXPECT_EQ(drives::MountTablePath(), "/proc/self/mounts");
  ::setenv("VELMIRA_MOUNTS", "/env/mounts", 1);
  EXPECT_EQ(drives::MountTablePath(), "/env/mounts");
  drives::SetMountTablePath("/set/mounts");
  EXPECT_EQ(drives::MountTablePath(), "/set/mounts");
  drives::SetMountTablePath("");
  ::setenv("VELMIRA_MOUNTS", "", 1);
  EXPECT_EQ(drives::MountTablePath(), "/proc/self/mounts");
}

struct TableCase {
  const char* name;
  const char* table;
  std::vector<std::string> points;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class OpticalMountPointsTest : public DrivesTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(OpticalMountPointsTest, ListsOpticalDiscsInMountPointOrder) {
  EXPECT_EQ(PointsOf(GetParam().table), GetParam().points);
}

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
        TableCase{"NoFinalNewline", "/dev/sr0 /media/cd iso9660 ro 0 0", {"/media/cd"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivesTest, NoTableMeansNoDiscs) {
  drives::SetMountTablePath(tmp_.file("missing"));
  EXPECT_TRUE(drives::OpticalMountPoints().empty());
}

TEST_F(DrivesTest, ADriveIsReadyWhenItsFileSystemAnswers) {
  EXPECT_TRUE(drives::IsDriveReady(tmp_.path()));
  EXPECT_TRUE(drives::IsDriveReady("/"));
  EXPECT_FALSE(drives::IsDriveReady(tmp_.file("missing")));
  EXPECT_FALSE(drives::IsDriveReady(""));
}

} // namespace
