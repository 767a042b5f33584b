// The model window on the display: it opens with its menu, renders the model
// continuously while visible, turns it with the keys, the menu and a mouse
// drag, zooms within two steps either way, hides when closed and comes back
// in its state; a model that does not read gives one warning.
#include "ModelText.h"
#include "TestSupport.h"
#include "content/uMisc.h"
#include "model3d/ThreeDimFrm.h"
#include "platform/Desktop.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using meshmath::Multiply;
using meshmath::Rotation;
using meshmath::TMatrix4;
using testing_support::ScopedDialogs;
using testing_support::TempDir;

namespace {

class ThreeDimFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::WriteFile(dir.file("panel.gms"), modeltext::ModelText({modeltext::Panel(1, 0, 1)}));
    owner = std::make_unique<QWidget>();
  }
  void TearDown() override { owner.reset(); }

  TThreeDimForm* Open(const AnsiString& file = "panel.gms") {
    auto* form = new TThreeDimForm(owner.get(), file, dir.ansi(), "m1", "Трёхмерная модель"_cp);
    return form;
  }
  TThreeDimForm* OpenShown() {
    TThreeDimForm* form = Open();
    form->show();
    form->activateWindow();
    // Generous waits: on a loaded machine the display answers slowly.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form, 30000));
    EXPECT_TRUE(QTest::qWaitForWindowActive(form, 30000));
    return form;
  }

  TempDir dir;
  ScopedDialogs dialogs;
  std::unique_ptr<QWidget> owner;
};

void Mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}

// The window manager's frame of a shown window, once it is drawn.
QRect Frame(QWidget* w) {
  EXPECT_TRUE(WaitFor([&] { return !w->windowHandle()->frameMargins().isNull(); }));
  return w->frameGeometry();
}

bool IsBackground(QRgb c) { return qAbs(qRed(c) - 230) <= 2 && qAbs(qGreen(c) - 230) <= 2 && qAbs(qBlue(c) - 232) <= 2; }

TEST_F(ThreeDimFormTest, OpensWithItsCaptionMenuAndSize) {
  TThreeDimForm* form = Open();
  EXPECT_EQ(form->MediaId, "m1");
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Трёхмерная модель"));
  EXPECT_EQ(form->parentWidget(), owner.get());
  EXPECT_TRUE(form->isWindow());
  // 870 by 640 with the frame the window manager draws, centred as a whole.
  EXPECT_EQ(desktop::OuterSize(form), QSize(870, 640));
  EXPECT_NE(form->minimumSize(), form->maximumSize());  // it can be maximized
  ASSERT_NE(form->View, nullptr);
  EXPECT_FLOAT_EQ(form->View->MaxScale, 1.690000057220459f);
  EXPECT_FLOAT_EQ(form->View->MinScale, 0.5917159914970398f);
  EXPECT_TRUE(dialogs.boxes().empty());

  std::vector<QString> titles;
  for (QAction* a : form->MainMenu->actions()) titles.push_back(a->text());
  EXPECT_EQ(titles, (std::vector<QString>{"Файл", "Масштаб", "Поворот"}));
  struct Item {
    QAction* action;
    const char* caption;
    QKeySequence shortcut;
  };
  for (const Item& i : {Item{form->mnuExit, "Выход", QKeySequence("Ctrl+X")},
                        Item{form->mnuZoomIn, "Увеличить изображение", QKeySequence("Ctrl+Z")},
                        Item{form->mnuZoomOut, "Уменьшить изображение", QKeySequence("Ctrl+Y")},
                        Item{form->mnuRotateLeft, "Налево", {}}, Item{form->mnuRotateRight, "Направо", {}},
                        Item{form->mnuRotateUp, "Вверх", {}}, Item{form->mnuRotateDown, "Вниз", {}}}) {
    EXPECT_EQ(i.action->text(), QString::fromUtf8(i.caption));
    EXPECT_EQ(i.action->shortcut(), i.shortcut) << i.caption;
  }
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Rendering());
}

