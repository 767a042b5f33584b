// velmira-enginepack --engine NAME --version VERSION --out PACK FILE...
// Writes the engine pack (platform/flash/EnginePack.h) of the given files,
// each under its own file name, with their sizes and SHA-256 in the manifest.
#include "platform/flash/EnginePack.h"
#include "platform/flash/FlashPlayer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Returns the exit code, so main can return the call directly; 2 marks a bad command line, 1 a
// failure while working.
int Usage() {
  std::fprintf(stderr, "usage: velmira-enginepack --engine NAME --version VERSION --out PACK FILE...\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  std::string engine, version, out;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without a value, fails this test and ends in the usage branch below.
    if ((arg == "--engine" || arg == "--version" || arg == "--out") && i + 1 < argc) {
      (arg == "--engine" ? engine : arg == "--version" ? version : out) = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      inputs.push_back(arg);
    }
  }
  if (engine.empty() || version.empty() || out.empty() || inputs.empty()) return Usage();
  try {
    std::vector<flash::PackInput> files;
    for (const std::string& path : inputs) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "velmira-enginepack: cannot read %s\n", path.c_str());
        return 1;
      }
      // Only the last path component is kept: "build/a.bin" is packed as "a.bin".
      files.push_back({std::filesystem::path(path).filename().string(),
                       std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    const std::vector<std::uint8_t> pack = flash::BuildEnginePack(engine, version, files);
    const std::string temp = out + ".tmp";
    {
      // The pack goes to a temporary name first, so a failed write leaves an existing pack at the
      // output path untouched. The enclosing block closes the stream before the rename.
      std::ofstream o(temp, std::ios::binary | std::ios::trunc);
      o.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
      // Flushing pushes buffered bytes out, so a write error shows here and not unnoticed in the
      // destructor.
      if (!o.flush()) {
        std::fprintf(stderr, "velmira-enginepack: cannot write %s\n", temp.c_str());
        return 1;
      }
    }
    std::filesystem::rename(temp, out);
  } catch (const std::exception& e) {
    // A failed rename also lands here, since this overload of rename throws.
    std::fprintf(stderr, "velmira-enginepack: %s\n", e.what());
    return 1;
  }
  return 0;
}
