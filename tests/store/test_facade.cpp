// The movie-facing facade: field counts, conversions, password encoding and
// the calls it makes of the SQL layer.

#include "StoreTestSupport.h"

#include "content/uMisc.h"
#include "platform/Errors.h"
#include "store/uDBTransaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace store_test;

namespace {

using Op = std::function<AnsiString(TDBTransaction&, const AnsiString&)>;

// These wrappers give the member functions one common signature, so that a case can carry an
// operation together with its argument text.
const Op kAddUser = [](TDBTransaction& t, const AnsiString& a) { return t.AddUser(a); };
const Op kAddTestResult = [](TDBTransaction& t, const AnsiString& a) { return t.AddTestResult(a); };
const Op kGetUserResults = [](TDBTransaction& t, const AnsiString& a) { return t.GetUserResults(a); };
const Op kValidateUser = [](TDBTransaction& t, const AnsiString& a) { return t.ValidateUser(a); };
const Op kDeleteUser = [](TDBTransaction& t, const AnsiString& a) { return t.DeleteUser(a); };
const Op kSetPassword = [](TDBTransaction& t, const AnsiString& a) { return t.SetPassword(a); };

// A registration record as the shell builds it.
AnsiString Record(const AnsiString& name, const AnsiString& surname, const AnsiString& letter,
                  const AnsiString& password, const AnsiString& privileges = "0") {
  // Builds eleven fields: Ivan, Petrov, a and pw give
  // "Ivan;P;Petrov;1.1.2001;Ivan;pw;a;true;true;8;0". The name is used twice, as fields 1 and 5.
  // Nothing is escaped, so a ";" inside a value adds a field.
  return name + ";P;" + surname + ";1.1.2001;" + name + ";" + password + ";" + letter + ";true;true;8;" + privileges;
}

class Facade : public ::testing::Test {
protected:
  // Every row of both tables, to show that nothing changed.
  std::vector<std::string> Rows() {
    // Joins the columns into one text per row. A null in one of them makes the whole row null,
    // which Column reports as "NULL".
    auto users = Column(folder.dbPath(), "SELECT U_id || U_name || U_password || U_class_literal FROM users;");
    const auto results = Column(folder.dbPath(), "SELECT U_id || R_Glava || R_Num_Pop FROM results;");
    users.insert(users.end(), results.begin(), results.end());
    return users;
  }
  // A database with pupil 1 (Ivan Petrov, class a, password "pw") and one result.
  void Populate() {
    // An ASSERT that fails here leaves only Populate; the calling test goes on. The facade object
    // ends with this function, before Rows opens its own connection.
    TDBTransaction t;
    ASSERT_EQ(t.AddUser(Record("Ivan", "Petrov", "a", "pw")), "1");
    ASSERT_EQ(t.AddTestResult("1;2;3;4;1;x"), "");
  }
  ProgramFolder folder;
};

// An operation with an argument text that it refuses: with the answer
// "false" (a wrong field count), or by raising before any database work (a
// number field that is no integer, an empty class letter).
struct ArgsCase {
  const char* name;
  Op op;
  AnsiString args;
};

// Shared by both suites below; gtest adds the name to each test.
std::string CaseName(const ::testing::TestParamInfo<ArgsCase>& info) { return info.param.name; }

class Refused : public Facade, public ::testing::WithParamInterface<ArgsCase> {
protected:
  // The database is filled first so that a wrongly accepted call has something to change: "1;2"
  // for DeleteUser begins with the id of an existing pupil. The facade object ends with the inner
  // block, before Rows reads the file again.
  void Check(bool raises) {
    Populate();
    const auto before = Rows();
    {
      TDBTransaction t;
      if (raises)
        EXPECT_THROW(GetParam().op(t, GetParam().args), Exception);
      else
        EXPECT_EQ(GetParam().op(t, GetParam().args), "false");
    }
    EXPECT_EQ(Rows(), before);
  }
};

// The two derived classes add no members; gtest ties a test body and its list of cases to the
// class, so each kind of refusal needs its own.
class WrongFieldCount : public Refused {};
TEST_P(WrongFieldCount, AnswersFalseAndWritesNothing) { Check(false); }

class RaisesBeforeDatabaseWork : public Refused {};
TEST_P(RaisesBeforeDatabaseWork, AndChangesNothing) { Check(true); }

// The counts lie beside the accepted ones: eleven fields for AddUser, six for AddTestResult, two
// for SetPassword, one for GetUserResults and DeleteUser, and one or four for ValidateUser. A ";"
// in a password shifts the count, so "p;w" makes twelve fields of a record and "1;new;pw" three.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongFieldCount,
    ::testing::Values(ArgsCase{"add_user_empty", kAddUser, ""},
                      // A trailing ";" closes the last field: the empty privileges field is no field.
                      ArgsCase{"add_user_ten", kAddUser, "Oleg;P;Petrov;d;Oleg;pw;a;true;true;8;"},
                      ArgsCase{"add_user_twelve", kAddUser, Record("Oleg", "Petrov", "a", "pw") + ";x"},
                      ArgsCase{"add_user_password_with_separator", kAddUser, Record("Oleg", "Petrov", "a", "p;w")},
                      ArgsCase{"add_test_result_empty", kAddTestResult, ""},
                      ArgsCase{"add_test_result_five", kAddTestResult, "1;2;3;4;1"},
                      ArgsCase{"get_user_results_empty", kGetUserResults, ""},
                      ArgsCase{"get_user_results_two", kGetUserResults, "1;2"},
                      ArgsCase{"validate_user_empty", kValidateUser, ""},
                      ArgsCase{"validate_user_two", kValidateUser, "Petrov;Ivan"},
                      ArgsCase{"validate_user_three", kValidateUser, "Petrov;Ivan;a"},
                      ArgsCase{"validate_user_five", kValidateUser, "Petrov;Ivan;a;pw;x"},
                      ArgsCase{"delete_user_empty", kDeleteUser, ""},
                      ArgsCase{"delete_user_two", kDeleteUser, "1;2"},
                      ArgsCase{"set_password_empty", kSetPassword, ""},
                      ArgsCase{"set_password_one", kSetPassword, "1"},
                      ArgsCase{"set_password_with_separator", kSetPassword, "1;new;pw"}),
    CaseName);

