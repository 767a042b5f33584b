/*
 * Builds the vocabulary player with both inherited mouse hooks empty.
 */
#include "viewers/uMyCustomFlash.h"

TMyCustomFlash::TMyCustomFlash(QWidget* parent) : flash::TFlashPlayerControl(parent) {
  OnMouseMoveEx = nullptr;
  OnMouseDownEx = nullptr;
}

TMyCustomFlash::~TMyCustomFlash() = default;
