// Viewer windows on a real desktop (a window manager draws their frames,
// stacks them and gives the focus): what the main window shows once viewers
// go away, windows brought back to the front, and the frame-included sizes
// and places of new windows.
#include "DesktopUser.h"
#include "FlashWindowsTestUtil.h"
#include "JpegFixture.h"

#include "content/uMisc.h"
#include "model3d/ThreeDimFrm.h"
#include "tools/sample/Sample.h"
#include "viewers/JpegFrm.h"
#include "viewers/SwfFrm.h"
#include "shell/uPlayerSet.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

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

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs);

// The window's frame as the window manager has drawn it, once shown.
QRect FrameOf(QWidget* w) {
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w, kWaitMs));
  EXPECT_TRUE(WaitFor([&] { return !w->windowHandle()->frameMargins().isNull(); }));
  return w->frameGeometry();
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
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
    // The pointer rests away from the windows, where it lets no window
    // manager's focus policy choose a window.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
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

// Opening the object of an open window again brings that window to the
// front and makes it the active window: from behind another viewer, from the
// taskbar or maximized, whether the main window's menu or another viewer was
// the active window when the request came.
enum class Hidden { Behind, Minimized, Maximized };
struct ReopenCase {
  const char* name;
  Hidden hidden;
  bool fromMainWindow;  // else the other viewer is the active window
};

class ReopenTest : public ViewerDesktopTest, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(ReopenTest, WindowComesToTheFrontAndIsActive) {
  const ReopenCase& c = GetParam();
  const QRgb first = qRgb(20, 200, 40), second = qRgb(30, 60, 220);
  // Pictures shown reduced, in windows that may be maximized.
  Put("content/data/photo/a.vcx", testing_support::SolidJpeg(2000, 1500, first));
  Put("content/data/photo/b.vcx", testing_support::SolidJpeg(2000, 1500, second));
  ASSERT_EQ(Open("a.vcx", "photo", "a"), omOk);
  QPointer<TPlayerForm> a = Shown("a");
  ASSERT_EQ(Open("b.vcx", "photo", "b"), omOk);
  QPointer<TPlayerForm> b = Shown("b");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(QTest::qWaitForWindowActive(b, kWaitMs));
  // A point of the first window's picture that the second one covers.
  const QPoint covered = a->mapToGlobal(a->rect().center());
  ASSERT_TRUE(WaitFor([&] { return Near(ScreenPixel(covered), second); }));
  switch (c.hidden) {
    case Hidden::Behind: break;
    case Hidden::Minimized:
      a->showMinimized();
      ASSERT_TRUE(WaitFor([&] { return a->isMinimized(); }));
      break;
    case Hidden::Maximized:
      a->showMaximized();
      ASSERT_TRUE(WaitFor([&] { return a->isMaximized(); }));
      break;
  }
  QWidget* active = c.fromMainWindow ? static_cast<QWidget*>(owner.get()) : b.data();
  active->raise();
  active->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(active, kWaitMs));

  ASSERT_EQ(Open("a.vcx", "photo", "a"), omOk);
  EXPECT_TRUE(QTest::qWaitForWindowActive(a, kWaitMs)) << "the window brought back is not the active one";
  EXPECT_FALSE(a->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
  const QPoint centre = a->mapToGlobal(a->rect().center());
  EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(centre), first); })) << "the window is not in front";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReopenTest,
                         ::testing::Values(ReopenCase{"BehindFromMenu", Hidden::Behind, true},
                                           ReopenCase{"BehindFromViewer", Hidden::Behind, false},
                                           ReopenCase{"MinimizedFromMenu", Hidden::Minimized, true},
                                           ReopenCase{"MinimizedFromViewer", Hidden::Minimized, false},
                                           ReopenCase{"MaximizedFromMenu", Hidden::Maximized, true},
                                           ReopenCase{"MaximizedFromViewer", Hidden::Maximized, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A movie's first frame asks for media objects while its window is being
// made: its own object (once the window is open, that window is brought
// back) or another one, which opens in front of its opener, one cascade step
// further.
TEST_F(ViewerDesktopTest, FirstFrameOpensItsOwnObject) {
  Put("content/data/table/a.dfg", Movie([](swfgen::Script& s) { s.fscommand("open_file", "a.dfg table t1"); }));
  ASSERT_EQ(Open("a.dfg", "table", "t1"), omOk);
  TPlayerForm* a = Shown("t1");
  ASSERT_TRUE(a);
  QCoreApplication::processEvents();
  EXPECT_EQ(set->Players().size(), 1u);
  EXPECT_TRUE(a->isVisible());
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(QTest::qWaitForWindowActive(a, kWaitMs));
}

TEST_F(ViewerDesktopTest, FirstFrameOpensAnotherObjectInFront) {
  const QRgb opener = qRgb(30, 60, 220);
  Put("content/data/table/a.dfg", [&] {
    swfgen::Movie m;
    m.background(opener);
    m.frame().fscommand("open_file", "b.vcx photo p1").stop();
    return m.build();
  }());
  Put("content/data/photo/b.vcx", testing_support::SolidJpeg(300, 200, qRgb(20, 200, 40)));
  ASSERT_EQ(Open("a.dfg", "table", "t1"), omOk);
  TPlayerForm* a = Shown("t1");
  ASSERT_TRUE(a);
  ASSERT_TRUE(WaitFor([&] { return set->Players().size() == 2u; }));
  TPlayerForm* b = Shown("p1");
  ASSERT_TRUE(b);
  EXPECT_EQ(FrameOf(b).topLeft(), FrameOf(a).topLeft() + QPoint(30, 30));
  EXPECT_TRUE(QTest::qWaitForWindowActive(b, kWaitMs));
  const QPoint centre = b->mapToGlobal(b->rect().center());
  EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(centre), qRgb(20, 200, 40)); })) << "the new window is behind";
}

