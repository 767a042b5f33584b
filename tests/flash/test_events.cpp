// What the shell and the viewer windows rely on: FlashVars and GetVariable,
// fscommand raising OnFSCommand, the external-interface call, and handlers
// that reload or destroy the player in the middle of a script.
#include "FlashTestUtil.h"

using namespace flashtest;
using swfgen::Script;

namespace {

// Adds nothing to PlayerTest but a suite name of its own; the parameterised fscommand tests derive
// from the same fixture.
class Events : public PlayerTest {};

// --- FlashVars and GetVariable ----------------------------------------------

TEST_F(Events, FlashVarsSetsARootVariableAsText) {
  flash::TFlashPlayerControl player;
  swfgen::Movie m;
  m.frames(2);
  Load(player, m);
  struct Case {
    WideString assignment, name, value;
  };
  const Case cases[] = {
      {u"answer=42", u"answer", u"42"},
      {u"a=b=c", u"a", u"b=c"},                 // split at the first "="
      {u"empty=", u"empty", u""},
      {u"_root.rooted=1", u"rooted", u"1"},
      {u"askedLogin = nil", u"askedLogin ", u" nil"},  // the name keeps its blank, as the text says
      {W("имя=Вельмира"), W("имя"), W("Вельмира")},
  };
  // One player takes all the assignments in turn, without a reload in between. FlashVars gives
  // back the last assignment whole, while GetVariable finds the parsed name both plain and with
  // the "/:" prefix of the root.
  for (const auto& c : cases) {
    player.SetFlashVars(c.assignment);
    EXPECT_EQ(player.FlashVars(), c.assignment);
    EXPECT_EQ(player.GetVariable(c.name), c.value) << U(c.assignment);
    EXPECT_EQ(player.GetVariable(u"/:" + c.name), c.value);
  }
  // A second assignment to a name replaces the value left by the first case.
  player.SetFlashVars(u"answer=43");
  EXPECT_EQ(player.GetVariable(u"answer"), u"43");
}

TEST_F(Events, AssignmentsWithoutANameChangeNothing) {
  flash::TFlashPlayerControl player;
  swfgen::Movie m;
  m.frames(1);
  Load(player, m);
  // The assignments themselves raise nothing; what was ignored shows only when the variable is
  // read.
  player.SetFlashVars(u"novalue");
  player.SetFlashVars(u"=x");
  EXPECT_THROW(player.GetVariable(u"novalue"), flash::EFlashError);
  EXPECT_THROW(player.GetVariable(u""), flash::EFlashError);
}

TEST_F(Events, GetVariableRaisesForWhatTheMovieDoesNotHave) {
  flash::TFlashPlayerControl player;
  EXPECT_THROW(player.GetVariable(u"x"), flash::EFlashError);  // no movie
  player.SetFlashVars(u"x=1");                                 // nothing runs to receive it
  swfgen::Movie m;
  // Sets variables in two ways: with name and value given directly, and with both taken from the
  // stack, name pushed first. The number and the boolean come back as text, "2.5" and "true".
  m.frame().setVariable("Stage_width", "640").push("n").push(2.5).setVariable().push("b").pushBool(true).setVariable();
  Load(player, m);
  EXPECT_THROW(player.GetVariable(u"x"), flash::EFlashError);
  EXPECT_THROW(player.GetVariable(u"Stage_height"), flash::EFlashError);
  EXPECT_EQ(player.GetVariable(u"Stage_width"), u"640");  // frame 1 has run by the end of the load
  EXPECT_EQ(player.GetVariable(u"n"), u"2.5");
  EXPECT_EQ(player.GetVariable(u"_root.b"), u"true");
}

TEST_F(Events, ALoadForgetsTheOldMoviesVariables) {
  flash::TFlashPlayerControl player;
  swfgen::Movie m;
  m.frames(1);
  Load(player, m);
  player.SetFlashVars(u"x=1");
  // Even loading the very same movie again starts with fresh variables.
  Load(player, m);
  EXPECT_THROW(player.GetVariable(u"x"), flash::EFlashError);
}

// --- fscommand ---------------------------------------------------------------

struct FSCase {
  const char* name;
  std::function<void(Script&)> build;
  std::vector<std::string> events;
};

class FSCommands : public PlayerTest, public ::testing::WithParamInterface<FSCase> {};

TEST_P(FSCommands, RaiseOnFSCommand) {
  swfgen::Movie m;
  GetParam().build(m.frame());
  flash::TFlashPlayerControl player;
  // The recorder must be attached before the load, because frame 1 runs during it and its events
  // would be missed.
  Recorder rec(player);
  Load(player, m);
  EXPECT_EQ(rec.events, GetParam().events);
}

const FSCase kFSCases[] = {
    {"geturl", [](Script& s) { s.fscommand("debug", "hello"); }, {"fs:debug|hello"}},
    {"prefix_in_any_case",
     [](Script& s) { s.getURL("fscommand:a", "1").getURL("FSCOMMAND:b", "2").getURL("FsCoMmAnD:c", "3"); },
     {"fs:a|1", "fs:b|2", "fs:c|3"}},
    {"geturl2_from_the_stack", [](Script& s) { s.push("FSCommand:open_file").push("a.dfg table 17").getURL2(); },
     {"fs:open_file|a.dfg table 17"}},
    {"built_at_run_time",
     [](Script& s) {
       // The first stringAdd joins "add" and "User" to "addUser", the second puts "FSCommand:"
       // before it. The argument is pushed last, so the URL lies beneath it on the stack.
       s.push("FSCommand:").push("add").push("User").stringAdd().stringAdd().push("x;y").getURL2(0x40);
     },
     {"fs:addUser|x;y"}},
    {"empty_command_and_argument", [](Script& s) { s.fscommand("", ""); }, {"fs:|"}},
    {"command_keeps_its_case", [](Script& s) { s.fscommand("Debug", "X"); }, {"fs:Debug|X"}},
    {"russian_argument", [](Script& s) { s.fscommand("debug", "Привет, \"мир\""); }, {"fs:debug|Привет, \"мир\""}},
    {"other_urls_ignored",
     [](Script& s) { s.getURL("http://example.org/", "_blank").getURL("FSCommand", "x").getURL("mailto:x", ""); },
     {}},
    {"in_the_middle_of_the_script", [](Script& s) { s.trace("before").fscommand("c", "").trace("after"); },
     {"trace:before", "fs:c|", "trace:after"}},
};
INSTANTIATE_TEST_SUITE_P(Scripts, FSCommands, ::testing::ValuesIn(kFSCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Events, NoHandlerNoTrouble) {
  swfgen::Movie m;
  m.frame().fscommand("debug", "x").trace("on");
  flash::TFlashPlayerControl player;
  Load(player, m);
  EXPECT_EQ(player.TotalFrames(), 1);
}

TEST_F(Events, TheScriptSeesWhatTheHandlerAnswered) {
  swfgen::Movie m;
  m.frame().fscommand("askLogin", "").getVariable("askedLogin").trace();
  flash::TFlashPlayerControl player;
  Recorder rec(player);
  // Replaces the recorder's own handler, so only traces are recorded. The handler runs to its end
  // before the script goes on, and so the next action already reads the answer.
  player.OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString&, const WideString&) {
    EXPECT_EQ(sender, &player);
    sender->SetFlashVars(u"askedLogin=a;b;c;d");
  };
  Load(player, m);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"trace:a;b;c;d"}));
}

