#include "platform/Drives.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace drives {
namespace {

std::string gMountTable;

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

} // namespace

void SetMountTablePath(const std::string& path) { gMountTable = path; }

std::string MountTablePath() {
  if (!gMountTable.empty()) return gMountTable;
  if (const char* env = std::getenv("VELMIRA_MOUNTS"); env && *env) return env;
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
    const bool optical = type == "iso9660" || type == "udf" || device.rfind("/dev/sr", 0) == 0;
    if (optical) out.push_back(mountPoint);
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
