// Content discs: mounted optical file systems, as the mount table lists them.
#pragma once

#include <string>
#include <vector>

namespace drives {

// The mount table read (default /proc/self/mounts; VELMIRA_MOUNTS overrides).
void SetMountTablePath(const std::string& path);
std::string MountTablePath();

// Mount points (POSIX paths) of optical discs: file system iso9660 or udf, or
// a device /dev/sr*; sorted by mount point.
std::vector<std::string> OpticalMountPoints();

// The file system at the mount point answers a capacity query.
bool IsDriveReady(const std::string& mountPoint);

} // namespace drives
