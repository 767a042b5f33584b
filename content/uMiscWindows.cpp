// Window and video services of the viewer windows.
#include "content/uMisc.h"

#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/video/VideoProbe.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint CenteredPosition(const QRect& workArea, const QSize& outerSize) {
  // Halves drop their remainder; an axis that the window fills or exceeds
  // puts it at the screen's edge 0, not at the work area's.
  const int top = workArea.height() > outerSize.height()
                      ? workArea.top() + workArea.height() / 2 - outerSize.height() / 2
                      : 0;
  const int left = workArea.width() > outerSize.width()
                       ? workArea.left() + workArea.width() / 2 - outerSize.width() / 2
                       : 0;
  return {left, top};
}

void CenterOnWorkArea(QWidget* form) {
  if (!form) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // A window's position is that of its frame, and its size the frame's: the
  // one the window manager draws, known before the window is first shown.
  desktop::MoveFrameTo(form, CenteredPosition(screen->availableGeometry(), desktop::OuterSize(form)));
}

bool CanRenderVideo(const AnsiString& fileName) {
  try {
    if (fileName.empty()) return false;
    return video::CanRender(fs1251::ToPosix(fileName), kVideoTestTimeoutMs);
  } catch (...) {
    return false;
  }
}
