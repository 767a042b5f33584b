// The player of the vocabulary window: a Flash player that also reports the
// left-button presses and the moves with the left button held that reach the
// movie. The movie takes the mouse input itself, so the borderless window
// that it fills learns of a drag only through these two hooks.
#pragma once

#include "platform/flash/FlashPlayer.h"

class QWidget;

class TMyCustomFlash : public flash::TFlashPlayerControl {
  Q_OBJECT
public:
  // parent: the window the player is shown in. Both hooks start empty; the
  // movie sees every click and move before a hook is called.
  explicit TMyCustomFlash(QWidget* parent);
  ~TMyCustomFlash() override;

  // The inherited OnMouseDownEx (left button pressed over the player) and
  // OnMouseMoveEx (mouse moved while the left button is held), each called
  // with the point in the player's coordinates.
};
