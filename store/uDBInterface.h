// The SQL layer over the tables users and results. One TDBInt is one
// connection to the database file, held from its creation to its
// destruction. Its operations never raise: each answers one text, the data
// on success, the empty text for a done write (the new id for AddUser),
// "nil" when a selection finds no row, "isalready" when AddUser finds the
// pupil registered, and "false" for any failure (after which the database
// holds what it held before).
#pragma once

#include "platform/Text.h"
#include "store/uTables.h"

#include <memory>
#include <optional>
#include <vector>

class TDBInt {
public:
  // Opens the database file of AppDir; raises when it cannot be opened.
  TDBInt();
  ~TDBInt();
  TDBInt(const TDBInt&) = delete;
  TDBInt& operator=(const TDBInt&) = delete;

  std::unique_ptr<TDM> DBModule;

  // ---- accounts (table users) ----
  // Registers a pupil; the ninth text is not stored. Answers the new id.
  AnsiString AddUser(const AnsiString& name, const AnsiString& fatherName, const AnsiString& surname,
                     const AnsiString& birthDate, const AnsiString& login, const AnsiString& password,
                     const AnsiString& classLiteral, const AnsiString& sex, const AnsiString& unused,
                     int classNumber, int privileges);
  // The log-in check (password in its encoded form): the user record.
  AnsiString ValidateUser(const AnsiString& surname, const AnsiString& name, const AnsiString& classLiteral,
                          const AnsiString& password);
  // The user record of an id given as decimal text.
  AnsiString GetUser(const AnsiString& id);
  // Every user as first name, surname, class letter and id.
  AnsiString GetUsersData();
  // Every user's record, as GetUser gives it; nullopt when the table cannot
  // be read (the one operation that answers no text).
  std::optional<std::vector<AnsiString>> GetUserRecords();
  // The user and all his results, in one transaction.
  AnsiString DeleteUser(int id);
  AnsiString SetPassword(int id, const AnsiString& password);

  // ---- test results (table results) ----
  AnsiString AddTestResult(int chapter, int section, int testNumber, int score, const AnsiString& userId,
                           const AnsiString& extra);
  AnsiString GetUserResults(const AnsiString& userId);
};

// The running average after one more attempt: (average * attempts + score)
// / (attempts + 1) in checked 32-bit arithmetic, rounded to the nearest
// integer with a quotient exactly halfway going to the even neighbour.
// Raises EIntOverflow when a step leaves the 32-bit range or the divisor is 0.
int NextAverage(int average, int attempts, int score);
