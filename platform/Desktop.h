// What the window manager does to the program's top-level windows: the frame
// it draws around them, known before a window is first shown.
#pragma once

#include <QMargins>
#include <Qt>
#include <QPoint>
#include <QSize>

class QWidget;

namespace desktop {

// The frame (title bar and borders) that the window manager draws around the
// top-level window w: for a shown window the frame it has, before the first
// show the frame the window manager announces for such a window, of a fixed
// size or not (_NET_FRAME_EXTENTS, asked for with _NET_REQUEST_FRAME_EXTENTS). None without a window manager
// that tells, for a window without a frame, or off X11.
QMargins FrameExtents(QWidget* w);
// w's outer size: its own size and the frame.
QSize OuterSize(QWidget* w);
// Gives w the outer size outer (frame included).
void SetOuterSize(QWidget* w, const QSize& outer);

// The state that the window manager has given the shown window w, as it
// stands now on the display (maximized, full screen, minimized), which may
// be ahead of the state that Qt has been told of so far. Off X11 Qt's own.
Qt::WindowStates WindowManagerState(QWidget* w);

// Puts the top-left corner of w's frame at the screen point p, also before
// the first show (when the window system places the window itself, not its
// frame).
void MoveFrameTo(QWidget* w, const QPoint& p);

// A button of the pointer is held down, wherever the pointer is (the window
// manager may hold it for an edge or corner of a frame being dragged).
bool PointerButtonHeld();

} // namespace desktop
