// swfgen OUT.swf [options]: writes a small movie.
//   --frames N          frames in the timeline (default 1)
//   --background RRGGBB background colour
//   --compress none|zlib|lzma
//   --set NAME=VALUE    frame 1 sets a root variable (repeatable)
//   --fscommand CMD=ARG frame 1 sends a command to the shell (repeatable)
//   --stop              frame 1 stops the timeline
//   --version N         the movie's version (default 8)
//   --stage WxH         the stage size in pixels (default 550x400)
//   --rect X,Y,W,H,RRGGBB[AA]
//                       frame 1 draws a filled rectangle (repeatable; each
//                       one above the ones before)
//   --button X,Y,W,H,RRGGBB,CMD=ARG
//                       a rectangle button: a click sends CMD with ARG to the shell
//   --text X,Y,W,H,NAME a text field that shows the root variable NAME
#include "tools/swfgen/swfgen.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: swfgen OUT.swf [--frames N] [--background RRGGBB] [--compress none|zlib|lzma]\n"
               "              [--set NAME=VALUE]... [--fscommand CMD=ARG]... [--stop] [--version N] [--stage WxH]\n"
               "              [--rect X,Y,W,H,RRGGBB[AA]]... [--button X,Y,W,H,RRGGBB,CMD=ARG]...\n"
               "              [--text X,Y,W,H,NAME]...\n");
  return 2;
}

bool Split(const std::string& s, std::string& a, std::string& b) {
  const auto eq = s.find('=');
  if (eq == std::string::npos) return false;
  a = s.substr(0, eq);
  b = s.substr(eq + 1);
  return true;
}

// The first `n` comma-separated fields; the rest of the text, commas and
// all, goes to `rest` when asked for.
bool Fields(const std::string& s, std::size_t n, std::vector<std::string>& out, std::string* rest) {
  out.clear();
  std::size_t start = 0;
  while (out.size() < n) {
    const auto comma = s.find(',', start);
    if (comma == std::string::npos) {
      if (rest || out.size() + 1 != n) return false;
      out.push_back(s.substr(start));
      return true;
    }
    out.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  if (!rest) return false;
  *rest = s.substr(start);
  return true;
}

bool Int(const std::string& s, int& v) {
  char* end = nullptr;
  const long n = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || n < -100000 || n > 100000) return false;
  v = static_cast<int>(n);
  return true;
}

// X,Y,W,H of the fields.
bool Box(const std::vector<std::string>& f, swfgen::Box& box) {
  return Int(f[0], box.x) && Int(f[1], box.y) && Int(f[2], box.width) && Int(f[3], box.height) && box.width > 0 &&
         box.height > 0;
}

bool Colour(const std::string& s, swfgen::Box& box) {
  if ((s.size() != 6 && s.size() != 8) || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  const auto v = static_cast<std::uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
  box.rgb = s.size() == 8 ? v >> 8 : v;
  box.alpha = s.size() == 8 ? static_cast<std::uint8_t>(v) : 255;
  return true;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string out = argv[1];
  swfgen::Movie movie;
  swfgen::Script& first = movie.frame();
  int frames = 1;
  std::uint16_t depth = 0;
  std::vector<std::string> f;
  swfgen::Compression compression = swfgen::Compression::None;
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    const bool hasValue = i + 1 < argc;
    std::string a, b;
    if (opt == "--stop") {
      first.stop();
    } else if (!hasValue) {
      return Usage();
    } else if (opt == "--frames") {
      frames = std::atoi(argv[++i]);
      if (frames < 1 || frames > 65535) return Usage();
    } else if (opt == "--background") {
      movie.background(static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16)));
    } else if (opt == "--compress") {
      const std::string c = argv[++i];
      if (c == "zlib") compression = swfgen::Compression::Zlib;
      else if (c == "lzma") compression = swfgen::Compression::Lzma;
      else if (c != "none") return Usage();
    } else if (opt == "--set" && Split(argv[++i], a, b)) {
      first.setVariable(a, b);
    } else if (opt == "--fscommand" && Split(argv[++i], a, b)) {
      first.fscommand(a, b);
    } else if (opt == "--version") {
      const int v = std::atoi(argv[++i]);
      if (v < 1 || v > 255) return Usage();
      movie.version(v);
    } else if (opt == "--stage") {
      int w = 0, h = 0;
      const std::string size = argv[++i];
      const auto x = size.find('x');
      if (x == std::string::npos || !Int(size.substr(0, x), w) || !Int(size.substr(x + 1), h) || w < 1 || h < 1)
        return Usage();
      movie.stage(w, h);
    } else if (opt == "--rect") {
      swfgen::Box box;
      if (!Fields(argv[++i], 5, f, nullptr) || !Box(f, box) || !Colour(f[4], box)) return Usage();
      movie.place(movie.shape({box}), ++depth);
    } else if (opt == "--button") {
      swfgen::Box box;
      std::string command;
      if (!Fields(argv[++i], 5, f, &command) || !Box(f, box) || !Colour(f[4], box) || !Split(command, a, b))
        return Usage();
      swfgen::Button button;
      button.state(movie.shape({box}));
      button.on(swfgen::kRelease).fscommand(a, b);
      movie.place(movie.button(button), ++depth);
    } else if (opt == "--text") {
      swfgen::Box box;
      if (!Fields(argv[++i], 5, f, nullptr) || !Box(f, box) || f[4].empty()) return Usage();
      movie.place(movie.editText({.x = box.x, .y = box.y, .width = box.width, .height = box.height, .variable = f[4]}),
                  ++depth);
    } else {
      return Usage();
    }
  }
  movie.frames(frames - 1);
  movie.writeFile(out, compression);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
