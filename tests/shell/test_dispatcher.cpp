// The movie command dispatcher of the main window without a database: the
// table of commands, the answers, the ignored names and the close button.
#include "ShellFixture.h"

#include "platform/Files.h"
#include "platform/flash/FlashPlayer.h"
#include "tools/swfgen/swfgen.h"

#include <QApplication>
#include <QCloseEvent>

using namespace testing_support;

namespace {

struct CommandCase {
  std::string command;
  std::string args;
  std::string answer;  // the text handed to the movie; empty: none
  std::vector<TRecordingDialogService::Box> boxes;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.command << "(" << c.args << ")"; }

class DispatcherTest : public ShellTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(DispatcherTest, AnswersAndBoxes) {
  const CommandCase& c = GetParam();
  ClearAnswer();
  Send(c.command, c.args);
  EXPECT_EQ(LastAnswer(), c.answer);
  ASSERT_EQ(dialogs_.boxes().size(), c.boxes.size());
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    EXPECT_EQ(dialogs_.boxes()[i].kind, c.boxes[i].kind);
    EXPECT_EQ(text::AnsiToUtf8(dialogs_.boxes()[i].text), c.boxes[i].text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    WithoutDatabase, DispatcherTest,
    ::testing::Values(
        CommandCase{"debug", "he said \"hello\"", "", {{"message", "he said hello"}}},
        CommandCase{"debug", "", "", {{"message", ""}}},
        CommandCase{"debug", "Привет, мир", "", {{"message", "Привет, мир"}}},
        CommandCase{"Debug", "x", "", {}},
        CommandCase{"DEBUG", "x", "", {}},
        CommandCase{"OPEN_FILE", "a.dfg table 17", "", {}},
        CommandCase{"no_such_command", "x", "", {}},
        CommandCase{"", "", "", {}},
        CommandCase{"addUser", "Ivan;Petrov;a;secret;1", "registred=nety_basi", {}},
        CommandCase{"validateUser", "Petrov;Ivan;a;secret", "validated=nety_basi", {}},
        CommandCase{"getUsersData", "", "UsersData=nety_basi", {}},
        CommandCase{"getUserResults", "1", "UserResults=nety_basi", {}},
        CommandCase{"addTestResult", "1;2;3;4;1;x", "ResultAdded=nety_basi", {}},
        CommandCase{"deleteUser", "1", "UserDeleted=nety_basi", {}},
        CommandCase{"setPassword", "1;new", "", {}},
        CommandCase{"open_file", "a.dfg", "", {}},
        // The file is not there: the player set cannot play it.
        CommandCase{"open_file", "a.dfg table 17", "", {{"warning", "Невозможно проиграть файл."}}},
        CommandCase{"getUsersFiles", "", "UsersFiles=", {}}));

TEST_F(ShellTest, CloseButtonOnlyTellsTheMovie) {
  // A menu movie that plays (and so hears "exit=true").
  swfgen::Movie m;
  m.frame().trace("idle");
  m.frame().gotoFrame(1).play();
  m.writeFile(dir() + "/menu.swf");
  form_->ShPlayer->SetMovie(text::AnsiToWide(fs1251::FromNative(dir() + "/menu.swf")));
  ClearAnswer();
  EXPECT_FALSE(form_->close());
  EXPECT_EQ(LastAnswer(), "exit=true");
  QCoreApplication::processEvents();
  EXPECT_FALSE(form_->Closed());
  EXPECT_TRUE(dialogs_.boxes().empty());
}

// Without a movie that could hear "exit=true", the close button closes the
// window for real.
TEST_F(ShellTest, CloseButtonClosesTheWindowWithoutAMovie) {
  form_->show();
  ClearAnswer();
  form_->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form_->Closed());
  EXPECT_TRUE(dialogs_.boxes().empty());
}

TEST_F(ShellTest, FirstActivationMaximizesTitlesAndPlaysTheMenuMovie) {
  EXPECT_TRUE(form_->windowTitle().isEmpty());
  form_->show();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(form_.get(), &activate);
  EXPECT_EQ(form_->windowTitle(), QString::fromUtf8("Вельмира"));
  EXPECT_EQ(text::AnsiToUtf8(ApplicationTitle()), "Вельмира");
  EXPECT_TRUE(form_->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(form_->ShPlayer->Movie(), text::AnsiToWide(DataDir + "start.swf"));
  EXPECT_FALSE(form_->ShPlayer->Menu());

  // A later activation loads nothing again.
  form_->ShPlayer->SetMovie(u"/elsewhere/other.swf");
  QApplication::sendEvent(form_.get(), &activate);
  EXPECT_EQ(form_->ShPlayer->Movie(), u"/elsewhere/other.swf");
}

TEST_F(ShellTest, CommandsServedWhileABoxIsOpenGetTheirOwnAnswers) {
  // A box's message loop may serve a further command before the first ends.
  struct Nested : TRecordingDialogService {
    std::function<void()> during;
    void ShowMessage(const AnsiString& t) override {
      TRecordingDialogService::ShowMessage(t);
      if (during) std::exchange(during, nullptr)();
    }
  } nested;
  nested.during = [this] { Send("getUsersData"); };
  SetDialogService(&nested);
  ClearAnswer();
  Send("debug", "first");
  SetDialogService(&dialogs_.service);
  EXPECT_EQ(LastAnswer(), "UsersData=nety_basi");
  ASSERT_EQ(nested.boxes.size(), 1u);
  EXPECT_EQ(nested.boxes[0].text, "first");
}

} // namespace
