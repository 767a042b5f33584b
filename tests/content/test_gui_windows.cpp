// Centring a real window on the primary screen's work area.
#include "content/uMisc.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(CenterOnWorkArea, PlacesTheWindowFrameInTheMiddle) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const QSize size : {QSize(320, 200), QSize(321, 201), area.size() + QSize(50, 50)}) {
    QWidget form;
    form.resize(size);
    CenterOnWorkArea(&form);
    EXPECT_EQ(form.frameGeometry().topLeft(), CenteredPosition(area, form.frameGeometry().size())) << size.width();
  }
  QWidget shown;
  shown.resize(300, 200);
  shown.show();
  CenterOnWorkArea(&shown);
  EXPECT_EQ(shown.frameGeometry().topLeft(), CenteredPosition(area, shown.frameGeometry().size()));
  CenterOnWorkArea(nullptr);  // nothing to place
}

} // namespace