// The first frame shows the lit model with its Z axis up: the panel, which
// rises from the model's origin, fills the area above the centre only.
TEST_F(ThreeDimFormTest, RendersTheModelContinuouslyWhileVisible) {
  TThreeDimForm* form = OpenShown();
  ASSERT_NE(form->Surface, nullptr);
  const QImage frame = form->Surface->grabFramebuffer();
  ASSERT_FALSE(frame.isNull());
  const int cx = frame.width() / 2, cy = frame.height() / 2;
  EXPECT_TRUE(IsBackground(frame.pixel(3, 3)));
  const QRgb model = frame.pixel(cx, cy - frame.height() / 5);
  EXPECT_FALSE(IsBackground(model));
  EXPECT_GT(qGreen(model), qRed(model));  // the model's own colour, lit
  EXPECT_TRUE(IsBackground(frame.pixel(cx, cy + frame.height() / 5)));
  EXPECT_EQ(form->View->ViewWidth, form->Surface->width());
  EXPECT_EQ(form->View->ViewHeight, form->Surface->height());

  EXPECT_TRUE(form->Rendering());
  const int before = form->Surface->FramesPainted();
  EXPECT_TRUE(WaitFor([&] { return form->Surface->FramesPainted() > before + 2; }))
      << "no frames follow while the window is visible";

  form->hide();
  EXPECT_FALSE(form->Rendering());
}

struct Turn {
  const char* name;
  float angle, x, y, z;
};

TEST_F(ThreeDimFormTest, KeysAndMenuTurnTheModel) {
  TThreeDimForm* form = OpenShown();
  struct KeyTurn {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Turn turn;
  };
  for (const KeyTurn& k : {KeyTurn{Qt::Key_Left, {}, {"left", -4, 0, 1, 0}},
                           KeyTurn{Qt::Key_Right, {}, {"right", 4, 0, 1, 0}},
                           KeyTurn{Qt::Key_Up, {}, {"up", -4, 1, 0, 0}},
                           KeyTurn{Qt::Key_Down, {}, {"down", 4, 1, 0, 0}},
                           KeyTurn{Qt::Key_Left, Qt::ControlModifier, {"ctrl+left", -4, 0, 1, 0}},
                           KeyTurn{Qt::Key_Down, Qt::ShiftModifier, {"shift+down", 4, 1, 0, 0}},
                           KeyTurn{Qt::Key_A, {}, {"other key", 0, 0, 1, 0}}}) {
    const TMatrix4 before = form->View->Matrix;
    QTest::keyClick(form, k.key, k.modifiers);
    EXPECT_EQ(form->View->Matrix, Multiply(Rotation(k.turn.angle, k.turn.x, k.turn.y, k.turn.z), before))
        << k.turn.name;
  }
  struct MenuTurn {
    QAction* action;
    Turn turn;
  };
  for (const MenuTurn& m : {MenuTurn{form->mnuRotateLeft, {"left", -8, 0, 1, 0}},
                            MenuTurn{form->mnuRotateRight, {"right", 8, 0, 1, 0}},
                            MenuTurn{form->mnuRotateUp, {"up", -8, 1, 0, 0}},
                            MenuTurn{form->mnuRotateDown, {"down", 8, 1, 0, 0}}}) {
    const TMatrix4 before = form->View->Matrix;
    m.action->trigger();
    EXPECT_EQ(form->View->Matrix, Multiply(Rotation(m.turn.angle, m.turn.x, m.turn.y, m.turn.z), before))
        << m.turn.name;
  }
  EXPECT_TRUE(form->isVisible());
}

