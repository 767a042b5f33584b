#include "platform/flash/Engine.h"

#include "platform/flash/EnginePack.h"
#include "platform/flash/FlashPlayer.h"

#include <algorithm>

namespace flash {
namespace {

std::shared_ptr<const EngineInfo>& Slot() {
  static std::shared_ptr<const EngineInfo> engine;
  return engine;
}

} // namespace

std::shared_ptr<const EngineInfo> CurrentEngine() { return Slot(); }

std::string EngineFolder() { return Slot() ? Slot()->folder : std::string(); }

void SetFlashCodeStream(const TMemoryStream& stream) {
  // The whole pack from the stream's start; its files go to the runtime
  // folder, so nothing of the stream is kept.
  const EnginePack pack = ReadEnginePack(stream.Memory(), stream.Size());
  const PackManifest& m = pack.manifest;
  if (m.engine != kEngineName) throw EFlashError("flash engine pack: unknown engine " + m.engine);
  if (std::none_of(m.files.begin(), m.files.end(), [](const PackFile& f) { return f.name == kEngineEntry; }))
    throw EFlashError(std::string("flash engine pack: no ") + kEngineEntry);
  std::string folder = InstallEnginePack(pack, RuntimeFolder());
  Slot() = std::make_shared<const EngineInfo>(EngineInfo{m.engine, m.version, std::move(folder)});
}

bool EngineReady() { return Slot() != nullptr; }

void ResetEngine() { Slot().reset(); }

} // namespace flash
