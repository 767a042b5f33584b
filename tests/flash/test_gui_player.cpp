// The visible player: its widget, the background it paints, the timer that
// plays the timeline, and handlers that run nested message loops or destroy
// the player from inside a timer tick.
#include "FlashTestUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace flashtest;

namespace {

// Processes events until done() holds or the time is up (a generous bound
// that a passing run never comes near).
template <class Done>
bool SpinUntil(Done done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class GuiPlayer : public PlayerTest {
protected:
  GuiPlayer() {
    window = std::make_unique<QWidget>();
    window->resize(200, 150);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    player = new flash::TFlashPlayerControl(window.get());
    layout->addWidget(player->Widget());
  }
  std::unique_ptr<QWidget> window;
  flash::TFlashPlayerControl* player;
};

TEST_F(GuiPlayer, TheWidgetIsAChildOfTheParentAndThePlayerOwnedByIt) {
  ASSERT_NE(player->Widget(), nullptr);
  EXPECT_EQ(player->Widget()->parentWidget(), window.get());
  QPointer<flash::TFlashPlayerControl> alive(player);
  window.reset();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(GuiPlayer, AThrowAwayPlayerHasNoWidget) {
  flash::TFlashPlayerControl throwAway;
  EXPECT_EQ(throwAway.Widget(), nullptr);
}

TEST_F(GuiPlayer, PaintsTheMoviesBackground) {
  window->show();
  auto colourAtCentre = [&] {
    const QImage image = player->Widget()->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2).rgb() & 0xFFFFFF;
  };
  EXPECT_EQ(colourAtCentre(), 0xFFFFFFu);  // no movie: white
  swfgen::Movie m;
  m.background(0x336699).frames(1);
  Load(*player, m);
  EXPECT_EQ(colourAtCentre(), 0x336699u);
  swfgen::Movie plain;
  plain.frames(1);
  Load(*player, plain);
  EXPECT_EQ(colourAtCentre(), 0xFFFFFFu);
  EXPECT_EQ(player->Widget()->size(), window->size());  // the parent's layout decides
}

TEST_F(GuiPlayer, TheTimerPlaysTheTimeline) {
  swfgen::Movie m;
  m.frameRate(100);
  m.frame();
  m.frame();
  m.frame().fscommand("last", "").stop();
  std::vector<int> framesAtCommand;
  player->OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString&, const WideString&) {
    framesAtCommand.push_back(sender->CurrentFrame());
  };
  Load(*player, m);
  EXPECT_EQ(player->CurrentFrame(), 1);
  ASSERT_TRUE(SpinUntil([&] { return !framesAtCommand.empty(); }));
  EXPECT_EQ(framesAtCommand, std::vector<int>{3});
  // Stopped: no more ticks change anything.
  QEventLoop idle;
  QTimer::singleShot(60, &idle, &QEventLoop::quit);
  idle.exec();
  EXPECT_EQ(player->CurrentFrame(), 3);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(GuiPlayer, OtherMoviesPlayWhileAHandlerRunsANestedLoop) {
  // B ticks fast and reports every frame; A's frame 2 waits in a nested loop
  // (as a message box would) until B has ticked a few times.
  flash::TFlashPlayerControl* b = new flash::TFlashPlayerControl(window.get());
  swfgen::Movie mb;
  mb.frameRate(100);
  mb.frame().fscommand("tick", "");
  mb.frame().fscommand("tick", "");
  int bTicks = 0;
  b->OnFSCommand = [&](auto*, const WideString&, const WideString&) { ++bTicks; };

  swfgen::Movie ma;
  ma.frameRate(100);
  ma.frame();
  ma.frame().fscommand("box", "").trace("after box");
  ma.frame().trace("a3");
  ma.frame().stop();
  std::vector<std::string> aTraces;
  int aFrameAfterLoop = 0;
  bool boxDone = false;
  player->OnTrace = [&](auto*, const WideString& t) { aTraces.push_back(U(t)); };
  player->OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString&, const WideString&) {
    const int start = bTicks;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (bTicks >= start + 3) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    aFrameAfterLoop = sender->CurrentFrame();
    boxDone = bTicks >= start + 3;
  };
  Load(*b, mb);
  Load(*player, ma);
  ASSERT_TRUE(SpinUntil([&] { return player->CurrentFrame() == 4; }));
  EXPECT_TRUE(boxDone);
  EXPECT_EQ(aFrameAfterLoop, 2);  // A stood still while its script waited
  EXPECT_EQ(aTraces, (std::vector<std::string>{"after box", "a3"}));
}

TEST_F(GuiPlayer, AHandlerMayDestroyThePlayerFromItsTimer) {
  swfgen::Movie m;
  m.frameRate(100);
  m.frame();
  m.frame().fscommand("close", "").trace("never");
  QPointer<flash::TFlashPlayerControl> alive(player);
  bool traced = false;
  player->OnTrace = [&](auto*, const WideString&) { traced = true; };
  player->OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString&, const WideString&) { delete sender; };
  Load(*player, m);
  ASSERT_TRUE(SpinUntil([&] { return alive.isNull(); }));
  // Let a few more timer periods pass: nothing may tick a dead player.
  QEventLoop idle;
  QTimer::singleShot(50, &idle, &QEventLoop::quit);
  idle.exec();
  EXPECT_FALSE(traced);
  EXPECT_EQ(window->findChildren<QWidget*>().size(), 0);
}

TEST_F(GuiPlayer, MouseHooks) {
  window->show();
  std::vector<std::string> seen;
  player->OnMouseDownEx = [&](auto*, int x, int y) { seen.push_back("down " + std::to_string(x) + "," + std::to_string(y)); };
  player->OnMouseMoveEx = [&](auto*, int x, int y) { seen.push_back("move " + std::to_string(x) + "," + std::to_string(y)); };
  QWidget* w = player->Widget();
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, {40, 10}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {45, 12}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {45, 12}, Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseMove, {50, 12}, Qt::NoButton, Qt::NoButton);          // no button held
  send(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);  // not the left one
  EXPECT_EQ(seen, (std::vector<std::string>{"down 40,10", "move 45,12"}));
}

} // namespace
