// The deterministic engine of the in-process tests, beneath the player in
// place of Ruffle: our script engine (MovieEngine.h) plays the timeline at
// the movie's frame rate on a Qt timer of the visible player and runs the
// frame scripts, drawing only the background colour. A throw-away player
// gets one too; it has no timer and moves only by Tick().
//
// A movie enters frame 1 as it is loaded: the scripts of frame 1 run (and
// may raise OnFSCommand) before SetMovie or LoadLayerFromStream returns, so
// variables that frame 1 sets can be read right after the load. While a
// script of the movie waits for its handler (for example in the nested loop
// of a message box), the movie's own timer ticks are skipped; the timelines
// of other players go on. The frame scripts' action set has no way to call
// out: TFlashPlayerControl::CallExternal drives external-interface calls.
#pragma once

#include "platform/flash/PlayerEngine.h"

namespace flash {

// The factory for SetEngineFactory that puts this engine beneath every
// player, visible or not.
EngineFactory ScriptEngineFactory();

} // namespace flash
