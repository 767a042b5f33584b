// The movie's commands while another process holds the database file: the
// commands that do not use the store are served at once, a file held for a
// moment is waited for, and a file that stays held gets the store commands'
// failure answers, with nothing stored and no false success.
#include "AccountsFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace {

class StoreHeldTest : public AccountsTest {
protected:
  // Another process holds the file until the test ends (or lets it go after ms).
  void HoldElsewhere(int ms = -1) {
    holder_ = std::make_unique<store_test::Helper>(std::vector<std::string>{"hold", programDir(), std::to_string(ms)});
    ASSERT_EQ(holder_->ReadLine(), "held");
  }
  void LetGo() { holder_.reset(); }
  std::unique_ptr<store_test::Helper> holder_;
};

struct FreeCommand {
  const char* command;
  const char* args;
  const char* answer;        // nullptr: none expected
  const char* box;           // nullptr: none expected
};
void PrintTo(const FreeCommand& c, std::ostream* os) { *os << c.command; }

class FreeCommandTest : public StoreHeldTest, public ::testing::WithParamInterface<FreeCommand> {};

TEST_P(FreeCommandTest, IsServedWhileTheStoreIsHeldElsewhere) {
  HoldElsewhere();
  ClearAnswer();
  Send(GetParam().command, GetParam().args);
  EXPECT_EQ(LastAnswer(), GetParam().answer ? GetParam().answer : "");
  if (GetParam().box) {
    ASSERT_EQ(dialogs_.boxes().size(), 1u);
    EXPECT_EQ(text::AnsiToUtf8(dialogs_.boxes()[0].text), GetParam().box);
  } else {
    EXPECT_TRUE(dialogs_.boxes().empty());
  }
  if (std::string(GetParam().command) == "app_exit") {
    EXPECT_TRUE(form_->Closed());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FreeCommandTest,
    ::testing::Values(FreeCommand{"debug", "still here", nullptr, "still here"},
                      FreeCommand{"askLogin", "", "askedLogin = nil", nullptr},
                      FreeCommand{"getUsersFiles", "", "UsersFiles=", nullptr},
                      FreeCommand{"save_test_to_html", "r.html|x", nullptr,
                                  "Результаты теста были успешно сохранены в Вашу личную папку."},
                      FreeCommand{"open_file", "a.dfg", nullptr, nullptr},
                      FreeCommand{"app_exit", "0", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.command); });

struct StoreCommand {
  const char* command;
  const char* args;
  const char* failure;  // the answer when the file stays held ("" for none)
};
void PrintTo(const StoreCommand& c, std::ostream* os) { *os << c.command; }

class StoreCommandTest : public StoreHeldTest, public ::testing::WithParamInterface<StoreCommand> {};

// After the lock retries the movie gets the command's failure value: never a
// success, never silence where the command has an answer; nothing is stored.
TEST_P(StoreCommandTest, AnswersItsFailureWhenTheFileStaysHeld) {
  const std::string id = AddPrivileged("Sidorova", "Anna", "pw");
  const std::string before = Db("SELECT count(*) || '/' || group_concat(U_password) FROM users") +
                             Db("SELECT count(*) FROM results");
  HoldElsewhere();
  ClearAnswer();
  Send(GetParam().command, GetParam().args);
  EXPECT_EQ(LastAnswer(), GetParam().failure);
  EXPECT_TRUE(dialogs_.boxes().empty());
  EXPECT_EQ(CurrentUserId, 0);
  LetGo();
  EXPECT_EQ(Db("SELECT count(*) || '/' || group_concat(U_password) FROM users") + Db("SELECT count(*) FROM results"),
            before);
  EXPECT_FALSE(Exists(LinkOf("Petrov Ivan")));
}

INSTANTIATE_TEST_SUITE_P(Commands, StoreCommandTest,
                         ::testing::Values(StoreCommand{"addUser", "Ivan;Petrov;a;secret;1", "registred=false"},
                                           StoreCommand{"validateUser", "1", "validated=false"},
                                           StoreCommand{"getUsersData", "", "UsersData=nil"},
                                           StoreCommand{"getUserResults", "1", "UserResults=nil"},
                                           StoreCommand{"addTestResult", "1;1;1;5;1;x", "ResultAdded=false"},
                                           StoreCommand{"deleteUser", "1", "UserDeleted=false"},
                                           StoreCommand{"setPassword", "1;other", ""}),
                         [](const auto& info) { return std::string(info.param.command); });

TEST_F(StoreHeldTest, AFileHeldForAMomentIsWaitedForAndTheResultStored) {
  HoldElsewhere(1500);
  Send("addTestResult", "1;1;1;5;1;kept");
  EXPECT_EQ(LastAnswer(), "ResultAdded=true");
  EXPECT_EQ(Db("SELECT R_Dop_Inf FROM results"), "kept");
}

// A box runs a nested message loop, in which the movie's next command is
// served: the command whose box is open holds no connection.
class NestingDialogs : public TRecordingDialogService {
public:
  std::function<void()> whileOpen;
  void ShowMessage(const AnsiString& text) override {
    TRecordingDialogService::ShowMessage(text);
    if (auto f = std::exchange(whileOpen, nullptr)) f();
  }
  void MessageDlg(const AnsiString& text, TMsgDlgType kind) override {
    TRecordingDialogService::MessageDlg(text, kind);
    if (auto f = std::exchange(whileOpen, nullptr)) f();
  }
};

TEST_F(StoreHeldTest, ACommandSentWhileABoxIsOpenIsServed) {
  struct Case {
    const char* outer;
    const char* outerArgs;
  };
  int test = 0;
  for (const Case& c : {Case{"debug", "box"}, Case{"save_test_to_html", "r.html|x"}, Case{"save_file", "T;none.dfg;table"}}) {
    NestingDialogs nesting;
    SetDialogService(&nesting);
    const std::string args = "1;1;" + std::to_string(++test) + ";5;1;" + c.outer;
    nesting.whileOpen = [&] { Send("addTestResult", args); };
    Send(c.outer, c.outerArgs);
    SetDialogService(&dialogs_.service);
    EXPECT_EQ(nesting.boxes.size(), 1u) << c.outer;
    EXPECT_EQ(LastAnswer(), "ResultAdded=true") << c.outer;
  }
  EXPECT_EQ(Db("SELECT group_concat(R_Dop_Inf, ',') FROM results"), "debug,save_test_to_html,save_file");
}

} // namespace