// The field counts are right here, so one bad field alone causes the exception. "8a" shows that
// leading digits are not enough, and 99999999999 is made of digits but exceeds a 32-bit integer.
// The empty class letter still counts as a field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaisesBeforeDatabaseWork,
    ::testing::Values(ArgsCase{"add_user_class_number", kAddUser, "Oleg;P;Petrov;d;Oleg;pw;a;true;true;8a;0"},
                      ArgsCase{"add_user_privileges", kAddUser, "Oleg;P;Petrov;d;Oleg;pw;a;true;true;8;x"},
                      ArgsCase{"add_user_empty_class_letter", kAddUser, "Oleg;P;Petrov;d;Oleg;pw;;true;true;8;0"},
                      ArgsCase{"add_test_result_chapter", kAddTestResult, "x;2;3;4;1;t"},
                      ArgsCase{"add_test_result_section", kAddTestResult, "1;x;3;4;1;t"},
                      ArgsCase{"add_test_result_test", kAddTestResult, "1;2;x;4;1;t"},
                      ArgsCase{"add_test_result_score", kAddTestResult, "1;2;3;99999999999;1;t"},
                      ArgsCase{"delete_user_id", kDeleteUser, "1x"},
                      ArgsCase{"set_password_id", kSetPassword, "one;new"}),
    CaseName);

// The cases above accept any Exception; these calls pin down the narrower type.
TEST_F(Facade, NumberErrorsAreConversionErrors) {
  TDBTransaction t;
  EXPECT_THROW(t.DeleteUser("1x"), EConvertError);
  EXPECT_THROW(t.SetPassword("x;pw"), EConvertError);
  EXPECT_THROW(t.AddTestResult("1;2;3;x;1;t"), EConvertError);
}

// The facade does not convert these ids, so "12a" answers "false" where DeleteUser raises for
// "1x". A well-formed id without a user answers "nil" instead.
TEST_F(Facade, TextIdsThatAreNoIntegersReachTheStoreAndAnswerFalse) {
  Populate();
  TDBTransaction t;
  EXPECT_EQ(t.ValidateUser("12a"), "false");
  EXPECT_EQ(t.GetUserResults("12a"), "false");
  EXPECT_EQ(t.AddTestResult("1;2;3;4;12a;t"), "false");
}