// --- Handlers that pull the ground away ----------------------------------------

// Frame 1 raises "go", then traces; frame 2 traces too.
swfgen::Movie GoMovie() {
  swfgen::Movie m;
  m.frame().fscommand("go", "").trace("after go");
  // A script apart from the one that raises "go", so a test can see whether ending the interrupted
  // script also keeps this one from running.
  m.script().trace("second script");
  m.frame().trace("frame 2");
  return m;
}

TEST_F(Events, AHandlerMayDestroyThePlayerDuringTheLoad) {
  // On the heap because the handler deletes it; the test must not touch the pointer after the
  // load.
  auto* player = new flash::TFlashPlayerControl;
  std::vector<std::string> traces;
  player->OnTrace = [&](auto*, const WideString& t) { traces.push_back(U(t)); };
  player->OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString&, const WideString&) { delete sender; };
  Load(*player, GoMovie());
  EXPECT_TRUE(traces.empty());  // the script ended with its player
}

TEST_F(Events, AHandlerMayDestroyThePlayerDuringATick) {
  auto* player = new flash::TFlashPlayerControl;
  swfgen::Movie m;
  // The first frame has no script, so the load finishes quietly and the command comes only when
  // Tick enters frame 2.
  m.frames(1);
  m.frame().fscommand("bye", "").trace("never");
  Load(*player, m);
  bool gone = false;
  // The handler writes to its captured variable after the delete, so the running function object
  // has to outlive the player it was assigned to.
  player->OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString&, const WideString&) {
    delete sender;
    gone = true;
  };
  player->Tick();
  EXPECT_TRUE(gone);
}