// Two steps of 1.3 either way; the stored scale is a rounded running
// product, so the way back can take one step more.
TEST_F(ThreeDimFormTest, ZoomsWithinTwoStepsEitherWay) {
  struct Path {
    const char* name;
    std::vector<bool> zoomIn;  // the steps taken, by shortcut
    double scale;
    bool inEnabled, outEnabled;
  };
  const std::vector<Path> paths = {
      {"start", {}, 1.0, true, true},
      {"in", {true}, 1.2999999523162842, true, true},
      {"in twice", {true, true}, 1.6899998188018799, false, true},
      {"in thrice", {true, true, true}, 1.6899998188018799, false, true},
      {"out twice", {false, false}, 0.5917159914970398, true, false},
      {"in twice, out thrice", {true, true, false, false, false}, 0.7692306637763977, true, false},
      {"in twice, out four times", {true, true, false, false, false, false}, 0.7692306637763977, true, false},
      {"out twice, in four times", {false, false, true, true, true, true}, 1.6899998188018799, false, true},
  };
  for (const Path& p : paths) {
    TThreeDimForm* form = OpenShown();
    for (bool in : p.zoomIn) QTest::keyClick(form, in ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(double(form->View->CurrentScale), p.scale) << p.name;
    EXPECT_EQ(form->mnuZoomIn->isEnabled(), p.inEnabled) << p.name;
    EXPECT_EQ(form->mnuZoomOut->isEnabled(), p.outEnabled) << p.name;
    delete form;
  }
  // the menu items zoom like their shortcuts
  TThreeDimForm* form = OpenShown();
  const TMatrix4 start = form->View->Matrix;
  form->mnuZoomIn->trigger();
  EXPECT_EQ(form->View->CurrentScale, 1.3f);
  EXPECT_EQ(form->View->Matrix, Multiply(meshmath::Scaling(1.3f), start));
  form->mnuZoomOut->trigger();
  EXPECT_EQ(form->View->CurrentScale, static_cast<float>(1.3f * double(static_cast<float>(1 / 1.3))));
}

// A drag over the outer width turns by 180 degrees about the view's Y axis,
// over the outer height by 180 degrees about X; only the left button drags.
TEST_F(ThreeDimFormTest, MouseDragTurnsTheModel) {
  TThreeDimForm* form = OpenShown();
  QWidget* surface = form->Surface;
  const QSize outer = form->frameGeometry().size();
  const QPoint start(100, 100);

  TMatrix4 before = form->View->Matrix;
  Mouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(form->Dragging);
  Mouse(surface, QEvent::MouseMove, start + QPoint(outer.width() / 2, 0), Qt::NoButton, Qt::LeftButton);
  const float angle = static_cast<float>(double(outer.width() / 2) / outer.width() * 180.0);
  EXPECT_EQ(form->View->Matrix, Multiply(Rotation(0, 1, 0, 0), Multiply(Rotation(angle, 0, 1, 0), before)));
  if (outer.width() % 2 == 0) {
    EXPECT_FLOAT_EQ(angle, 90.0f);
  }

  before = form->View->Matrix;
  Mouse(surface, QEvent::MouseMove, start + QPoint(outer.width() / 2, outer.height() / 4), Qt::NoButton,
        Qt::LeftButton);
  const float down = static_cast<float>(double(outer.height() / 4) / outer.height() * 180.0);
  EXPECT_EQ(form->View->Matrix, Multiply(Rotation(down, 1, 0, 0), Multiply(Rotation(0, 0, 1, 0), before)));

  // releasing another button ends the drag too
  Mouse(surface, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  Mouse(surface, QEvent::MouseButtonRelease, start, Qt::RightButton, Qt::LeftButton);
  EXPECT_FALSE(form->Dragging);
  before = form->View->Matrix;
  Mouse(surface, QEvent::MouseMove, start + QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(form->View->Matrix, before);

  // the right button does not drag
  Mouse(surface, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
  Mouse(surface, QEvent::MouseMove, start + QPoint(200, 0), Qt::NoButton, Qt::RightButton);
  Mouse(surface, QEvent::MouseButtonRelease, start, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(form->View->Matrix, before);
}

// Closing only hides the window; shown again it has its orientation and zoom.
// On the desktop: the frame is 870 by 640 and centred in the work area;
// dragging an edge gives no other size; maximizing makes the view follow the
// new client size, and restoring brings the window's own size back.
TEST_F(ThreeDimFormTest, OuterSizeHeldMaximizeFollowed) {
  TThreeDimForm* form = OpenShown();
  const QRect frame = Frame(form);
  EXPECT_EQ(frame.size(), QSize(870, 640));
  EXPECT_EQ(frame.topLeft(), CenteredPosition(QGuiApplication::primaryScreen()->availableGeometry(), frame.size()));
  const QSize own = form->size();
  const std::string id = std::to_string(form->windowHandle()->winId());

  // The window manager resizes it as a dragged edge would.
  ASSERT_EQ(std::system(("wmctrl -i -r " + id + " -e 0,-1,-1,500,300").c_str()), 0);
  WaitFor([&] { return form->size() != own; }, 2000);  // the window manager's answer, however brief
  EXPECT_TRUE(WaitFor([&] { return form->size() == own && Frame(form).size() == QSize(870, 640); }))
      << "the window took another size";

  ASSERT_EQ(std::system(("wmctrl -i -r " + id + " -b add,maximized_vert,maximized_horz").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return form->isMaximized() && form->width() > own.width(); })) << "not maximized";
  EXPECT_TRUE(WaitFor([&] {
    return form->View->ViewWidth == form->Surface->width() && form->View->ViewHeight == form->Surface->height() &&
           form->Surface->height() > own.height() - form->MainMenu->height();
  })) << "the view does not follow the client area";
  QTest::qWait(300);  // a maximized window keeps the window manager's size
  EXPECT_TRUE(form->isMaximized());

  ASSERT_EQ(std::system(("wmctrl -i -r " + id + " -b remove,maximized_vert,maximized_horz").c_str()), 0);
  EXPECT_TRUE(WaitFor([&] { return !form->isMaximized() && form->size() == own; }));
  EXPECT_TRUE(WaitFor([&] { return form->View->ViewWidth == form->Surface->width(); }));
}

TEST_F(ThreeDimFormTest, ClosingHidesAndShowingAgainKeepsTheState) {
  struct Close {
    const char* name;
    void (*close)(TThreeDimForm*);
  };
  for (const Close& c : {Close{"Esc", [](TThreeDimForm* f) { QTest::keyClick(f, Qt::Key_Escape); }},
                         Close{"close", [](TThreeDimForm* f) { f->close(); }},
                         Close{"Выход", [](TThreeDimForm* f) { QTest::keyClick(f, Qt::Key_X, Qt::ControlModifier); }}}) {
    TThreeDimForm* form = OpenShown();
    QTest::keyClick(form, Qt::Key_Right);
    form->mnuZoomIn->trigger();
    const TMatrix4 turned = form->View->Matrix;
    const TMeshView* view = form->View.get();
    c.close(form);
    EXPECT_FALSE(form->isVisible()) << c.name;
    EXPECT_FALSE(form->Rendering()) << c.name;

    form->showNormal();
    form->raise();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 30000));
    EXPECT_EQ(form->View.get(), view) << c.name;
    EXPECT_EQ(form->View->Matrix, turned) << c.name;
    EXPECT_EQ(form->View->CurrentScale, 1.3f) << c.name;
    EXPECT_TRUE(form->Rendering()) << c.name;
    EXPECT_FALSE(IsBackground(form->Surface->grabFramebuffer().pixel(form->Surface->width() / 2,
                                                                    form->Surface->height() / 2 - 20)));
    delete form;
  }
}

struct BadModel {
  const char* name;
  std::string file;     // written into the folder unless empty
  AnsiString fileName;  // as the movie names it
};

class FailedLoadTest : public ThreeDimFormTest, public ::testing::WithParamInterface<BadModel> {};

// One warning; the window has no view, hides itself and leaves every input
// alone; shown again by the player set it is an empty window.
TEST_P(FailedLoadTest, WarnsOnceAndStaysEmpty) {
  const BadModel& b = GetParam();
  if (!b.file.empty()) testing_support::WriteFile(dir.file(b.fileName), b.file);
  TThreeDimForm* form = Open(b.fileName);
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_EQ(dialogs.boxes()[0].kind, "warning");
  EXPECT_EQ(dialogs.boxes()[0].text, "Невозможно загрузить 3D модель."_cp);
  EXPECT_EQ(form->View, nullptr);
  EXPECT_EQ(form->Surface, nullptr);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Трёхмерная модель"));

  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 30000));
  EXPECT_FALSE(form->Rendering());
  QTest::keyClick(form, Qt::Key_Left);
  QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
  for (QAction* a : {form->mnuZoomIn, form->mnuZoomOut, form->mnuRotateLeft, form->mnuRotateRight,
                     form->mnuRotateUp, form->mnuRotateDown})
    a->trigger();
  Mouse(form, QEvent::MouseButtonPress, {10, 40}, Qt::LeftButton, Qt::LeftButton);
  Mouse(form, QEvent::MouseMove, {200, 90}, Qt::NoButton, Qt::LeftButton);
  Mouse(form, QEvent::MouseButtonRelease, {200, 90}, Qt::LeftButton, Qt::NoButton);
  form->resize(500, 400);
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(dialogs.boxes().size(), 1u);
  delete form;
}

INSTANTIATE_TEST_SUITE_P(
    Models, FailedLoadTest,
    ::testing::Values(BadModel{"Missing", "", "absent.gms"},
                      BadModel{"DecimalComma", "New object\nnumverts numfaces\n1 0\nv\n0,5 0 0\n", "comma.gms"},
                      BadModel{"NoObject", "just text\n", "text.gms"},
                      BadModel{"TooLarge", "New object\nnumverts numfaces\n70000 1\n", "large.gms"},
                      BadModel{"Binary", std::string("\x00\xff\x10New object\x00\x01", 16), "binary.gms"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
