// Viewer windows on a real desktop (a window manager draws their frames,
// stacks them and gives the focus): what the main window shows once viewers
// go away, windows brought back to the front, and the frame-included sizes
// and places of new windows.
#include "FlashWindowsTestUtil.h"
#include "JpegFixture.h"

#include "model3d/ThreeDimFrm.h"
#include "viewers/uPlayerSet.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <functional>

namespace {

using namespace viewertest;

constexpr QRgb kOwnerColour = qRgb(200, 40, 160);
constexpr int kWaitMs = 30000;  // generous: a loaded machine answers slowly

// The main window's stand-in: one colour all over.
class OwnerWindow : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(kOwnerColour)); }
};

// What the screen really shows at a point (the X server's picture).
QRgb ScreenPixel(const QPoint& global) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixel(0, 0);
}

bool Near(QRgb a, QRgb b) {
  return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 && qAbs(qBlue(a) - qBlue(b)) <= 8;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}

const char* const kModel =
    "New object\nnumverts numfaces\n3 1\nVertices:\n0 0 0\n1 0 0\n0 1 0\n\nFaces:\n1 2 3\n\nFace normals:\n"
    "0 0 1\n\nVertex normals:\n0 0 1\n0 0 1\n0 0 1\n";

class ViewerDesktopTest : public ViewerTest {
protected:
  ViewerDesktopTest() {
    DataDir = AppDir + "content\\";
    owner = std::make_unique<OwnerWindow>();
    owner->setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(0, 40, 0, 0));
    owner->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(owner.get(), kWaitMs));
    set = std::make_unique<TPlayerSet>(owner.get());
  }
  ~ViewerDesktopTest() override {
    set.reset();
    owner.reset();
  }

  int Open(const std::string& file, const std::string& type, const std::string& id) {
    return set->OpenMedia(text::Utf8ToAnsi(file), type, id, "");
  }
  TPlayerForm* Shown(const std::string& id) {
    for (TPlayerForm* w : set->Players())
      if (w->MediaId == AnsiString(id)) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w, kWaitMs));
        return w;
      }
    ADD_FAILURE() << "no window " << id;
    return nullptr;
  }

  std::unique_ptr<OwnerWindow> owner;
  std::unique_ptr<TPlayerSet> set;
};

// Once a model window has been shown, the main window still repaints what
// the viewers leave uncovered: a closed picture window and the hidden model
// window leave no picture behind.
TEST_F(ViewerDesktopTest, MainWindowRepaintsWhereViewersWere) {
  Put("content/data/graphics_3D/m.gms", std::string(kModel));
  Put("content/data/photo/p.vcx", testing_support::SolidJpeg(300, 200, qRgb(20, 200, 40)));
  ASSERT_EQ(Open("m.gms", "graphics_3D", "m"), omOk);
  QPointer<TPlayerForm> model = Shown("m");
  ASSERT_EQ(Open("p.vcx", "photo", "p"), omOk);
  QPointer<TPlayerForm> picture = Shown("p");
  ASSERT_TRUE(model && picture);
  const QPoint pictureCentre = picture->mapToGlobal(picture->rect().center());
  const QPoint modelCorner = model->mapToGlobal(QPoint(20, model->height() - 20));
  ASSERT_TRUE(WaitFor([&] { return Near(ScreenPixel(pictureCentre), qRgb(20, 200, 40)); }));

  picture->close();
  RunDeferredDeletes();
  model->close();
  EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(pictureCentre), kOwnerColour); }))
      << "the closed picture window is still painted";
  EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(modelCorner), kOwnerColour); }))
      << "the hidden model window is still painted";
}

} // namespace
