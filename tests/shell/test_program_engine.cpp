// The real program and its engine resource: the pack in the executable is
// put into the runtime folder at start, a damaged file there is mended, and
// a damaged resource ends the program after the driver's error box.
#include "FlashTestUtil.h"
#include "ProgramRunner.h"

#include "platform/flash/EnginePack.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const LoggedBox kMovieMissing{"error", "Базовый файл start.swf не найден или поврежден!"};

flash::EnginePack ProgramPack() {
  const auto& bytes = flashtest::EnginePackBytes();
  return flash::ReadEnginePack(bytes.data(), bytes.size());
}

// The engine's folder the run's program uses.
std::string EngineFolderOf(const ProgramRunner& run) {
  return flash::EngineFolderIn(run.runtimeDir(), ProgramPack().manifest);
}

void ExpectEngineFolderChecksOut(const ProgramRunner& run) {
  const std::string folder = EngineFolderOf(run);
  for (const auto& f : ProgramPack().manifest.files) {
    const std::string content = ReadFile(folder + "/" + f.name);
    EXPECT_EQ(content.size(), f.size) << f.name;
    EXPECT_EQ(flash::Sha256Hex(content.data(), content.size()), f.sha256) << f.name;
  }
}

TEST(ProgramEngineTest, TheEngineGoesIntoTheRuntimeFolderAndADamagedFileThereIsMended) {
  ProgramRunner run;
  // No menu movie: the program ends after its box, once the engine is set up.
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), std::vector<LoggedBox>{kMovieMissing});
  ExpectEngineFolderChecksOut(run);

  const std::string folder = EngineFolderOf(run);
  std::string wasm;
  for (const auto& f : ProgramPack().manifest.files)
    if (f.name.ends_with(".wasm")) wasm = folder + "/" + f.name;
  ASSERT_FALSE(wasm.empty());
  fs::resize_file(wasm, 1000);
  fs::remove(folder + "/ruffle.js");
  fs::remove(run.path("boxes.log"));
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Boxes(), std::vector<LoggedBox>{kMovieMissing});
  ExpectEngineFolderChecksOut(run);
}

TEST(ProgramEngineTest, ADamagedEngineResourceIsReportedAndNothingIsPutOut) {
  ProgramRunner run;
  // One byte of the WebAssembly module inside the program's copy flipped.
  std::string exe = ReadFile(run.exePath());
  const std::string start = std::string(flash::kPackMagic) + "\nengine=";
  const std::size_t at = exe.find(start);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(exe.find(start, at + 1), std::string::npos);
  ASSERT_GT(exe.size(), at + 2'000'000);
  exe[at + 2'000'000] ^= 0x01;
  WriteFile(run.exePath(), exe);

  EXPECT_EQ(run.Run(), 0);
  // The start goes on without an engine: the menu movie cannot be tested.
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kDriverDamaged, kMovieMissing}));
  EXPECT_FALSE(fs::exists(EngineFolderOf(run)));
}

} // namespace
