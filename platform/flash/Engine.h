// The player engine's descriptor: the program's resource "FLASHOCX" names
// the engine and its version and carries a checksum of itself. The engine
// runs only once a valid descriptor has been handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace flash {

struct EngineInfo {
  std::string name;     // "velmira-swf"
  std::string version;  // "9.x.y"
};

// The descriptor's first line.
inline constexpr const char* kEngineMagic = "VELMIRA-FLASH-ENGINE/1";
inline constexpr const char* kEngineName = "velmira-swf";

// Reads a descriptor: the magic line, then "key=value" lines, the last one
// "crc32=" with the CRC-32 (8 hex digits) of every byte before that line.
// engine= must name our engine and version= must be of major version 9.
// Raises EFlashError with the reason otherwise.
EngineInfo ParseEngineDescriptor(const std::uint8_t* data, std::size_t size);

// The engine that players created now run on; nullptr before a successful
// SetFlashCodeStream.
std::shared_ptr<const EngineInfo> CurrentEngine();

} // namespace flash
