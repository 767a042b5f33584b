// The sample program folder: the menu movie start.swf, the media folders
// below data/ and the folder of the personal folders.
#pragma once

#include "tools/swfgen/swfgen.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sample {

// One "open_file" of the sample, its argument split into its three pieces.
struct Opening {
  std::string file, type, id;
  std::string args() const { return file + " " + type + " " + id; }
};
// The objects the menu movie opens by itself at its start, in the order it asks.
const std::vector<Opening>& Openings();

// A labelled button of a sample movie: its rectangle on the stage (pixels),
// its colour while the pointer is away from it, its label, and the
// fscommand a click sends.
struct MovieButton {
  int x = 0, y = 0, width = 0, height = 0;
  std::uint32_t rgb = 0;
  std::string label = {}, command = {}, args = {};
};

// What a sample movie shows where: its stage, the rectangle of its title
// area, the text drawn on that area, and its buttons.
struct MovieLayout {
  int width = 0, height = 0;
  std::uint32_t background = 0;
  swfgen::Box title = {};
  std::string titleText = {};
  std::vector<MovieButton> buttons = {};
};

// start.swf: buttons that open each object of the sample again, and "Выход".
const MovieLayout& MenuLayout();
// The table (data/table/sample.dfg, a Flash viewer window's movie): buttons
// for the viewer window's own commands.
const MovieLayout& TableLayout();
// The vocabulary (data/vocab/sample.dfg): buttons for the vocabulary
// window's commands; it closes itself by "app_exit". At its start, its
// buttons in place, it sends kVocabReady (which the window ignores): the
// sign that it runs and takes clicks.
const MovieLayout& VocabLayout();
inline constexpr const char* kVocabReady = "vocab_ready";

// The menu movie's text fields and the answer variables they show.
struct AnswerField {
  swfgen::Box box;  // where the value is drawn (the colour is the text's)
  std::string caption, variable;
};
const std::vector<AnswerField>& MenuAnswers();

// Writes the sample program folder into root (created if missing); needs the
// GUI application object (the photograph is drawn). Raises std::exception.
void WriteSample(const std::filesystem::path& root);

} // namespace sample
