// The Ruffle engine behind the player control: movies drawn, their
// commands heard, answers seen by waiting movies, variables read.
#include "FlashTestUtil.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

using namespace flashtest;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class RuffleTest : public ::testing::Test {
protected:
  RuffleTest() {
    StartRuffle();
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    player = new flash::TFlashPlayerControl(&window);
    layout->addWidget(player->Widget());
    window.show();
  }
  ~RuffleTest() override {
    delete player;
    flash::ResetEngine();
    flash::SelectEngine(flash::EngineKind::Script);
  }
  QWidget window;
  flash::TFlashPlayerControl* player = nullptr;
};

TEST_F(RuffleTest, AnAnswerSetInTheHandlerIsSeenByTheWaitingMovie) {
  ASSERT_NE(player->Widget(), nullptr);
  std::vector<std::string> events;
  player->OnFSCommand = [&](flash::TFlashPlayerControl* p, const WideString& c, const WideString& a) {
    events.push_back(U(c) + "|" + U(a));
    if (c == u"ask") p->SetFlashVars(u"answer=42");
  };
  swfgen::Movie m;
  m.frame().fscommand("ask", "x");
  m.frame().getVariable("answer").pushUndefined().equals2().ifTrue("wait")
      .push("FSCommand:got").getVariable("answer").getURL2(0).stop().label("wait");
  m.frame().gotoFrame(2).play();
  Load(*player, m);
  EXPECT_EQ(player->TotalFrames(), 3);
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; })) << events.size();
  EXPECT_EQ(events, (std::vector<std::string>{"ask|x", "got|42"}));
}

} // namespace
