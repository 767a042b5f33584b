// The sample program folder: its menu movie, the media objects it opens and
// the folders below it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sample {

// One "open_file" of the sample menu movie, in the order it asks.
struct Opening {
  std::string file, type, id;
};
const std::vector<Opening>& Openings();

// Writes the sample program folder into root (created if missing); needs the
// GUI application object (the photograph is drawn). Raises std::exception.
void WriteSample(const std::filesystem::path& root);

} // namespace sample