TEST_F(Events, AHandlerMayLoadAnotherMovie) {
  flash::TFlashPlayerControl player;
  Recorder rec(player);
  // A copy of the recorder's handler, taken before the member is replaced, so the new handler can
  // still record the event.
  auto fs = player.OnFSCommand;
  swfgen::Movie next;
  next.frame().trace("new movie");
  next.frames(4);
  player.OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString& c, const WideString& a) {
    fs(sender, c, a);
    // This load runs inside the outer one, which has not returned yet. The new movie raises no
    // command, so the handler is not entered again.
    Load(*sender, next);
  };
  Load(player, GoMovie());
  // The old script ended at the load; the new movie entered its frame 1.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"fs:go|", "trace:new movie"}));
  // One frame with a script and four added after it make 5.
  EXPECT_EQ(player.TotalFrames(), 5);
  EXPECT_EQ(player.CurrentFrame(), 1);
}

TEST_F(Events, AHandlerMayLoadNothing) {
  flash::TFlashPlayerControl player;
  player.OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString&, const WideString&) {
    // An empty stream unloads the movie while its script is still waiting; the later Tick must
    // cope with a player that has none.
    sender->LoadLayerFromStream(0, TMemoryStream());
  };
  Load(player, GoMovie());
  EXPECT_EQ(player.TotalFrames(), 0);
  player.Tick();
}

TEST_F(Events, TicksWhileTheScriptWaitsForItsHandlerAreSkipped) {
  swfgen::Movie m;
  m.frame().fscommand("wait", "").trace("f1 done");
  m.frame().trace("f2");
  m.frame().trace("f3");
  flash::TFlashPlayerControl player;
  Recorder rec(player);
  auto record = player.OnFSCommand;
  // Starts at a value no frame has, so a handler that never ran would show.
  int framesSeen = -1;
  player.OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString& c, const WideString& a) {
    record(sender, c, a);
    sender->Tick();  // what a nested message loop would do
    sender->Tick();
    framesSeen = sender->CurrentFrame();
  };
  Load(player, m);
  EXPECT_EQ(framesSeen, 1);
  // Only "f2" may follow. Had the two skipped ticks been saved up and run later, "f3" would appear
  // as well.
  player.Tick();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"fs:wait|", "trace:f1 done", "trace:f2"}));
}

TEST_F(Events, AStopInTheHandlerHoldsTheMovie) {
  flash::TFlashPlayerControl player;
  player.OnFSCommand = [&](flash::TFlashPlayerControl* sender, const WideString&, const WideString&) { sender->Stop(); };
  Load(player, GoMovie());
  // The stop came while frame 1 was still running, and this tick would otherwise enter frame 2.
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 1);
}

// --- External-interface calls -------------------------------------------------

TEST_F(Events, FlashCallIsAnsweredWithTheReturnValue) {
  flash::TFlashPlayerControl player;
  const WideString request = u"<invoke name=\"isReady\" returntype=\"xml\"><arguments></arguments></invoke>";
  WideString seen;
  player.OnFlashCall = [&](flash::TFlashPlayerControl* sender, const WideString& r) {
    seen = r;
    sender->SetReturnValue(u"<string>true</string>");
  };
  // No movie is loaded: the call goes straight to the handler, and the answer is whatever
  // SetReturnValue was given during the call.
  EXPECT_EQ(player.CallExternal(request), u"<string>true</string>");
  EXPECT_EQ(seen, request);
  // Each call starts without an answer.
  player.OnFlashCall = [](flash::TFlashPlayerControl*, const WideString&) {};
  // The handler gives no answer, so the value set during the previous call must not show through.
  // With no handler at all the result is empty too.
  EXPECT_EQ(player.CallExternal(request), u"");
  player.OnFlashCall = nullptr;
  EXPECT_EQ(player.CallExternal(request), u"");
}

TEST_F(Events, AFlashCallHandlerMayDestroyThePlayer) {
  auto* player = new flash::TFlashPlayerControl;
  player->OnFlashCall = [](flash::TFlashPlayerControl* sender, const WideString&) {
    sender->SetReturnValue(u"x");
    delete sender;
  };
  // The answer is lost with the player, although it was set before the delete. The call must
  // return without reading anything from the deleted object.
  EXPECT_EQ(player->CallExternal(u"<invoke/>"), u"");
}

} // namespace
