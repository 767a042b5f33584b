// The player engine: the program's resource "FLASHOCX" is the engine's pack
// (see EnginePack.h). Handing it over checks it and puts the engine's files
// into the user's runtime folder; players run only once that has succeeded.
#pragma once

#include <memory>
#include <string>

namespace flash {

struct EngineInfo {
  std::string name;     // "ruffle"
  std::string version;  // "0.6.0"
  std::string folder;   // the checked folder of the engine's files
};

// The engine the pack must carry, and the file the player starts it from.
inline constexpr const char* kEngineName = "ruffle";
inline constexpr const char* kEngineEntry = "ruffle.js";

// The engine that players created now run on; nullptr before a successful
// SetFlashCodeStream.
std::shared_ptr<const EngineInfo> CurrentEngine();

// The folder (native UTF-8 path) holding ruffle.js and every file it loads,
// and the pages of ours that host it; checked against the pack's manifest.
// Empty before a successful SetFlashCodeStream.
std::string EngineFolder();

} // namespace flash
