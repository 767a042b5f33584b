// Helpers of the player tests: the engine started from the program's own
// pack, movies loaded from swfgen builders, and a recorder of what the
// movie tells the host.
#pragma once

#include "platform/flash/FlashPlayer.h"
#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flashtest {

// The bytes of the engine pack the build embeds as the resource "FLASHOCX".
const std::vector<std::uint8_t>& EnginePackBytes();
// Players made from now on run on the tests' script engine (ScriptEngine.h:
// deterministic, driven by Tick()).
void UseScriptEngine();
// SetFlashCodeStream with the program's pack: afterwards flash::EngineFolder()
// is the checked folder of the engine's files in the user's runtime folder.
// Players run on the script engine (UseScriptEngine).
void StartEngine();
// The same with the program's own engine: Ruffle for visible players, none
// for throw-away ones.
void StartRuffle();

void Load(flash::TFlashPlayerControl& player, const swfgen::Bytes& bytes);
void Load(flash::TFlashPlayerControl& player, const swfgen::Movie& movie,
          swfgen::Compression c = swfgen::Compression::None);

// UTF-8 <-> the player's UTF-16.
WideString W(const std::string& utf8);
std::string U(const WideString& wide);

// Records traces and fscommands of a player, in one list, in order:
// "trace:<text>" and "fs:<command>|<args>".
struct Recorder {
  explicit Recorder(flash::TFlashPlayerControl& player);
  std::vector<std::string> events;
};

// The engine runs for the fixture's lifetime (started before the members
// of a derived fixture are made, as players take the engine at creation).
class PlayerTest : public ::testing::Test {
protected:
  PlayerTest() { StartEngine(); }
  ~PlayerTest() override { flash::ResetEngine(); }
};

} // namespace flashtest
