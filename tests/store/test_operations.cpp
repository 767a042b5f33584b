// The SQL layer TDBInt on real database files: accounts, test results, the
// answer texts and what stays in the database after a failure.

#include "StoreTestSupport.h"

#include "content/uMisc.h"
#include "platform/Errors.h"
#include "store/uDBInterface.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <tuple>

using namespace store_test;

namespace {

// The password in its encoded form. The store keeps the text it is handed, so registration, log-in
// and comparisons with the stored column all have to use this same form.
AnsiString Pw() { return Encoded("secret"); }

// Gives each test a program folder of its own, so the ids start at 1 again. A TDBInt takes no path
// and opens the database of that folder. As a local of the test body it is destroyed before the
// folder is.
class StoreOps : public ::testing::Test {
protected:
  // A pupil of class 8 with the given class letter; answers AddUser's text.
  AnsiString Register(TDBInt& s, const AnsiString& name, const AnsiString& surname, const AnsiString& letter = "a",
                      int privileges = 0, const AnsiString& patronymic = "P") {
    // AddUser takes the patronymic before the surname, the other way round from this helper, and
    // the name a second time as its fifth text. GetUser shows the two as fields 1 and 6.
    return s.AddUser(name, patronymic, surname, "1.1.2001", name, Pw(), letter, "true", "true", 8, privileges);
  }
  // Reads the file apart from the test's TDBInt. The database has one holder at a time, so a test
  // lets go of its own connection first, by DBModule.reset() or by leaving the scope. The answer
  // is text, hence comparisons with "1" and not 1.
  std::string Count(const std::string& table) { return Value(folder.dbPath(), "SELECT count(*) FROM " + table + ";"); }
  ProgramFolder folder;
};

// ---- registration ---------------------------------------------------------

struct IdCase {
  const char* name;
  int registered;                 // users registered first (ids 1..n)
  std::vector<int> deleted;       // then deleted
  AnsiString next;                // the next registration's answer
};

// StoreOps already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class NewIds : public StoreOps, public ::testing::WithParamInterface<IdCase> {};

// The next id depends only on the largest one left in the table. With 1, 2, 3 registered, deleting
// 3 leaves 2 as the largest and 3 is given again, while deleting 2 leaves 3 and the answer is 4.
// An empty table gives 1.
TEST_P(NewIds, TakeTheLargestIdPlusOne) {
  TDBInt s;
  // The ids have to come out as 1..n, because the deletions below name their users by these
  // numbers.
  for (int i = 1; i <= GetParam().registered; ++i)
    ASSERT_EQ(Register(s, "N" + std::to_string(i), "S"), std::to_string(i));
  for (int id : GetParam().deleted) ASSERT_EQ(s.DeleteUser(id), "");
  EXPECT_EQ(Register(s, "New", "S"), GetParam().next);
}

// The last argument names each case after its name field. GoogleTest accepts only letters, digits
// and underscores there, and the names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, NewIds,
                         ::testing::Values(IdCase{"first", 0, {}, "1"}, IdCase{"after_three", 3, {}, "4"},
                                           IdCase{"largest_freed_is_reused", 3, {3}, "3"},
                                           IdCase{"other_freed_is_not", 3, {2}, "4"},
                                           IdCase{"all_freed", 2, {1, 2}, "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreOps, RegistrationAfterTheLargestIdFailsAndAddsNoRow) {
  // 2147483647 is the largest 32-bit int, so the largest id plus one no longer fits. The row is
  // planted directly, since registering could not reach that id.
  Exec(folder.dbPath(), "INSERT INTO users (U_id, U_name) VALUES (2147483647, 'Max');");
  TDBInt s;
  EXPECT_EQ(Register(s, "Ivan", "Petrov"), "false");
  // Closes the connection so that Count can open the file.
  s.DBModule.reset();
  EXPECT_EQ(Count("users"), "1");
}

// The record has 14 fields in an order that differs from AddUser's arguments: the eighth argument
// comes out as field 5, before the repeated name and the password. The ninth, here "ignored",
// leaves no trace, and field 11 reads "False" whatever was passed.
TEST_F(StoreOps, RegistrationStoresTheRowAsTheRecordShowsIt) {
  TDBInt s;
  ASSERT_EQ(s.AddUser("Иван"_cp, "Батькович"_cp, "Петров"_cp, "1.1.2001", "Иван"_cp, Pw(), "а"_cp, "true", "ignored", 8, 0), "1");
  const AnsiString record = s.GetUser("1");
  TStringList f;
  // An assertion and not an expectation, because the lines below index the fields up to 13.
  ASSERT_EQ(SplitString(f, record, ';'), 14) << record;
  const TStringList expected{"1", "Иван"_cp, "Батькович"_cp, "Петров"_cp, "1.1.2001", "true", "Иван"_cp, Pw(), "8", "а"_cp};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(f[i], expected[i]) << "field " << i;
  // Only checked for being filled, since its value changes with the day of the run.
  EXPECT_FALSE(f[10].empty());  // today's date
  EXPECT_EQ(f[11], "False");
  EXPECT_EQ(f[12], "0");
  EXPECT_EQ(f[13], "0");
}

// The second registration, made after Ivan Petrov of class letter "a". With already set the answer
// is "isalready" and no row is added; otherwise the new user gets id 2.
struct DuplicateCase {
  const char* name;
  AnsiString name2, surname2, letter2, patronymic2;
  bool already;
};

class Duplicates : public StoreOps, public ::testing::WithParamInterface<DuplicateCase> {};

// The patronymic does not count in the comparison, so Ivan Petrov with "Q" is still the same
// pupil. The letter counts exactly as written: "A" beside a stored "a" is a new user.
TEST_P(Duplicates, SameNameSurnameAndClassLetterIsAlreadyRegistered) {
  TDBInt s;
  ASSERT_EQ(Register(s, "Ivan", "Petrov", "a"), "1");
  const DuplicateCase& c = GetParam();
  EXPECT_EQ(Register(s, c.name2, c.surname2, c.letter2, 0, c.patronymic2), c.already ? "isalready" : "2");
  s.DBModule.reset();
  // The table is counted as well, so that an answer of "isalready" cannot hide a row that was
  // added all the same.
  EXPECT_EQ(Count("users"), c.already ? "1" : "2");
}

INSTANTIATE_TEST_SUITE_P(Cases, Duplicates,
                         ::testing::Values(DuplicateCase{"same", "Ivan", "Petrov", "a", "P", true},
                                           DuplicateCase{"other_patronymic", "Ivan", "Petrov", "a", "Q", true},
                                           DuplicateCase{"other_letter", "Ivan", "Petrov", "b", "P", false},
                                           DuplicateCase{"letter_case_differs", "Ivan", "Petrov", "A", "P", false},
                                           DuplicateCase{"other_name", "Oleg", "Petrov", "a", "P", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Empty texts are neither refused nor replaced. The second registration runs on the same TDBInt
// and shows that the first one leaves the connection ready for another insert.
TEST_F(StoreOps, EmptyTextsAreStoredUnchangedAndTwoRegistrationsOnOneConnectionWork) {
  TDBInt s;
  EXPECT_EQ(s.AddUser("", "", "", "", "", "", "", "", "", 0, 0), "1");
  EXPECT_EQ(Register(s, "Ivan", "Petrov"), "2");
  TStringList f;
  ASSERT_EQ(SplitString(f, s.GetUser("1"), ';'), 14);
  // Field 8 is left out because the class is a number and shows as "0", field 10 because it holds
  // the date, and field 11 because it reads "False" for each registration.
  for (int i : {1, 2, 3, 4, 5, 6, 7, 9}) EXPECT_EQ(f[i], "") << "field " << i;
  EXPECT_EQ(f[8], "0");
  EXPECT_EQ(f[11], "False");
}

// ---- log-in and records ---------------------------------------------------

struct LoginCase {
  const char* name;
  int privileges;
  AnsiString letter;     // given at log-in (the stored one is "a")
  AnsiString password;   // clear
  bool answered;
};

class Login : public StoreOps, public ::testing::WithParamInterface<LoginCase> {};

// An accepted log-in answers the very record that GetUser gives, a refused one "nil". The answer
// does not tell whether the letter or the password was wrong.
TEST_P(Login, FollowsThePrivilegeRule) {
  TDBInt s;
  ASSERT_EQ(Register(s, "Anna", "Sidorova", "a", GetParam().privileges), "1");
  // ValidateUser takes the surname first and then the name, the reverse of Register.
  const AnsiString answer = s.ValidateUser("Sidorova", "Anna", GetParam().letter, Encoded(GetParam().password));
  EXPECT_EQ(answer, GetParam().answered ? s.GetUser("1") : "nil");
}

// Only level 1 frees a user from the class letter, even from giving one, and the password must
// still match. Level 2 is treated like a pupil: letter "b" against the stored "a" is refused.
INSTANTIATE_TEST_SUITE_P(Cases, Login,
                         ::testing::Values(LoginCase{"pupil", 0, "a", "secret", true},
                                           LoginCase{"pupil_other_letter", 0, "b", "secret", false},
                                           LoginCase{"pupil_letter_case", 0, "A", "secret", false},
                                           LoginCase{"pupil_wrong_password", 0, "a", "wrong", false},
                                           LoginCase{"privileged_other_letter", 1, "b", "secret", true},
                                           LoginCase{"privileged_no_letter", 1, "", "secret", true},
                                           LoginCase{"privileged_wrong_password", 1, "a", "wrong", false},
                                           LoginCase{"level_two_is_no_privilege", 2, "b", "secret", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both rows accept this log-in: the first by its letter "a", the second because level 1 disregards
// the letter. The differing letters are also what lets the second registration through instead of
// answering "isalready".
TEST_F(StoreOps, OfTwoAcceptedRowsTheLaterIsAnswered) {
  TDBInt s;
  ASSERT_EQ(Register(s, "Anna", "Sidorova", "a"), "1");
  ASSERT_EQ(Register(s, "Anna", "Sidorova", "b", 1), "2");
  EXPECT_EQ(s.ValidateUser("Sidorova", "Anna", "a", Pw()), s.GetUser("2"));
}

// "nil" means that no row has this id, "false" that the text is not a number at all. The empty
// text belongs to the second kind.
TEST_F(StoreOps, GetUserAnswersNilFalseOrTheRecord) {
  TDBInt s;
  ASSERT_EQ(Register(s, "Ivan", "Petrov"), "1");
  EXPECT_EQ(s.GetUser("2"), "nil");
  EXPECT_EQ(s.GetUser("12a"), "false");
  EXPECT_EQ(s.GetUser(""), "false");
  EXPECT_EQ(s.GetUser("1").substr(0, 8), "1;Ivan;P");
}

// A NULL column keeps its place as an empty field, so the record still has 14 fields. A NULL class
// shows as "" and not "0", and field 11 stays empty instead of "False". Log-in works because the
// columns it compares are filled.
TEST_F(StoreOps, NullValuesAreEmptyFields) {
  Exec(folder.dbPath(),
       "INSERT INTO users (U_id, U_name, U_SurName, U_password, U_class_literal, U_Privileges)"
       " VALUES (5, 'Ivan', 'Petrov', '" + Pw() + "', 'a', 0);");
  TDBInt s;
  EXPECT_EQ(s.GetUser("5"), "5;Ivan;;Petrov;;;;" + Pw() + ";;a;;;;0");
  EXPECT_EQ(s.ValidateUser("Petrov", "Ivan", "a", Pw()), s.GetUser("5"));
  EXPECT_EQ(s.GetUsersData(), "Ivan,Petrov,a,5");
}

// Entries are separated by ';' and hold name, surname, class letter and id, separated by commas.
// An empty table answers "nil", not an empty text.
TEST_F(StoreOps, UserListIsNilWhenEmptyAndEntriesOtherwise) {
  TDBInt s;
  EXPECT_EQ(s.GetUsersData(), "nil");
  ASSERT_EQ(Register(s, "Ivan", "Petrov", "a"), "1");
  ASSERT_EQ(Register(s, "Анна"_cp, "Сидорова"_cp, "б"_cp), "2");
  EXPECT_EQ(s.GetUsersData(), "Ivan,Petrov,a,1;Анна,Сидорова,б,2"_cp);
}

// Every record as GetUser gives it, in the order of the ids; nothing when
// the table cannot be read, which is told apart from an empty table.
TEST_F(StoreOps, UserRecordsAreTheRecordsOfEveryUser) {
  using Records = std::optional<std::vector<AnsiString>>;
  {
    // The inner scope closes this connection before the table is dropped through another one.
    TDBInt s;
    EXPECT_EQ(s.GetUserRecords(), Records(std::vector<AnsiString>{}));
    ASSERT_EQ(Register(s, "Ivan", "Petrov"), "1");
    ASSERT_EQ(Register(s, "Anna", "Sidorova", "b", 1), "2");
    EXPECT_EQ(s.GetUserRecords(), Records(std::vector<AnsiString>{s.GetUser("1"), s.GetUser("2")}));
  }
  // Without the table the answer is an empty optional, whereas the empty table above gave an
  // optional that holds an empty vector. A caller has to test the optional before it looks at the
  // size.
  Exec(folder.dbPath(), "DROP TABLE users;");
  TDBInt s;
  EXPECT_EQ(s.GetUserRecords(), std::nullopt);
  EXPECT_EQ(s.GetUser("1"), "false");  // the connection goes on answering
}

TEST_F(StoreOps, SetPasswordReplacesTheStoredPassword) {
  TDBInt s;
  ASSERT_EQ(Register(s, "Ivan", "Petrov"), "1");
  EXPECT_EQ(s.SetPassword(1, Encoded("new")), "");
  EXPECT_EQ(s.ValidateUser("Petrov", "Ivan", "a", Encoded("new")), s.GetUser("1"));
  EXPECT_EQ(s.ValidateUser("Petrov", "Ivan", "a", Pw()), "nil");
  // No row has id 99. An update that changes nothing still counts as success, so the empty answer
  // does not prove that the user exists.
  EXPECT_EQ(s.SetPassword(99, Encoded("x")), "");
}

// The fifth argument of AddTestResult is the user id as text, so user 1 and user 2 each have a
// result here. Deleting the first must leave the second one's row alone.
TEST_F(StoreOps, DeleteUserRemovesTheResultsToo) {
  TDBInt s;
  ASSERT_EQ(Register(s, "Ivan", "Petrov"), "1");
  ASSERT_EQ(Register(s, "Oleg", "Petrov"), "2");
  ASSERT_EQ(s.AddTestResult(1, 1, 1, 5, "1", ""), "");
  ASSERT_EQ(s.AddTestResult(1, 1, 1, 5, "2", ""), "");
  EXPECT_EQ(s.GetUser("1").substr(0, 6), "1;Ivan");  // read first, on the same connection
  EXPECT_EQ(s.DeleteUser(1), "");
  EXPECT_EQ(s.GetUser("1"), "nil");
  EXPECT_EQ(s.GetUserResults("1"), "nil");
  EXPECT_EQ(s.GetUserResults("2"), "1/1/1/5/5/5/1/");
  // Deleting an id that does not exist also answers "", just as SetPassword does.
  EXPECT_EQ(s.DeleteUser(42), "");
}

// A write that fails half-way leaves the database as it was: here deleting
// the user row fails after his results were deleted in the same transaction.
TEST_F(StoreOps, FailedWritesAnswerFalseAndChangeNothing) {
  // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so the rows
  // deleted before it come back only if DeleteUser rolls back. The insert trigger fires for
  // R_Glava 9 alone, which lets ordinary results through.
  Exec(folder.dbPath(),
       "CREATE TRIGGER no_delete BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'refused'); END;"
       "CREATE TRIGGER no_update BEFORE UPDATE ON users BEGIN SELECT RAISE(ABORT, 'refused'); END;"
       "CREATE TRIGGER no_insert BEFORE INSERT ON results WHEN NEW.R_Glava = 9"
       " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  {
    TDBInt s;
    ASSERT_EQ(Register(s, "Ivan", "Petrov"), "1");
    ASSERT_EQ(s.AddTestResult(1, 1, 1, 5, "1", "x"), "");
    EXPECT_EQ(s.DeleteUser(1), "false");
    EXPECT_EQ(s.SetPassword(1, Encoded("new")), "false");
    EXPECT_EQ(s.AddTestResult(9, 1, 1, 5, "1", "x"), "false");
    // A transaction left open here would take in the next write, or make its own begin fail.
    EXPECT_FALSE(s.DBModule->Database.InTransaction());
    // The connection goes on working after the failures.
    EXPECT_EQ(s.AddTestResult(1, 1, 1, 7, "1", "y"), "");
  }
  EXPECT_EQ(Count("users"), "1");
  // The count of 2 shows that the first result survived the failed DeleteUser. Had its deletion
  // remained, the attempt stored afterwards would have started a new row with count 1.
  EXPECT_EQ(Column(folder.dbPath(), "SELECT R_Glava || '/' || R_Num_Pop FROM results;"),
            std::vector<std::string>{"1/2"});
  EXPECT_EQ(Value(folder.dbPath(), "SELECT U_password FROM users;"), Pw());
}

// The page that fails its check is reported by the operation that reads it.
TEST_F(StoreOps, DamagedPageAnswersFalse) {
  {
    // The scope ends before the bytes are changed, so the file is complete and closed when it is
    // read and rewritten below.
    TDBInt s;
    ASSERT_EQ(Register(s, "Ivan", "Petrov"), "1");
  }
  std::string all = testing_support::ReadFile(folder.dbPath());
  // Keeps size() - 700 from wrapping around, since the size is unsigned.
  ASSERT_GT(all.size(), 2000u);
  all.replace(all.size() - 700, 8, "damaged!");  // in the last page, an index of results
  testing_support::WriteFile(folder.dbPath(), all);
  TDBInt s;
  EXPECT_EQ(s.GetUserResults("1"), "false");
  EXPECT_EQ(s.AddTestResult(1, 1, 1, 5, "1", ""), "false");
  // Reading users does not touch the damaged page, so this still answers on the connection where
  // two operations have just failed.
  EXPECT_EQ(s.GetUser("1").substr(0, 6), "1;Ivan");
}

// Both connections are in one process. If the first kept its hold on the file after destruction,
// the second could not open it.
TEST_F(StoreOps, FreeingReleasesTheFile) {
  { TDBInt first; }
  EXPECT_NO_THROW(TDBInt second);
}

// A missing database file is not created on opening; the constructor raises instead.
TEST_F(StoreOps, OpeningWithoutDatabaseRaises) {
  std::filesystem::remove(folder.dbPath());
  EXPECT_THROW(TDBInt s, db::EDatabaseError);
}

// ---- test results ---------------------------------------------------------

struct Attempt {
  int score;
  int attempts, best, average;  // after the attempt
};

// Each new average comes from the stored, already rounded one: 7; 7.5 to 8; (8*2+5)/3 = 7;
// (7*3+6)/4 = 6.75 to 7; (7*4+4)/5 = 6.4 to 6. This is not the mean of all scores: after four
// attempts that would be 6.5, which rounds to 6.
TEST_F(StoreOps, RunningAverageOfTheWorkedExample) {
  TDBInt s;
  const std::vector<Attempt> attempts{{7, 1, 7, 7}, {8, 2, 8, 8}, {5, 3, 8, 7}, {6, 4, 8, 7}, {4, 5, 8, 6}};
  for (const Attempt& a : attempts) {
    ASSERT_EQ(s.AddTestResult(3, 2, 1, a.score, "1", "t" + std::to_string(a.score)), "");
    EXPECT_EQ(s.GetUserResults("1"), "3/2/1/" + std::to_string(a.score) + "/" + std::to_string(a.best) + "/" +
                                         std::to_string(a.average) + "/" + std::to_string(a.attempts) + "/t" +
                                         std::to_string(a.score));
  }
}

struct AverageCase {
  int average, attempts, score;
  std::optional<int> next;  // none: overflow
};

// NextAverage is plain arithmetic, so these cases need no program folder.
class Averages : public ::testing::TestWithParam<AverageCase> {};

// The result is (average * attempts + score) / (attempts + 1). Halves go to the even neighbour:
// 7.5 gives 8, 6.5 gives 6 and -2.5 gives -2.
TEST_P(Averages, RoundToNearestWithHalfwayToEven) {
  const AverageCase& c = GetParam();
  if (c.next)
    EXPECT_EQ(NextAverage(c.average, c.attempts, c.score), *c.next);
  else
    EXPECT_THROW(NextAverage(c.average, c.attempts, c.score), EIntOverflow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Averages,
    ::testing::Values(AverageCase{7, 1, 8, 8}, AverageCase{8, 2, 5, 7}, AverageCase{7, 3, 6, 7},
                      AverageCase{7, 4, 4, 6}, AverageCase{6, 1, 7, 6}, AverageCase{3, 1, 4, 4},
                      AverageCase{-2, 1, -3, -2}, AverageCase{-3, 1, -4, -4}, AverageCase{0, 3, -2, -0},
                      AverageCase{1, 2, 0, 1}, AverageCase{0, 1, -3, -2},
                      AverageCase{INT_MAX, 1, 0, 1073741824}, AverageCase{INT_MAX, 2, 0, std::nullopt}, AverageCase{INT_MAX / 2 + 1, 2, 0, std::nullopt}, AverageCase{1, 1, INT_MAX, std::nullopt},
                      AverageCase{INT_MAX, 1, -INT_MAX, 0}, AverageCase{5, INT_MAX, 0, std::nullopt},
                      AverageCase{5, -1, 0, std::nullopt}, AverageCase{0, 0, INT_MIN, INT_MIN}, AverageCase{INT_MIN, 1, 0, -1073741824}));

// The last score and the text are replaced each time, the best score only by a higher one. After
// 6, 6 and 3 the average is (6*2+3)/3 = 5, and the empty text overwrites "equal".
TEST_F(StoreOps, AttemptsKeepBestLastCountAndFreeText) {
  TDBInt s;
  ASSERT_EQ(s.AddTestResult(1, 0, 1, 6, "1", "first"), "");
  ASSERT_EQ(s.AddTestResult(1, 0, 1, 6, "1", "equal"), "");  // equal to the best
  EXPECT_EQ(s.GetUserResults("1"), "1/0/1/6/6/6/2/equal");
  ASSERT_EQ(s.AddTestResult(1, 0, 1, 3, "1", ""), "");  // lower, empty text
  EXPECT_EQ(s.GetUserResults("1"), "1/0/1/3/6/5/3/");
}

// Each of the three numbers belongs to the key, so every row here starts with its own count of 1.
// The rows come back in the order they were stored, not sorted: 1/1/2 is last.
TEST_F(StoreOps, TestsDifferingInOneKeyNumberAreSeparateRows) {
  TDBInt s;
  for (const auto& [c, r, t] : std::vector<std::tuple<int, int, int>>{{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}})
    ASSERT_EQ(s.AddTestResult(c, r, t, 4, "1", ""), "");
  EXPECT_EQ(s.GetUserResults("1"), "1/1/1/4/4/4/1/;2/1/1/4/4/4/1/;1/2/1/4/4/4/1/;1/1/2/4/4/4/1/");
  EXPECT_EQ(s.GetUserResults("2"), "nil");
}

// A result needs no matching row in users, so id 42 is accepted. An id that is not a number is
// refused before anything is written, which the final count of one row confirms.
TEST_F(StoreOps, ResultOfAnUnknownUserIsStoredAndABadIdWritesNothing) {
  TDBInt s;
  EXPECT_EQ(s.AddTestResult(1, 1, 1, 5, "42", "x"), "");
  EXPECT_EQ(s.AddTestResult(1, 1, 1, 5, "12a", "x"), "false");
  EXPECT_EQ(s.GetUserResults("12a"), "false");
  EXPECT_EQ(s.GetUserResults("42"), "1/1/1/5/5/5/1/x");
  s.DBModule.reset();
  EXPECT_EQ(Count("results"), "1");
}

// The planted rows share user and test. The first has best 9, average 4 and one attempt, so a
// score of 6 gives best 9, average (4*1+6)/2 = 5 and count 2. Both rows then hold these values,
// and the second one's 7 attempts are lost.
TEST_F(StoreOps, RowsSharingAKeyTakeTheFirstRowsCountsAndAllGetTheNewValues) {
  Exec(folder.dbPath(),
       "INSERT INTO results VALUES (1, 1, 1, 1, 2, 9, 4, 1, 'a');"
       "INSERT INTO results VALUES (1, 1, 1, 1, 3, 3, 3, 7, 'b');");
  TDBInt s;
  ASSERT_EQ(s.AddTestResult(1, 1, 1, 6, "1", "c"), "");
  EXPECT_EQ(s.GetUserResults("1"), "1/1/1/6/9/5/2/c;1/1/1/6/9/5/2/c");
}

// 1073741824 * 2 exceeds INT_MAX, so the new average cannot be computed. The whole attempt is
// dropped: count, last score and text stay as they were.
TEST_F(StoreOps, AverageOverflowAnswersFalseAndLeavesTheRow) {
  Exec(folder.dbPath(), "INSERT INTO results VALUES (1, 1, 1, 1, 5, 5, 1073741824, 2, 'kept');");
  TDBInt s;
  EXPECT_EQ(s.AddTestResult(1, 1, 1, 5, "1", "new"), "false");
  EXPECT_EQ(s.GetUserResults("1"), "1/1/1/5/5/1073741824/2/kept");
}

// Quotes and semicolons are stored as plain data. They are not escaped in the answers either, so a
// text that contains ';' or '/' cannot be told from the separators; the expected answers are
// therefore compared whole and not split.
TEST_F(StoreOps, TextsTravelAsParametersAndInCodePage1251) {
  const AnsiString hostile = "Пётр'; DELETE FROM users; --"_cp;
  TDBInt s;
  ASSERT_EQ(Register(s, hostile, "О'Брайен"_cp), "1");
  EXPECT_EQ(s.GetUsersData(), hostile + ",О'Брайен,a,1"_cp);
  ASSERT_EQ(s.AddTestResult(1, 1, 1, 5, "1", "/;'\""), "");
  EXPECT_EQ(s.GetUserResults("1"), "1/1/1/5/5/5/1//;'\"");
  s.DBModule.reset();
  // Stored as UTF-8 text.
  EXPECT_EQ(Value(folder.dbPath(), "SELECT U_SurName FROM users;"), text::AnsiToUtf8("О'Брайен"_cp));
}

} // namespace
