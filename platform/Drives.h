// Content discs: mounted optical discs and disc images, as the mount table
// lists them.
#pragma once

#include <string>
#include <vector>

namespace drives {

// The mount table read (an empty path: /proc/self/mounts).
void SetMountTablePath(const std::string& path);
std::string MountTablePath();

// The kernel's device information read (an empty path: /sys):
// <root>/class/block/<device>/device/type.
void SetSysfsRoot(const std::string& path);
std::string SysfsRoot();

// A mount counts as a disc when its device is an optical drive (/dev/sr*,
// or a block device whose kernel type is 5, CD/DVD; links such as
// /dev/cdrom are followed), or a loop device (a mounted disc image) holding
// an iso9660 or udf file system. Any other device, whatever its file system,
// is no disc.
bool IsOpticalMount(const std::string& device, const std::string& fileSystemType);

// Mount points (POSIX paths) of the mounts that count as discs, sorted by
// mount point.
std::vector<std::string> OpticalMountPoints();

// The file system at the mount point answers a capacity query.
bool IsDriveReady(const std::string& mountPoint);

} // namespace drives
