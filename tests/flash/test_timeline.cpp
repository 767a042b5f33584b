// The timeline, driven tick by tick: frames advance, loop or stop at the
// end, Stop and Play, and the goto actions enter frames as the player does.
#include "FlashTestUtil.h"

using namespace flashtest;

namespace {

// Frames whose only script traces "f<n>".
swfgen::Movie Traced(int frames) {
  swfgen::Movie m;
  // Numbering from 1 makes each trace name the frame as CurrentFrame() reports it, so "trace:f3"
  // can only come from frame 3.
  for (int i = 1; i <= frames; ++i) m.frame().trace("f" + std::to_string(i));
  return m;
}

class Timeline : public PlayerTest {
protected:
  // Declared before the recorder, which is constructed from it: members are built in this order
  // and destroyed in reverse.
  flash::TFlashPlayerControl player;
  Recorder rec{player};

  // Leaves the list empty, so each expectation sees only the events since the previous call.
  std::vector<std::string> Take() { return std::exchange(rec.events, {}); }
};

TEST_F(Timeline, FramesAdvanceOnTicksAndLoop) {
  Load(player, Traced(3));
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f1"}));
  EXPECT_EQ(player.CurrentFrame(), 1);
  EXPECT_TRUE(player.IsPlaying());
  std::vector<int> frames;
  // Load has already entered frame 1, so four ticks give 2, 3, the wrap to 1, then 2. Frame 1
  // traces again after the wrap.
  for (int i = 0; i < 4; ++i) {
    player.Tick();
    frames.push_back(player.CurrentFrame());
  }
  EXPECT_EQ(frames, (std::vector<int>{2, 3, 1, 2}));
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f2", "trace:f3", "trace:f1", "trace:f2"}));
}

TEST_F(Timeline, WithoutLoopTheMovieStopsOnItsLastFrame) {
  player.SetLoop(false);
  Load(player, Traced(2));
  player.Tick();
  player.Tick();
  // The first tick enters frame 2. The later ones find no next frame, so they neither move the
  // playhead nor run f2 again.
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 2);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f1", "trace:f2"}));
}

// Looping is not switched off here, yet a single frame is not entered again, and the player no
// longer counts as playing.
TEST_F(Timeline, AMovieOfOneFrameRunsItsScriptOnce) {
  Load(player, Traced(1));
  player.Tick();
  player.Tick();
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f1"}));
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(Timeline, StopActionHoldsThePlayheadUntilPlay) {
  swfgen::Movie m;
  m.frame();
  // The trace stands behind the stop to show that stopping halts the playhead, not the script that
  // asked for it.
  m.frame().stop().trace("rest of the script runs");
  m.frame().trace("f3");
  Load(player, m);
  player.Tick();
  EXPECT_FALSE(player.IsPlaying());
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 2);
  player.Play();
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 3);
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:rest of the script runs", "trace:f3"}));
  player.Stop();
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 3);
}

TEST_F(Timeline, PlayActionRestarts) {
  swfgen::Movie m;
  m.frame().stop().play();
  m.frame().trace("f2");
  Load(player, m);
  EXPECT_TRUE(player.IsPlaying());
  player.Tick();
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f2"}));
}

TEST_F(Timeline, GotoMovesAtOnceAndRunsTheTargetAfterTheScript) {
  swfgen::Movie m;
  // The variable is read after the goto in the same script, so it already gives 3, while f3 is
  // traced only once "b" is out.
  m.frame().trace("a").gotoFrame(3).getVariable("_currentframe").trace().trace("b");
  m.frame().trace("f2");
  m.frame().trace("f3");
  m.frame().trace("f4");
  Load(player, m);
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:a", "trace:3", "trace:b", "trace:f3"}));
  EXPECT_EQ(player.CurrentFrame(), 3);
  EXPECT_FALSE(player.IsPlaying());  // GotoFrame is go to and stop
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 3);
}

TEST_F(Timeline, GotoAndPlayGoesOnFromTheTargetAtTheNextTick) {
  swfgen::Movie m;
  // The play undoes the stop that comes with the goto. Frame 3 runs within Load, the tick enters
  // frame 4, and f2 never runs.
  m.frame().gotoFrame(3).play();
  m.frame().trace("f2");
  m.frame().trace("f3");
  m.frame().trace("f4");
  Load(player, m);
  EXPECT_TRUE(player.IsPlaying());
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 4);
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f3", "trace:f4"}));
}

TEST_F(Timeline, LaterScriptsOfTheFrameRunBeforeTheTarget) {
  swfgen::Movie m;
  m.frame().gotoFrame(2);
  m.script().trace("second script of frame 1");
  m.frame().trace("f2");
  Load(player, m);
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:second script of frame 1", "trace:f2"}));
}

// If the goto entered the frame again, its script would trace "a" and jump once more; a single
// trace proves it does not.
TEST_F(Timeline, GotoTheCurrentFrameRunsNothing) {
  swfgen::Movie m;
  m.frame().trace("a").gotoFrame(1);
  m.frames(1);
  Load(player, m);
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:a"}));
}

TEST_F(Timeline, GotoPastTheEndGoesToTheLastFrame) {
  swfgen::Movie m;
  // Frame 99 is cut to 3, the last one, and f2 is skipped on the way.
  m.frame().trace("f1").gotoFrame(99);
  m.frame().trace("f2");
  m.frame().trace("f3");
  Load(player, m);
  EXPECT_EQ(player.CurrentFrame(), 3);
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f1", "trace:f3"}));
}

TEST_F(Timeline, NextFrameAndPreviousFrameStopThere) {
  swfgen::Movie m;
  m.frame().trace("f1").nextFrame();
  m.frame().trace("f2");
  m.frame().trace("f3").previousFrame();
  Load(player, m);
  EXPECT_EQ(player.CurrentFrame(), 2);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f1", "trace:f2"}));
  player.Play();
  // The tick enters frame 3, whose script steps back to 2. That counts as a new entry, so f2 is
  // traced a second time and the playhead stops there.
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 2);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f3", "trace:f2"}));
}

TEST_F(Timeline, NextFrameOnTheLastAndPreviousOnTheFirstStay) {
  swfgen::Movie m;
  m.frame().trace("f1").previousFrame();
  m.frame().trace("f2").nextFrame();
  Load(player, m);
  EXPECT_EQ(player.CurrentFrame(), 1);
  player.Play();
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 2);
  EXPECT_EQ(Take(), (std::vector<std::string>{"trace:f1", "trace:f2"}));
}

// Each script sends the playhead to the other frame, so Load returns only because the chain is cut
// off. The frame it ends on is left open: the last check asks just for a valid number.
TEST_F(Timeline, FramesThatGoToEachOtherForeverAreStopped) {
  swfgen::Movie m;
  m.frame().gotoFrame(2);
  m.frame().gotoFrame(1);
  Load(player, m);
  EXPECT_EQ(player.TotalFrames(), 2);
  player.Play();
  player.Tick();  // plays on after the limit stopped the scripts
  EXPECT_GE(player.CurrentFrame(), 1);
}

TEST_F(Timeline, AMalformedScriptStopsScriptsButNotTheTimeline) {
  swfgen::Movie m;
  m.frame().raw({0x96, 0x10, 0x00});
  m.frame().trace("f2");
  m.frame().trace("f3");
  Load(player, m);
  player.Tick();
  player.Tick();
  // The playhead reaches frame 3, but neither f2 nor f3 is traced: after the bad script in frame 1
  // no later script runs.
  EXPECT_EQ(player.CurrentFrame(), 3);
  EXPECT_TRUE(Take().empty());
}

} // namespace
