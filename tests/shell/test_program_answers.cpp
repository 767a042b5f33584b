// Every command that has an answer gets it, whatever stands in its way: no
// database, a database that is gone or broken after the start, arguments
// the store refuses, a personal area that is missing, no folder, unreadable
// or cannot be removed, an ini file that cannot be read. The real program
// runs a movie that sends every such command and shows what it was told.
#include "AnsweredSteps.h"
#include "StoreTestSupport.h"

#include "platform/Files.h"
#include "store/uSchema.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <utility>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// "*": any value, as long as one came.
using Expected = std::vector<std::pair<std::string, std::string>>;

// The commands with an answer, in the order a pupil's round sends them.
const std::vector<Step> kRound = {
    {"askLogin", "", "askedLogin "},  // nothing remembered: "askedLogin = nil"
    {"addUser", "Ivan;Petrov;a;p;1", "registred"},
    {"validateUser", "Petrov;Ivan;a;p", "validated"},
    {"getUsersData", "", "UsersData"},
    {"addTestResult", "1;1;1;5;1;x", "ResultAdded"},
    {"getUserResults", "1", "UserResults"},
    {"getUsersFiles", "", "UsersFiles"},
    {"deleteUser", "1", "UserDeleted"},
};

const Expected kNoStore = {{"askedLogin ", " nil"},       {"registred", "false"},   {"validated", "false"},
                           {"UsersData", "nil"},          {"ResultAdded", "false"}, {"UserResults", "nil"},
                           {"UsersFiles", ""},            {"UserDeleted", "false"}};

// The round where only the personal area is in the way: the store's work is
// done, and the folder's listing is empty.
const Expected kRoundDone = {{"askedLogin ", " nil"},  {"registred", "1"},
                             {"validated", "*"},        {"UsersData", "Ivan,Petrov,a,1"},
                             {"ResultAdded", "true"},   {"UserResults", "1/1/1/5/5/5/1/x"},
                             {"UsersFiles", ""},        {"UserDeleted", "true"}};