// The picture window keeps the size its picture gave it: dragging an edge
// gives no other size; a picture shown at full size is not maximized, one
// shown smaller is (and zooms in).
struct PictureSizeCase {
  const char* name;
  int width, height;  // the picture's
  bool maximizes;
};

class PictureSizeTest : public ViewerDesktopTest, public ::testing::WithParamInterface<PictureSizeCase> {};

void WindowManagerDoes(QWidget* w, const std::string& action) {
  ASSERT_EQ(std::system(("wmctrl -i -r " + std::to_string(w->windowHandle()->winId()) + " " + action).c_str()), 0);
}

TEST_P(PictureSizeTest, SizeHeldMaximizedWhereAllowed) {
  const PictureSizeCase& c = GetParam();
  Put("content/data/photo/a.vcx", testing_support::SolidJpeg(c.width, c.height, qRgb(20, 200, 40)));
  ASSERT_EQ(Open("a.vcx", "photo", "a"), omOk);
  QPointer<TPlayerForm> w = Shown("a");
  ASSERT_TRUE(w);
  const QRect frame = FrameOf(w);
  EXPECT_EQ(frame.topLeft(), CenteredPosition(QGuiApplication::primaryScreen()->availableGeometry(), frame.size()));
  const QSize own = w->size();

  WindowManagerDoes(w, "-e 0,-1,-1," + std::to_string(own.width() + 150) + "," + std::to_string(own.height() / 2));
  WaitFor([&] { return w->size() != own; }, 2000);  // the window manager's answer, however brief
  EXPECT_TRUE(WaitFor([&] { return w->size() == own; })) << "an edge dragged stretches the picture";

  WindowManagerDoes(w, "-b add,maximized_vert,maximized_horz");
  if (c.maximizes) {
    EXPECT_TRUE(WaitFor([&] { return w->isMaximized() && w->width() > own.width(); }));
    QTest::qWait(300);
    EXPECT_TRUE(w->isMaximized());
    WindowManagerDoes(w, "-b remove,maximized_vert,maximized_horz");
    EXPECT_TRUE(WaitFor([&] { return !w->isMaximized() && w->size() == own; }));
  } else {
    WaitFor([&] { return w->size() != own; }, 2000);
    EXPECT_TRUE(WaitFor([&] { return !w->isMaximized() && w->size() == own; })) << "maximized at full size";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureSizeTest,
                         ::testing::Values(PictureSizeCase{"FullSize", 400, 300, false},
                                           PictureSizeCase{"Reduced", 2000, 1500, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the window manager offers for the picture and model windows, and
// where they stay: no maximizing and no resizing where the window has no
// maximize button; a maximize request (answered or not) and a real drag of
// the frame's corner leave the window where it was.
enum class Viewer { Picture, Model };
struct PlaceCase {
  const char* name;
  Viewer viewer;
  int width, height;  // the picture's
  bool maximizes;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class ViewerPlaceTest : public ViewerDesktopTest, public ::testing::WithParamInterface<PlaceCase> {};

std::string WindowProperty(QWidget* w, const std::string& name) {
  return testing_support::desktop::Run("xprop -id " + std::to_string(w->windowHandle()->winId()) + " " + name);
}

// Waits until the window manager has handled the requests sent to it for
// the window so far: it handles a later one (a state that it sets, then
// clears) only after them.
void WaitForWindowManager(QWidget* w) {
  for (const bool add : {true, false}) {
    WindowManagerDoes(w, std::string("-b ") + (add ? "add" : "remove") + ",skip_pager");
    EXPECT_TRUE(WaitFor([&] {
      return (WindowProperty(w, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos) == add;
    }));
  }
}

class ResizeCounter : public QObject {
public:
  int resizes = 0;

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) ++resizes;
    return false;
  }
};

TEST_P(ViewerPlaceTest, WindowManagerOffersNothingThatMovesTheWindow) {
  const PlaceCase& c = GetParam();
  if (c.viewer == Viewer::Picture) {
    Put("content/data/photo/a.vcx", testing_support::SolidJpeg(c.width, c.height, qRgb(20, 200, 40)));
    ASSERT_EQ(Open("a.vcx", "photo", "a"), omOk);
  } else {
    Put("content/data/graphics_3D/a.gms", std::string(kModel));
    ASSERT_EQ(Open("a.gms", "graphics_3D", "a"), omOk);
  }
  QPointer<TPlayerForm> w = Shown("a");
  ASSERT_TRUE(w);
  FrameOf(w);
  const auto id = static_cast<testing_support::XWindow>(w->windowHandle()->winId());
  const auto place = testing_support::desktop::ClientArea(id);
  ASSERT_TRUE(place);
  const auto inPlace = [&] {
    const auto now = testing_support::desktop::ClientArea(id);
    return now && now->x == place->x && now->y == place->y && now->width == place->width &&
           now->height == place->height;
  };
  const auto where = [&] {
    const auto now = testing_support::desktop::ClientArea(id);
    if (!now) return std::string("gone");
    return std::to_string(now->x) + "," + std::to_string(now->y) + " " + std::to_string(now->width) + "x" +
           std::to_string(now->height) + ", not " + std::to_string(place->x) + "," + std::to_string(place->y) + " " +
           std::to_string(place->width) + "x" + std::to_string(place->height);
  };

  const std::string actions = WindowProperty(w, "_NET_WM_ALLOWED_ACTIONS");
  for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
    EXPECT_EQ(actions.find(action) != std::string::npos, c.maximizes) << action << " in " << actions;

  // A fresh window: the first drag of its corner (where it may be resized).
  if (c.maximizes) {
    ResizeCounter counter;
    w->installEventFilter(&counter);
    const QRect frame = w->frameGeometry();
    const int x = frame.right() - 1, y = frame.bottom() - 1;
    const auto pointer = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
    testing_support::desktop::Run("xdotool mousemove " + pointer(x, y) + " mousedown 1");
    // The pointer moves on with the button held, to and fro, as long as the
    // window manager takes some steps of the drag.
    int step = 0;
    EXPECT_TRUE(WaitFor([&] {
      ++step;
      testing_support::desktop::Run("xdotool mousemove " + pointer(x + 40 + step % 2 * 20, y + 30 + step % 2 * 10));
      return counter.resizes >= 4;
    })) << "the corner was not dragged";
    testing_support::desktop::Run("xdotool mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return inPlace(); })) << "moved by a drag of the corner: " << where();
    w->removeEventFilter(&counter);
  }

  WindowManagerDoes(w, "-b add,maximized_vert,maximized_horz");
  if (c.maximizes) {
    EXPECT_TRUE(WaitFor([&] { return w->isMaximized(); }));
    WindowManagerDoes(w, "-b remove,maximized_vert,maximized_horz");
  }
  WaitForWindowManager(w);
  EXPECT_TRUE(WaitFor([&] { return !w->isMaximized() && inPlace(); })) << "moved by a maximize request: " << where();
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerPlaceTest,
                         ::testing::Values(PlaceCase{"PictureFullSize", Viewer::Picture, 400, 300, false},
                                           PlaceCase{"PictureReduced", Viewer::Picture, 2000, 1500, true},
                                           PlaceCase{"Model", Viewer::Model, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample content: its menu movie's objects open in their windows, all
// in sight (none wholly behind the windows opened after it), and the windows
// that save do save.
TEST_F(ViewerDesktopTest, SampleWindowsAllInSightAndSaving) {
  sample::WriteSample(tmp.path() + "/content");
  std::vector<QPointer<TPlayerForm>> windows;
  for (const sample::Opening& o : sample::Openings()) {
    ASSERT_EQ(Open(o.file, o.type, o.id), omOk) << o.file;
    windows.emplace_back(Shown(o.id));
    ASSERT_TRUE(windows.back());
  }
  ASSERT_EQ(windows.size(), 3u);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    QRegion uncovered(FrameOf(windows[i]));
    for (std::size_t j = i + 1; j < windows.size(); ++j) uncovered -= FrameOf(windows[j]);
    long area = 0;
    for (const QRect& r : uncovered) area += long(r.width()) * r.height();
    const QRect frame = FrameOf(windows[i]);
    EXPECT_GT(area * 20, long(frame.width()) * frame.height())
        << windows[i]->windowTitle().toStdString() << " is hidden behind the windows opened after it";
  }
  int saving = 0;
  for (const auto& w : windows) {
    boxes().clear();
    if (auto* table = dynamic_cast<TSwfForm*>(w.data())) {
      table->mnuSavePersonalClick();
    } else if (auto* photo = dynamic_cast<TJpegForm*>(w.data())) {
      photo->mnuSavePersonalClick();
    } else {
      continue;
    }
    ++saving;
    EXPECT_EQ(Boxes(), std::vector<std::string>{"information:" + kCopied}) << w->windowTitle().toStdString();
  }
  EXPECT_EQ(saving, 2);
}

} // namespace
