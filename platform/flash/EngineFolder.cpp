/*
 * Takes the engine folder from an environment variable, else a fixed path.
 */
#include "platform/flash/RufflePlayer.h"

#include <cstdlib>

namespace flash {

std::string EngineFolder() {
  if (const char* dir = std::getenv("VELMIRA_RUFFLE_DIR")) return dir;
  return "/work/ruffle-probe/package";
}

} // namespace flash
