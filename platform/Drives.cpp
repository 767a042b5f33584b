#include "platform/Drives.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace drives {
namespace {

// Made on first use, so that a path set before main (by a test build) stays.
std::string& MountTableSlot() {
  static std::string path;
  return path;
}
std::string& SysfsSlot() {
  static std::string path;
  return path;
}

// The mount table writes blanks, tabs, newlines and backslashes as octal
// escapes (\040 and so on).
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' && s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The device's own name, for a device directly below /dev; a link such as
// /dev/cdrom or /dev/disk/by-label/X is followed to the device it names.
// "" for anything else.
std::string DeviceName(const std::string& device) {
  std::string path = device;
  if (char* real = ::realpath(device.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  if (path.rfind("/dev/", 0) != 0) return {};
  const std::string name = path.substr(5);
  return name.find('/') == std::string::npos ? name : std::string();
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The kernel's SCSI peripheral type of the block device: 5 is a CD/DVD drive.
bool SysfsSaysOptical(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
  std::ifstream f(SysfsRoot() + "/class/block/" + name + "/device/type");
  int type = -1;
  return f >> type && type == 5;
}

} // namespace

bool IsOpticalMount(const std::string& device, const std::string& type) {
  const std::string name = DeviceName(device);
  if (name.empty()) return false;
  // An optical drive, whatever file system its disc holds.
  if (StartsWith(name, "sr") || SysfsSaysOptical(name)) return true;
  // A disc image that the desktop mounted through a loop device: only with
  // a disc's file system. A stick or a disk holding such a file system is
  // no disc.
  const bool discFileSystem = type == "iso9660" || type == "udf";
  return discFileSystem && StartsWith(name, "loop");
}

void SetSysfsRoot(const std::string& path) { SysfsSlot() = path; }

std::string SysfsRoot() {
  if (!SysfsSlot().empty()) return SysfsSlot();
  return "/sys";
}

void SetMountTablePath(const std::string& path) { MountTableSlot() = path; }

std::string MountTablePath() {
  if (!MountTableSlot().empty()) return MountTableSlot();
  return "/proc/self/mounts";
}

std::vector<std::string> OpticalMountPoints() {
  std::vector<std::string> out;
  std::ifstream f(MountTablePath());
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream ls(line);
    std::string device, mountPoint, type;
    if (!(ls >> device >> mountPoint >> type)) continue;
    device = Unescape(device);
    mountPoint = Unescape(mountPoint);
    if (IsOpticalMount(device, type)) out.push_back(mountPoint);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool IsDriveReady(const std::string& mountPoint) {
  struct statvfs st;
  return ::statvfs(mountPoint.c_str(), &st) == 0;
}

} // namespace drives
