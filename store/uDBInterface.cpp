/*
 * Keeps the user accounts and test results in the database and answers the shell in delimited
 * text. Most operations run their body through Guarded, which turns an exception into "false" and
 * closes the query; GetUserRecords does the same by hand because it returns a list. All methods of
 * an object share the one Query and Table of its DBModule, so a result must be read before the
 * next SetSQL. Changes are made inside a transaction and count only once Commit has run. "nil"
 * means that nothing was found, which callers can tell from the "false" of a failure.
 */
#include "store/uDBInterface.h"

#include "platform/Errors.h"

#include <QDate>
#include <QLocale>

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

// The fourteen columns of a user record, in the record's order.
constexpr const char* kUserColumns =
    "U_id, U_name, U_Father_Name, U_SurName, U_Birth_date, U_sex, U_login, U_password, U_class_numb, "
    "U_class_literal, U_last_enter_date, U_is_passwd_remem, U_last_test_id, U_Privileges";
// Must equal the number of names in kUserColumns, because UserRecord reads the fields by position.
constexpr int kUserColumnCount = 14;

// Today's date in the short date format of the user's regional settings.
AnsiString Today() {
  return text::FromQString(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
}

// The user record of the query's current row.
AnsiString UserRecord(const TQuery& q) {
  AnsiString record;
  for (int i = 0; i < kUserColumnCount; ++i) {
    if (i > 0) record += ';';
    record += q.Fields(i).AsString();
  }
  return record;
}

// A privileged user (U_Privileges "1") is not bound to a class letter; for
// any other the class letter must be the same, case included.
bool PassesClassRule(const TQuery& q, const AnsiString& classLiteral) {
  return q.FieldByName("U_Privileges").AsString() == "1" || q.FieldByName("U_class_literal").AsString() == classLiteral;
}

// Signed overflow is undefined in C++, so the builtin detects it and the exception takes its
// place. Inside a Guarded body that ends as the answer "false".
int CheckedAdd(int a, int b) {
  int r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow("integer overflow");
  return r;
}

int CheckedMul(int a, int b) {
  int r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow("integer overflow");
  return r;
}

// Every operation answers one text and never raises; the query is closed
// whatever happens.
template <class Body>
AnsiString Guarded(TDM& dm, Body&& body) {
  AnsiString answer;
  try {
    // A return inside the body leaves only the body, so early answers such as "nil" still pass
    // through the Close below.
    answer = body();
  } catch (...) {
    answer = "false";
  }
  dm.Query.Close();
  return answer;
}

// Points the insert cursor at a table (the cursor is closed to be renamed).
void OpenCursor(TTable& table, const char* name) {
  table.Close();
  table.SetTableName(name);
  table.Open();
}

} // namespace

// Rebuilds the old total as average * attempts, adds the score and divides by the new count,
// rounding to the nearest and a half to the even number. Average 70 after 2 attempts and a score
// of 85 give 225 / 3 = 75. Average 4 after 1 attempt and a score of 5 give 9 / 2, which stays 4;
// average 5 and score 6 give 11 / 2, which becomes 6.
int NextAverage(int average, int attempts, int score) {
  const int sum = CheckedAdd(CheckedMul(average, attempts), score);
  const int divisor = CheckedAdd(attempts, 1);
  // Happens when attempts is -1.
  if (divisor == 0) throw EIntOverflow("division by zero");
  // Widened to 64 bits because negating INT_MIN does not fit in an int. The divisor is then made
  // positive, so that the sign lies in s alone.
  std::int64_t s = sum, d = divisor;
  if (d < 0) {
    s = -s;
    d = -d;
  }
  std::int64_t q = s / d;
  const std::int64_t twiceRest = 2 * std::llabs(s % d);
  // The sign comes from s, not from q, since q may be 0: -2 / 3 gives q = 0 and twiceRest = 4,
  // which must round to -1.
  const std::int64_t away = s < 0 ? -1 : 1;
  if (twiceRest > d || (twiceRest == d && q % 2 != 0)) q += away;
  // A sum of INT_MIN with divisor -1 gives 2147483648, one more than an int holds.
  if (q < INT_MIN || q > INT_MAX) throw EIntOverflow("integer overflow");
  return static_cast<int>(q);
}

