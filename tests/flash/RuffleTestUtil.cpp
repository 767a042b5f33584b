/*
 * Lets tests watch and operate a widget on a real desktop. Waiting keeps the event loop running,
 * because the movie could not advance in a blocked thread. Pixels are read from the screen and not
 * from the widget, so a window lying over it would be seen instead.
 */
#include "RuffleTestUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWidget>

namespace flashtest {

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  // The condition comes first, so one that already holds succeeds whatever the time-out.
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QColor ScreenPixel(const QWidget& widget, QPoint at) {
  const QPoint global = widget.mapToGlobal(at);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QImage image = screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
  return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

bool WaitForPixel(const QWidget& widget, QPoint at, unsigned rgb, int ms) {
  // The mask drops the alpha byte: 0xFF112233 on the screen matches 0x112233.
  return WaitFor([&] { return (ScreenPixel(widget, at).rgb() & 0xFFFFFF) == (rgb & 0xFFFFFF); }, ms);
}

void RealClick(const QWidget& widget, QPoint at) {
  const QPoint global = widget.mapToGlobal(at);
  // Blocks until xdotool has ended; the widget handles the click only when events are processed
  // afterwards, for instance in WaitFor.
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                                QString::number(global.y()), QStringLiteral("click"),
                                                QStringLiteral("1")});
}

} // namespace flashtest