TEST_F(Facade, PasswordsAreStoredAndComparedEncoded) {
  TDBTransaction t;
  ASSERT_EQ(t.AddUser(Record("Ivan", "Petrov", "a", "pw")), "1");
  TStringList f;
  // A user who is found comes back as 14 fields, the stored password at index 7.
  ASSERT_EQ(SplitString(f, t.ValidateUser("Petrov;Ivan;a;pw"), ';'), 14);
  EXPECT_EQ(f[7], Encoded("pw"));
  // The stored form does not work as a password, because the argument is encoded once more before
  // it is compared.
  EXPECT_EQ(t.ValidateUser("Petrov;Ivan;a;" + Encoded("pw")), "nil");
  EXPECT_EQ(t.SetPassword("1;new"), "");
  // The old password stops matching and the new one, given in clear, matches, so SetPassword
  // encodes as AddUser does.
  EXPECT_EQ(t.ValidateUser("Petrov;Ivan;a;pw"), "nil");
  EXPECT_NE(t.ValidateUser("Petrov;Ivan;a;new"), "nil");
}

TEST_F(Facade, AddUserKeepsTheFirstClassLetterWhileValidateUserComparesTheWholeField) {
  TDBTransaction t;
  ASSERT_EQ(t.AddUser(Record("Ivan", "Petrov", "ab", "pw")), "1");
  TStringList f;
  ASSERT_EQ(SplitString(f, t.ValidateUser("1"), ';'), 14);
  EXPECT_EQ(f[9], "a");
  // Only "a" was stored, so the "ab" given at registration finds nobody, while "a" yields the same
  // record as a lookup by id.
  EXPECT_EQ(t.ValidateUser("Petrov;Ivan;ab;pw"), "nil");
  EXPECT_EQ(t.ValidateUser("Petrov;Ivan;a;pw"), t.ValidateUser("1"));
}

TEST_F(Facade, FieldsReachTheStoreInTheirOrder) {
  TDBTransaction t;
  // Field 8 is passed on and stored nowhere; an empty middle field counts.
  ASSERT_EQ(t.AddUser("Иван;;Петров;2.2.2002;login;pw;б;m;any text at all;9;1"_cp), "1");
  TStringList f;
  ASSERT_EQ(SplitString(f, t.ValidateUser("1"), ';'), 14);
  // The answer has an order of its own. Counted from 0, "m" goes in as field 7 and comes back as
  // field 5, ahead of the login, and the class number 9 comes ahead of the class letter.
  const TStringList expected{"1", "Иван"_cp, "", "Петров"_cp, "2.2.2002", "m", "login", Encoded("pw"), "9", "б"_cp};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(f[i], expected[i]) << "field " << i;
  // The privileges, last in the record, are last in the answer too.
  EXPECT_EQ(f[13], "1");
  EXPECT_EQ(t.GetUsersData(), "Иван,Петров,б,1"_cp);

  ASSERT_EQ(t.AddTestResult("1;2;3;4;1;free text"), "");
  // After a single result the last, best and average scores are all 4 and the number of attempts
  // is 1.
  EXPECT_EQ(t.GetUserResults("1"), "1/2/3/4/4/4/1/free text");
  EXPECT_EQ(t.DeleteUser("1"), "");
  // Deleting the user takes the results along: both lookups now answer "nil".
  EXPECT_EQ(t.ValidateUser("1"), "nil");
  EXPECT_EQ(t.GetUserResults("1"), "nil");
}

TEST_F(Facade, DuplicateRegistrationAnswersIsAlready) {
  TDBTransaction t;
  ASSERT_EQ(t.AddUser(Record("Ivan", "Petrov", "a", "pw")), "1");
  // The password differs and the record is still refused, so a new password does not make a new
  // user.
  EXPECT_EQ(t.AddUser(Record("Ivan", "Petrov", "a", "other")), "isalready");
}

TEST_F(Facade, CannotBeMadeWithoutADatabase) {
  // The folder itself stays, so the exception comes from the missing file; the constructor does
  // not create a new one.
  std::filesystem::remove(folder.dbPath());
  EXPECT_THROW(TDBTransaction t, Exception);
}

TEST(Parser, SplitsAtSemicolonsWithTheGivenSplitter) {
  const TDBParser p(SplitString);
  struct Case {
    AnsiString text;
    TStringList fields;
  };
  // A ";" closes a field, so ";" holds one empty field and the empty text none, and "a;b;" has two
  // fields, not three. Spaces around a field are kept.
  for (const Case& c : std::vector<Case>{{"", {}}, {"a", {"a"}}, {"a;b;", {"a", "b"}}, {"a;;b", {"a", "", "b"}},
                                         {";", {""}}, {" a ; b", {" a ", " b"}}}) {
    TStringList list;
    // Parse returns the number of fields, the count on which the facade's answer "false" rests.
    EXPECT_EQ(p.Parse(list, c.text), static_cast<int>(c.fields.size())) << c.text;
    EXPECT_EQ(list, c.fields) << c.text;
  }
}

} // namespace