TDBInt::TDBInt() : DBModule(std::make_unique<TDM>()) {}

TDBInt::~TDBInt() = default;

// ---- accounts -------------------------------------------------------------

AnsiString TDBInt::AddUser(const AnsiString& name, const AnsiString& fatherName, const AnsiString& surname,
                           const AnsiString& birthDate, const AnsiString& login, const AnsiString& password,
                           const AnsiString& classLiteral, const AnsiString& sex, const AnsiString& /*unused*/,
                           int classNumber, int privileges) {
  // Answers the new id, "isalready" for a user who is already there, or "false" on failure.
  TDM& dm = *DBModule;
  return Guarded(dm, [&]() -> AnsiString {
    TQuery& q = dm.Query;
    q.SetSQL(std::string("SELECT ") + kUserColumns +
             " FROM users WHERE U_name = :name AND U_SurName = :surname AND U_class_literal = :class;");
    q.ParamString(":name", name);
    q.ParamString(":surname", surname);
    q.ParamString(":class", classLiteral);
    q.Open();
    // The class letter is part of the query, so a privileged namesake under another letter does
    // not count as a duplicate.
    bool already = false;
    for (q.First(); !q.Eof(); q.Next())
      if (PassesClassRule(q, classLiteral)) already = true;
    q.Close();
    if (already) return "isalready";

    db::Transaction t(dm.Database);
    TTable& table = dm.Table;
    OpenCursor(table, "users");
    table.Last();
    // The new id is one above that of the row Last() lands on: 41 gives 42. It is read before
    // Append() starts the new row, and at INT_MAX CheckedAdd ends the operation.
    const int id = CheckedAdd(table.FieldByName("U_id").AsInteger(), 1);
    table.Append();
    table.SetInteger("U_id", id);
    table.SetString("U_name", name);
    table.SetString("U_Father_Name", fatherName);
    table.SetString("U_SurName", surname);
    table.SetString("U_Birth_date", birthDate);
    table.SetString("U_sex", sex);
    table.SetString("U_login", login);
    table.SetString("U_password", password);
    table.SetInteger("U_class_numb", classNumber);
    table.SetString("U_class_literal", classLiteral);
    table.SetString("U_last_enter_date", Today());
    table.SetBoolean("U_is_passwd_remem", false);
    table.SetInteger("U_last_test_id", 0);
    table.SetInteger("U_Privileges", privileges);
    table.Post();
    t.Commit();
    return std::to_string(id);
  });
}

AnsiString TDBInt::ValidateUser(const AnsiString& surname, const AnsiString& name, const AnsiString& classLiteral,
                                const AnsiString& password) {
  // The query leaves the class letter out, unlike the one in AddUser; PassesClassRule decides on
  // it row by row, so a privileged user is accepted with any letter.
  TDM& dm = *DBModule;
  return Guarded(dm, [&]() -> AnsiString {
    TQuery& q = dm.Query;
    q.SetSQL(std::string("SELECT ") + kUserColumns +
             " FROM users WHERE U_SurName = :surname AND U_name = :name AND U_password = :password;");
    q.ParamString(":surname", surname);
    q.ParamString(":name", name);
    q.ParamString(":password", password);
    q.Open();
    AnsiString answer = "nil";
    // Of several accepted rows the last one counts.
    for (q.First(); !q.Eof(); q.Next())
      if (PassesClassRule(q, classLiteral)) answer = UserRecord(q);
    return answer;
  });
}

