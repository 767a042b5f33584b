// The Flash viewer window and the vocabulary window on the program's engine
// (Ruffle) on a real desktop: their movies drawn, sized from the movie,
// clicks reaching the movie while the shaped window still drags.
#include "FlashWindowsTestUtil.h"
#include "RuffleTestUtil.h"

#include "viewers/FigureSwfFrm.h"
#include "viewers/SwfFrm.h"

#include <QCursor>
#include <QPointer>
#include <QProcess>

namespace {

using namespace viewertest;
using flashtest::RealClick;
using flashtest::WaitFor;
using flashtest::WaitForPixel;

class RuffleWindowsTest : public ViewerTest {
protected:
  RuffleWindowsTest() {
    flashtest::StartRuffle();
    owner = std::make_unique<QWidget>();
  }
  ~RuffleWindowsTest() override {
    owner.reset();
    flashtest::UseScriptEngine();
  }
  std::unique_ptr<QWidget> owner;
};

TEST_F(RuffleWindowsTest, TheFlashViewerDrawsItsMovieAndTakesItsSizeFromIt) {
  swfgen::Movie m;
  m.stage(320, 240).background(0xFFFFFF);
  m.place(m.shape({{40, 30, 120, 80, 0x0000FF}}), 1);
  m.frame().setVariable("Stage_width", "320").setVariable("Stage_height", "240").stop();
  QPointer<TSwfForm> w = new TSwfForm(owner.get(), {}, "page.dfg", DataDir + "data\\table\\", "5",
                                      Stream(m.build(swfgen::Compression::Zlib)), "Таблица"_cp, "", "doc", true,
                                      false, false, 800, 563);
  w->show();
  ASSERT_TRUE(WaitFor([&] { return w->ClientWidth() == 320 && w->ClientHeight() == 240; }))
      << w->ClientWidth() << "x" << w->ClientHeight();
  QWidget* view = w->ShPlayer->Widget();
  EXPECT_TRUE(WaitForPixel(*view, {100, 70}, 0x0000FF));
  EXPECT_TRUE(WaitForPixel(*view, {10, 10}, 0xFFFFFF));
  w->close();
  RunDeferredDeletes();
  EXPECT_TRUE(WaitFor([&] { return w.isNull(); }));
}

TEST_F(RuffleWindowsTest, TheVocabularyWindowDrawsTakesClicksAndStillDrags) {
  swfgen::Movie m;
  m.stage(800, 563).background(0xFFFFFF);
  const auto green = m.shape({{100, 100, 200, 100, 0x00C000}});
  swfgen::Button b;
  b.state(green);
  b.on(swfgen::kRelease).fscommand("app_exit", "");
  m.place(m.button(b), 1);
  m.frame().stop();
  QPointer<TFigureSwfForm> w = new TFigureSwfForm(owner.get(), "w.dfg", DataDir + "data\\vocab\\", "v1",
                                                  Stream(m.build()), "Словарь"_cp, "");
  w->move(50, 50);
  w->show();
  QWidget* view = w->FlashPlayer->Widget();
  ASSERT_TRUE(WaitForPixel(*view, {200, 150}, 0x00C000));
  EXPECT_TRUE(w->mask().contains(QPoint(200, 150)));

  // A drag on the movie (outside the button) moves the window.
  const QPoint start = view->mapToGlobal(QPoint(400, 400));
  const QPoint before = w->pos();
  QProcess::execute("xdotool", {"mousemove", QString::number(start.x()), QString::number(start.y()), "mousedown", "1"});
  for (int step = 1; step <= 5; ++step)
    QProcess::execute("xdotool", {"mousemove", QString::number(start.x() + 10 * step), QString::number(start.y() + 8 * step)});
  QProcess::execute("xdotool", {"mouseup", "1"});
  EXPECT_TRUE(WaitFor([&] { return w && w->pos() == before + QPoint(50, 40); })) << w->pos().x() << "," << w->pos().y();

  // A click on the button reaches the movie, whose command closes the window.
  RealClick(*view, {200, 150});
  RunDeferredDeletes();
  EXPECT_TRUE(WaitFor([&] {
    RunDeferredDeletes();
    return w.isNull();
  }));
}

} // namespace
