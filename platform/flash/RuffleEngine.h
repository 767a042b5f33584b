// The program's engine: Ruffle in a web view (RufflePlayer.h) beneath a
// player. Ruffle keeps its own time and does not tell its playhead: a
// loaded movie counts as standing on frame 1 and playing when it has more
// frames than one.
#pragma once

#include "platform/flash/PlayerEngine.h"

namespace flash {

// The engine of a visible player; nullptr for a throw-away player, and
// while the engine's files are not in place (see Engine.h).
std::unique_ptr<PlayerEngine> MakeRuffleEngine(QWidget* parent, PlayerEngine::Host& host);

} // namespace flash