AnsiString TDBInt::GetUser(const AnsiString& id) {
  TDM& dm = *DBModule;
  return Guarded(dm, [&]() -> AnsiString {
    // Converted inside the guarded body, so that an exception raised here becomes "false".
    const int userId = StrToInt(id);
    TQuery& q = dm.Query;
    q.SetSQL(std::string("SELECT ") + kUserColumns + " FROM users WHERE U_id = :id;");
    q.ParamInteger(":id", userId);
    q.Open();
    AnsiString answer = "nil";
    for (q.First(); !q.Eof(); q.Next()) answer = UserRecord(q);
    return answer;
  });
}

AnsiString TDBInt::GetUsersData() {
  TDM& dm = *DBModule;
  return Guarded(dm, [&]() -> AnsiString {
    TQuery& q = dm.Query;
    q.SetSQL("SELECT U_name, U_SurName, U_class_literal, U_id FROM users;");
    q.Open();
    if (q.RecordCount() == 0) return "nil";
    AnsiString list;
    for (q.First(); !q.Eof(); q.Next()) {
      // An entry has the form name,surname,letter,id and contains at least its three commas, so
      // list is empty only before the first row.
      if (!list.empty()) list += ';';
      list += q.Fields(0).AsString() + "," + q.Fields(1).AsString() + "," + q.Fields(2).AsString() + "," +
              q.Fields(3).AsString();
    }
    return list;
  });
}

std::optional<std::vector<AnsiString>> TDBInt::GetUserRecords() {
  TDM& dm = *DBModule;
  std::optional<std::vector<AnsiString>> records;
  try {
    TQuery& q = dm.Query;
    q.SetSQL(std::string("SELECT ") + kUserColumns + " FROM users;");
    q.Open();
    // Set only after Open succeeds: an empty list means no users, while no value means failure.
    records.emplace();
    for (q.First(); !q.Eof(); q.Next()) records->push_back(UserRecord(q));
  } catch (...) {
    // Drops the rows read so far, so a partial list is never returned.
    records.reset();
  }
  dm.Query.Close();
  return records;
}

AnsiString TDBInt::DeleteUser(int id) {
  TDM& dm = *DBModule;
  return Guarded(dm, [&]() -> AnsiString {
    // Both deletions share one transaction, so that the results and their user go together. The
    // answer is empty on success; the number of rows removed is not looked at.
    db::Transaction t(dm.Database);
    TQuery& q = dm.Query;
    q.SetSQL("DELETE FROM results WHERE U_id = :id;");
    q.ParamInteger(":id", id);
    q.ExecSQL();
    q.SetSQL("DELETE FROM users WHERE U_id = :id;");
    q.ParamInteger(":id", id);
    q.ExecSQL();
    t.Commit();
    return AnsiString();
  });
}

AnsiString TDBInt::SetPassword(int id, const AnsiString& password) {
  TDM& dm = *DBModule;
  return Guarded(dm, [&]() -> AnsiString {
    db::Transaction t(dm.Database);
    TQuery& q = dm.Query;
    q.SetSQL("UPDATE users SET U_password = :password WHERE U_id = :id;");
    q.ParamString(":password", password);
    q.ParamInteger(":id", id);
    q.ExecSQL();
    t.Commit();
    // Empty text means success, as in DeleteUser; whether a row had this id is not checked.
    return AnsiString();
  });
}

// ---- test results ---------------------------------------------------------

namespace {
// Shared by the SELECT and the UPDATE of AddTestResult, so both address the same test. It has no
// closing semicolon because the callers append their own ending, and BindKey must fill its four
// parameters for each statement.
constexpr const char* kResultKey =
    " WHERE U_id = :id AND R_Glava = :chapter AND R_Razv = :section AND R_Test_Num = :test";

void BindKey(TQuery& q, int userId, int chapter, int section, int testNumber) {
  q.ParamInteger(":id", userId);
  q.ParamInteger(":chapter", chapter);
  q.ParamInteger(":section", section);
  q.ParamInteger(":test", testNumber);
}
} // namespace