struct AnswerCase {
  const char* name;
  bool database = true;
  std::optional<unsigned> user;                    // run as this user (permission bits count)
  std::function<void(ProgramRunner&)> prepare;     // before the start
  std::function<void(ProgramRunner&)> whileReady;  // once the program runs, before the commands
  std::vector<Step> steps = kRound;
  Expected expected;
  std::function<void(ProgramRunner&)> after;  // what the run must have left
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

std::string Db(ProgramRunner& run) { return run.programDir() + "/database/qov_db.adb"; }

// The shown answers, split into variable and value (no value here holds
// "|", and a variable's name holds no "=").
Expected ShownAnswers(const std::string& text) {
  const std::string prefix = "answers:";
  if (text.rfind(prefix, 0) != 0) return {{"not the answers", text}};
  Expected shown;
  std::size_t at = prefix.size();
  while (at < text.size()) {
    const std::size_t bar = text.find('|', at);
    const std::string answer = text.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    const std::size_t eq = answer.find('=');
    shown.emplace_back(answer.substr(0, eq), eq == std::string::npos ? "" : answer.substr(eq + 1));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return shown;
}

class ProgramAnswersTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ProgramAnswersTest, EveryCommandIsAnswered) {
  const AnswerCase& c = GetParam();
  if (c.user && !CanSwitchUsers()) GTEST_SKIP() << "NOT RUN: this case runs as another user and needs root";
  UseTestSettings();
  ProgramRunner run;
  run.realBoxes = true;
  run.user = c.user;
  if (c.database) CreateDatabaseFile(fs1251::FromNative(run.programDir()) + "\\");
  fs::create_directories(run.programDir() + "/folders");
  if (c.prepare) c.prepare(run);
  StepsMovie(c.steps, true).writeFile(run.programDir() + "/start.swf");
  run.Start();
  if (!c.database) EXPECT_EQ(MeetBoxes(run, 1), std::vector<MetBox>{kNoDatabaseBox});
  ASSERT_TRUE(desktop::WaitForDialog(run.pid(), "^Вельмира$")) << "no box ready";
  if (c.whileReady) c.whileReady(run);
  EXPECT_EQ(MeetBoxes(run, 1), (std::vector<MetBox>{{"Вельмира", "ready"}}));
  const auto shown = MeetBoxes(run, 1);
  ASSERT_EQ(shown.size(), 1u);
  Expected answers = ShownAnswers(shown[0].text);
  ASSERT_EQ(answers.size(), c.expected.size()) << shown[0].text;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].first, c.expected[i].first) << shown[0].text;
    EXPECT_NE(answers[i].second, "none") << answers[i].first << " was not answered";
    if (c.expected[i].second != "*") EXPECT_EQ(answers[i].second, c.expected[i].second) << answers[i].first;
  }
  EXPECT_EQ(run.Wait(), 0);
  if (c.after) c.after(run);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ProgramAnswersTest,
    ::testing::Values(
        AnswerCase{.name = "NoDatabase",
                   .database = false,
                   .expected = {{"askedLogin ", " nil"},
                                {"registred", "nety_basi"},
                                {"validated", "nety_basi"},
                                {"UsersData", "nety_basi"},
                                {"ResultAdded", "nety_basi"},
                                {"UserResults", "nety_basi"},
                                {"UsersFiles", ""},
                                {"UserDeleted", "nety_basi"}}},
        // The database file gives way to a folder of its name after the
        // start-up check: the store cannot be opened.
        AnswerCase{.name = "TheStoreCannotBeOpened",
                   .whileReady =
                       [](ProgramRunner& run) {
                         fs::remove(Db(run));
                         fs::create_directory(Db(run));
                       },
                   .expected = kNoStore},
        AnswerCase{.name = "TheTablesAreGone",
                   .whileReady = [](ProgramRunner& run) { store_test::Exec(Db(run), "DROP TABLE results; DROP TABLE users;"); },
                   .expected = kNoStore},
        // Arguments that the store refuses or cannot convert.
        AnswerCase{.name = "ArgumentsTheStoreRefuses",
                   .steps = {{"addUser", "Ivan;Petrov;;p;0", "registred"},  // no class letter
                             {"addUser", "Ivan;Petrov", "registred"},
                             {"addUser", "Ivan;Petrov;a;p", "registred"},  // no shortcut flag: no link
                             {"validateUser", "x", "validated"},
                             {"validateUser", "1;2", "validated"},
                             {"getUserResults", "x", "UserResults"},
                             {"addTestResult", "a;1;1;5;1;x", "ResultAdded"},
                             {"addTestResult", "1;1;1;5;1", "ResultAdded"},
                             {"deleteUser", "x", "UserDeleted"},
                             {"deleteUser", "", "UserDeleted"}},
                   .expected = {{"registred", "false"},
                                {"registred", "false"},
                                {"registred", "1"},
                                {"validated", "false"},
                                {"validated", "false"},
                                {"UserResults", "nil"},
                                {"ResultAdded", "false"},
                                {"ResultAdded", "false"},
                                {"UserDeleted", "false"},
                                {"UserDeleted", "false"}}},
        AnswerCase{.name = "NoFoldersFolder",
                   .prepare = [](ProgramRunner& run) { fs::remove(run.programDir() + "/folders"); },
                   .expected = kRoundDone},
        AnswerCase{.name = "FoldersIsAFile",
                   .prepare =
                       [](ProgramRunner& run) {
                         fs::remove(run.programDir() + "/folders");
                         WriteFile(run.programDir() + "/folders", "no folder");
                       },
                   .expected = kRoundDone},
        AnswerCase{.name = "TheIniFileIsAFolder",
                   .prepare = [](ProgramRunner& run) { fs::create_directory(run.iniPath()); },
                   .steps = {{"askLogin", "", "askedLogin "}},
                   .expected = {{"askedLogin ", " nil"}}},
        // As a user for whom permission bits count: the personal area cannot
        // be read, or the pupil's folder cannot be removed from its class.
        AnswerCase{.name = "ThePersonalAreaCannotBeRead",
                   .user = kUserA,
                   .prepare = [](ProgramRunner& run) { ::chmod((run.programDir() + "/folders").c_str(), 0); },
                   .expected = kRoundDone},
        AnswerCase{.name = "ThePupilsFolderCannotBeRemoved",
                   .user = kUserA,
                   .prepare =
                       [](ProgramRunner& run) {
                         store_test::Exec(Db(run), "INSERT INTO users (U_id, U_name, U_SurName, U_class_numb, "
                                                   "U_class_literal, U_Privileges) VALUES (1, 'Ivan', 'Petrov', 8, "
                                                   "'a', 0);");
                       },
                   .whileReady =
                       [](ProgramRunner& run) {
                         // Made as the program makes it; its class folder then
                         // takes no change.
                         const std::string own = run.programDir() + "/folders/8a/Petrov Ivan";
                         fs::create_directories(own);
                         WriteFile(own + "/report.html", "r");
                         for (const std::string& p : {run.programDir() + "/folders/8a", own, own + "/report.html"})
                           ::chown(p.c_str(), kUserA, kUserA);
                         ::chmod((run.programDir() + "/folders/8a").c_str(), 0555);
                       },
                   .steps = {{"deleteUser", "1", "UserDeleted"}, {"getUsersFiles", "", "UsersFiles"}},
                   .expected = {{"UserDeleted", "true"}, {"UsersFiles", ""}},
                   .after =
                       [](ProgramRunner& run) {
                         EXPECT_TRUE(fs::is_directory(run.programDir() + "/folders/8a/Petrov Ivan"));
                         EXPECT_EQ(store_test::Value(Db(run), "SELECT count(*) FROM users"), "0");
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
