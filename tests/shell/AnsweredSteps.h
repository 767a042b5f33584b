// A menu movie that sends the shell a list of commands and shows, in one
// box at its end, the answer each command left in its variables (the value
// "none" where no answer came), then ends the program. The real program
// runs it with real boxes, answered at the desktop as a user answers them.
#pragma once

#include "DesktopUser.h"
#include "ProgramRunner.h"

#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

struct Step {
  std::string command;
  std::string args;
  // The answer variables to show after the command ("" for none).
  std::string variable;
};

// The shown answer of a command: "variable=value|".
inline std::string Answered(const std::string& variable, const std::string& value) {
  return variable + "=" + value + "|";
}

// Frame 1: optionally a box "ready" (so that the test can change the world
// once the program runs), then the steps, then the box of the answers and
// "app_exit".
inline swfgen::Movie StepsMovie(const std::vector<Step>& steps, bool readyBox = false) {
  swfgen::Movie m;
  auto& f = m.frame();
  if (readyBox) f.fscommand("debug", "ready");
  f.setVariable("shown", "answers:");
  for (const Step& s : steps) {
    if (!s.variable.empty()) f.setVariable(s.variable, "none");
    f.fscommand(s.command, s.args);
    if (s.variable.empty()) continue;
    f.push("shown").getVariable("shown").push(s.variable + "=").stringAdd().getVariable(s.variable).stringAdd();
    f.push("|").stringAdd().setVariable();
  }
  f.push("FSCommand:debug").getVariable("shown").getURL2();
  f.fscommand("app_exit", "0");
  return m;
}

// A box the user meets: its caption and its text.
struct MetBox {
  std::string caption;
  std::string text;
  bool operator==(const MetBox&) const = default;
};
inline void PrintTo(const MetBox& b, std::ostream* os) { *os << b.caption << ": " << b.text; }

// Answers the next count boxes of the run as a user does; each must lie in
// front with the focus.
inline std::vector<MetBox> MeetBoxes(ProgramRunner& run, std::size_t count) {
  std::vector<MetBox> met;
  for (std::size_t i = 0; i < count; ++i) {
    const auto box = desktop::AnswerBox(run.pid(), "^(Warning|Error|Information|Вельмира)$");
    if (!box) {
      ADD_FAILURE() << "box " << i + 1 << " of " << count << " was not shown";
      break;
    }
    EXPECT_EQ(box->problem, "") << box->text;
    met.push_back({box->title, box->text});
  }
  return met;
}

// The warning of a start without a database.
inline const MetBox kNoDatabaseBox{
    "Warning",
    "База данных повреждена или недоступна. Вы можете использовать программу в режиме, исключающем авторизацию "
    "пользователя и сохранение результатов работы. Переустановка программы может решить эту проблему."};

// The movie's last box, showing the answers (Answered() joined).
inline MetBox AnswersBox(const std::string& answers) { return {"Вельмира", "answers:" + answers}; }

} // namespace testing_support
