// Helpers of the tests that run movies on Ruffle on a real desktop: waiting
// for conditions, the screen's pixels, real clicks.
#pragma once

#include <QColor>
#include <QPoint>

#include <functional>

class QWidget;

namespace flashtest {

// Processes events until done() holds; false after the time-out.
bool WaitFor(const std::function<bool()>& done, int ms = 90000);
// The colour on the screen at a point of the widget.
QColor ScreenPixel(const QWidget& widget, QPoint at);
// Waits until the screen shows the colour (0xRRGGBB) there.
bool WaitForPixel(const QWidget& widget, QPoint at, unsigned rgb, int ms = 90000);
// A real click of the left button (through the X server) at a point of the widget.
void RealClick(const QWidget& widget, QPoint at);

} // namespace flashtest
