// The player over arbitrary bytes: a throw-away player on the tests' script
// engine (ScriptEngine.h) loads them, counts the frames and plays a few ticks, with handlers that talk back the way
// the shell does. Bytes that do not start like a SWF file are also played
// as the frame scripts of a generated movie, so the interpreter gets most
// of the work.
#include "platform/flash/FlashPlayer.h"
#include "tools/swfgen/swfgen.h"
#include "ScriptEngine.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

void StartEngine() {
  // Read at once: a loop over the pack's bytes in this instrumented unit
  // would take seconds of the first input's time.
  std::ifstream f(VELMIRA_FLASHOCX, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(f.tellg(), 0)));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  flash::SetEngineFactory(flash::ScriptEngineFactory());
  flash::SetFlashCodeStream(TMemoryStream(std::move(bytes)));
}

void Play(const std::uint8_t* data, std::size_t size) {
  flash::TFlashPlayerControl player;
  int commands = 0;
  player.OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString& command, const WideString&) {
    // Answer like the dispatcher does, and read back like a viewer window.
    if (++commands > 64) return;
    sender->SetFlashVars(command + u"=answer");
    try {
      (void)sender->GetVariable(command);
      (void)sender->GetVariable(u"Stage_width");
    } catch (const flash::EFlashError&) {
    }
    if (commands % 7 == 0) sender->Tick();  // skipped: the movie is busy
  };
  player.OnTrace = [](flash::TFlashPlayerControl*, const WideString&) {};
  player.LoadLayerFromStream(0, TMemoryStream(std::vector<std::uint8_t>(data, data + size)));
  if (player.TotalFrames() <= 0) return;
  for (int i = 0; i < 3; ++i) player.Tick();
  player.Play();
  player.SetLoop(false);
  player.Tick();
  player.SetFlashVars(u"exit=true");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = (StartEngine(), true);
  (void)started;
  Play(data, size);
  if (size > 0 && data[0] != 'F' && data[0] != 'C' && data[0] != 'Z') {
    // The bytes as the scripts of two frames (and a third without any).
    const swfgen::Bytes script(data, data + size);
    swfgen::Movie m;
    m.frame().raw(script);
    m.frame().raw(script);
    m.frames(1);
    const swfgen::Bytes movie = m.build(swfgen::Compression::None);
    Play(movie.data(), movie.size());
  }
  return 0;
}
