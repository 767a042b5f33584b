#include "viewers/uPlayerForm.h"

TPlayerForm::TPlayerForm(QWidget* owner) : QWidget(owner, Qt::Window) {}
TPlayerForm::~TPlayerForm() = default;

void TPlayerForm::BringToFront() {
  setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) |
                 Qt::WindowActive);
  raise();
  // The window manager raises and focuses a window at the request to make
  // it the active one (a plain raise may be refused), and brings it back
  // from the taskbar.
  activateWindow();
}
