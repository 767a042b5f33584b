// The start-up check of the database file.

#include "StoreTestSupport.h"

#include "platform/Settings.h"
#include "platform/database/Database.h"
#include "store/uChecker.h"
#include "store/uDBInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace store_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

const std::vector<AnsiString> kTables{"users", "results"};

// prepare runs on a fresh copy of the good database before the check, and may damage the file or
// change the settings.
struct CheckCase {
  const char* name;
  std::function<void(const ProgramFolder&)> prepare;
  std::vector<AnsiString> tables;
  bool expected;
};

// Takes out as many bytes as it puts in, so the file keeps its length while the patch fits inside
// it. An offset past the end throws std::out_of_range.
void Patch(const std::string& path, std::size_t offset, const std::string& bytes) {
  std::string all = ReadFile(path);
  all.replace(offset, bytes.size(), bytes);
  WriteFile(path, all);
}

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, Answers) {
  ProgramFolder folder;
  GetParam().prepare(folder);
  TChecker checker;
  EXPECT_EQ(checker.CheckDatabase(GetParam().tables), GetParam().expected);
  // Nothing stays open: the file opens again.
  testing_support::UseTestSettings();
  // A connection left open by the checker would still hold the file and make this opening throw.
  if (GetParam().expected) {
    EXPECT_NO_THROW(TDBInt again);
  }
}

void Nothing(const ProgramFolder&) {}

// The signature is compared without regard to case, so "acs2" passes and "ACS3" fails. Each named
// table has to exist, while an empty list passes on a good file. The case name becomes part of the
// test name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    ::testing::Values(
        CheckCase{"good", Nothing, kTables, true},
        CheckCase{"no_tables_named", Nothing, {}, true},
        CheckCase{"no_file", [](const ProgramFolder& f) { std::filesystem::remove(f.dbPath()); }, kTables, false},
        CheckCase{"no_database_folder",
                  [](const ProgramFolder& f) { std::filesystem::remove_all(f.path() + "/database"); }, kTables, false},
        CheckCase{"signature_lower_case", [](const ProgramFolder& f) { Patch(f.dbPath(), 0, "acs2"); }, kTables, true},
        CheckCase{"signature_mixed_case", [](const ProgramFolder& f) { Patch(f.dbPath(), 0, "aCs2"); }, kTables, true},
        CheckCase{"other_signature", [](const ProgramFolder& f) { Patch(f.dbPath(), 0, "ACS3"); }, kTables, false},
        CheckCase{"three_bytes", [](const ProgramFolder& f) { WriteFile(f.dbPath(), std::string("ACS")); }, kTables,
                  false},
        CheckCase{"signature_only", [](const ProgramFolder& f) { WriteFile(f.dbPath(), std::string("ACS2")); },
                  kTables, false},
        CheckCase{"other_password",
                  [](const ProgramFolder&) {
                    // The file stays good; only the password in force changes, until the test body
                    // sets the test settings again.
                    auto s = testing_support::TestSettings();
                    s.databasePassword = "not-the-password";
                    settings::SetCurrent(s);
                  },
                  kTables, false},
        CheckCase{"missing_first_table", Nothing, {"pupils", "users"}, false},
        CheckCase{"missing_second_table", Nothing, {"users", "marks"}, false},
        CheckCase{"table_name_with_quote", Nothing, {"users\"; DROP TABLE users; --"}, false},
        CheckCase{"database_without_tables",
                  [](const ProgramFolder& f) { Exec(f.dbPath(), "DROP TABLE users; DROP TABLE results;"); },
                  kTables, false},
        // A damaged page past the first one is found by the page check.
        CheckCase{"damaged_page",
                  [](const ProgramFolder& f) {
                    // The eight bytes overwrite others 700 before the end, so the size and
                    // signature stay right and only a look at the page contents can tell.
                    Patch(f.dbPath(), std::filesystem::file_size(f.dbPath()) - 700, "damaged!");
                  },
                  kTables, false}),
    [](const auto& info) { return std::string(info.param.name); });

// holder lives to the end of the test, so the check fails on an intact file merely because it
// cannot be opened.
TEST(CheckHeld, FailsWhileAnotherConnectionHoldsTheFile) {
  ProgramFolder folder;
  TDBInt holder;
  TChecker checker;
  EXPECT_FALSE(checker.CheckDatabase(kTables));
}

} // namespace