AnsiString TDBInt::AddTestResult(int chapter, int section, int testNumber, int score, const AnsiString& userId,
                                 const AnsiString& extra) {
  TDM& dm = *DBModule;
  return Guarded(dm, [&]() -> AnsiString {
    const int id = StrToInt(userId);
    TQuery& q = dm.Query;
    q.SetSQL(std::string("SELECT R_Best_Res, R_Num_Pop, R_Avg_Res FROM results") + kResultKey + " ORDER BY rowid;");
    BindKey(q, id, chapter, section, testNumber);
    q.Open();

    db::Transaction t(dm.Database);
    if (q.RecordCount() == 0) {
      // The first attempt at this test.
      q.Close();
      TTable& table = dm.Table;
      OpenCursor(table, "results");
      table.Append();
      table.SetInteger("U_id", id);
      table.SetInteger("R_Glava", chapter);
      table.SetInteger("R_Razv", section);
      table.SetInteger("R_Test_Num", testNumber);
      table.SetInteger("R_Last_Res", score);
      table.SetInteger("R_Best_Res", score);
      // With a single attempt the last, best and average results are all the score itself.
      table.SetInteger("R_Avg_Res", score);
      table.SetInteger("R_Num_Pop", 1);
      table.SetString("R_Dop_Inf", extra);
      table.Post();
      table.Close();
    } else {
      // A further attempt: the counts of the first row count.
      q.First();
      // Copied into locals because the same query object is about to receive the UPDATE.
      const int best = q.FieldByName("R_Best_Res").AsInteger();
      const int attempts = q.FieldByName("R_Num_Pop").AsInteger();
      const int average = q.FieldByName("R_Avg_Res").AsInteger();
      // With best 80, average 70 after 2 attempts and a score of 91, the new average is (140 + 91)
      // / 3 = 77, the best 91 and the count 3.
      const int newAverage = NextAverage(average, attempts, score);
      const int newAttempts = CheckedAdd(attempts, 1);
      // Should several rows share the key, each of them takes the values worked out from the
      // first.
      q.SetSQL(std::string("UPDATE results SET R_Num_Pop = :attempts, R_Best_Res = :best, R_Last_Res = :score, "
                           "R_Dop_Inf = :extra, R_Avg_Res = :average") +
               kResultKey + ";");
      q.ParamInteger(":attempts", newAttempts);
      q.ParamInteger(":best", score > best ? score : best);
      q.ParamInteger(":score", score);
      q.ParamString(":extra", extra);
      q.ParamInteger(":average", newAverage);
      BindKey(q, id, chapter, section, testNumber);
      q.ExecSQL();
    }
    t.Commit();
    return AnsiString();
  });
}

AnsiString TDBInt::GetUserResults(const AnsiString& userId) {
  TDM& dm = *DBModule;
  return Guarded(dm, [&]() -> AnsiString {
    const int id = StrToInt(userId);
    TQuery& q = dm.Query;
    q.SetSQL("SELECT R_Glava, R_Razv, R_Test_Num, R_Last_Res, R_Best_Res, R_Avg_Res, R_Num_Pop, R_Dop_Inf "
             "FROM results WHERE U_id = :id ORDER BY rowid;");
    q.ParamInteger(":id", id);
    q.Open();
    if (q.RecordCount() == 0) return "nil";
    AnsiString list;
    for (q.First(); !q.Eof(); q.Next()) {
      if (!list.empty()) list += ';';
      // The limit matches the eight columns selected above. Chapter 2, section 1, test 3 with last
      // 91, best 91, average 77 and 3 attempts reads "2/1/3/91/91/77/3/", followed by the extra
      // text.
      for (int i = 0; i < 8; ++i) {
        if (i > 0) list += '/';
        list += q.Fields(i).AsString();
      }
    }
    return list;
  });
}
