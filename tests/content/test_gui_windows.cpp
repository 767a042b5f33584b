// Centring a real window on the primary screen's work area.
#include "content/uMisc.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The window manager's frame of a shown window, once it is drawn.
QRect ShownFrame(QWidget& w) {
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w, 30000));
  QDeadlineTimer deadline(30000);
  while (w.windowHandle()->frameMargins().isNull() && !deadline.hasExpired()) QTest::qWait(10);
  return w.frameGeometry();
}

TEST(CenterOnWorkArea, PlacesTheWindowFrameInTheMiddle) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Before the first show: the frame that the window manager then draws is
  // the one centred.
  for (const QSize size : {QSize(320, 200), QSize(321, 201)}) {
    QWidget form;
    form.resize(size);
    CenterOnWorkArea(&form);
    form.show();
    const QRect frame = ShownFrame(form);
    EXPECT_GT(frame.height(), size.height());
    EXPECT_EQ(frame.topLeft(), CenteredPosition(area, frame.size())) << size.width();
  }
  QWidget shown;
  shown.resize(300, 200);
  shown.show();
  ShownFrame(shown);
  CenterOnWorkArea(&shown);
  const QPoint centred = CenteredPosition(area, shown.frameGeometry().size());
  QDeadlineTimer deadline(30000);
  while (shown.frameGeometry().topLeft() != centred && !deadline.hasExpired()) QTest::qWait(10);
  EXPECT_EQ(ShownFrame(shown).topLeft(), centred);
  CenterOnWorkArea(nullptr);  // nothing to place
}

} // namespace
