// The player engine's pack: the program's resource "FLASHOCX" carries the
// engine's files (Ruffle's web build and the pages of ours that host it) in
// one blob with a manifest in front:
//
//   VELMIRA-FLASH-ENGINE/2
//   engine=<name>
//   version=<version>
//   file=<size> <sha256 hex> <name>      one line per file, in blob order
//   sha256=<hex of every byte before this line>
//
// followed by the files' bytes, one after the other, and nothing else.
// At start the pack is checked and its files are written into a folder of the
// user's runtime folder, from where the player loads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace flash {

inline constexpr const char* kPackMagic = "VELMIRA-FLASH-ENGINE/2";

struct PackFile {
  std::string name;     // a plain file name: letters, digits, ".", "-", "_"
  std::uint64_t size = 0;
  std::string sha256;   // 64 lower-case hex digits
};

struct PackManifest {
  std::string engine;
  std::string version;
  std::vector<PackFile> files;
  std::string sha256;   // of the manifest text: names the installed folder
};

// A checked pack: the manifest and each file's bytes (views into the bytes
// the pack was read from).
struct EnginePack {
  PackManifest manifest;
  std::vector<std::span<const std::uint8_t>> contents;
};

std::string Sha256Hex(const void* data, std::size_t size);

// A name the pack may carry as a file name.
bool ValidPackFileName(const std::string& name);

struct PackInput {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
// Builds a pack (the build tool and tests). Raises EFlashError for a bad or
// repeated file name or a bad engine name or version.
std::vector<std::uint8_t> BuildEnginePack(const std::string& engine, const std::string& version,
                                          const std::vector<PackInput>& files);

// Reads a pack and checks the manifest's own hash, its form, the sizes and
// every file's SHA-256. Raises EFlashError with the reason.
EnginePack ReadEnginePack(const std::uint8_t* data, std::size_t size);

// The user's runtime folder, native UTF-8 (see platform/UserFolders.h): the
// private folder is created when missing and refused unless it is a real
// folder of the user's own. Raises EFlashFolderError when it cannot be had.
std::string RuntimeFolder();

// The folder of the engine's files inside runtime: "velmira-engine-" and
// the first 16 hex digits of the manifest's hash.
std::string EngineFolderIn(const std::string& runtime, const PackManifest& manifest);

// Makes EngineFolderIn(runtime, ..) hold exactly the pack's files: a file
// already there is kept when its size and SHA-256 are right, any other is
// rewritten (a temporary file renamed over it). The folder is created with
// mode 0700 and must belong to the user. Returns the folder; raises
// EFlashFolderError when the folder cannot be had, EFlashError when its files
// cannot be made so.
std::string InstallEnginePack(const EnginePack& pack, const std::string& runtime);

} // namespace flash
