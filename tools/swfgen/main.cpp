// swfgen OUT.swf [options]: writes a small movie.
//   --frames N          frames in the timeline (default 1)
//   --background RRGGBB background colour
//   --compress none|zlib|lzma
//   --set NAME=VALUE    frame 1 sets a root variable (repeatable)
//   --fscommand CMD=ARG frame 1 sends a command to the shell (repeatable)
//   --stop              frame 1 stops the timeline
#include "tools/swfgen/swfgen.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: swfgen OUT.swf [--frames N] [--background RRGGBB] [--compress none|zlib|lzma]\n"
               "              [--set NAME=VALUE]... [--fscommand CMD=ARG]... [--stop]\n");
  return 2;
}

bool Split(const std::string& s, std::string& a, std::string& b) {
  const auto eq = s.find('=');
  if (eq == std::string::npos) return false;
  a = s.substr(0, eq);
  b = s.substr(eq + 1);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string out = argv[1];
  swfgen::Movie movie;
  swfgen::Script& first = movie.frame();
  int frames = 1;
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
    } else {
      return Usage();
    }
  }
  movie.frames(frames - 1);
  try {
    movie.writeFile(out, compression);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "swfgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
