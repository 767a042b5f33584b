// The movie-facing facade of the store. Each operation splits the movie's
// argument text into fields at ";", answers "false" for a wrong number of
// fields, encodes passwords with EncodeText, converts the number fields
// (a field that is no integer raises EConvertError before any database
// work) and returns the SQL layer's answer unchanged.
#pragma once

#include "platform/Text.h"
#include "store/uDBInterface.h"
#include "store/uDBParser.h"

#include <memory>

class TDBTransaction {
public:
  // Opens the connection; raises when the database cannot be opened.
  TDBTransaction();
  ~TDBTransaction();
  TDBTransaction(const TDBTransaction&) = delete;
  TDBTransaction& operator=(const TDBTransaction&) = delete;

  // first name;patronymic;surname;birth date;login;password;class letter;
  // sex;(not stored);class number;privileges
  AnsiString AddUser(const AnsiString& args);
  // chapter;section;test number;score;user id;free text
  AnsiString AddTestResult(const AnsiString& args);
  // user id
  AnsiString GetUserResults(const AnsiString& args);
  // surname;first name;class letter;password (the log-in), or a user id
  AnsiString ValidateUser(const AnsiString& args);
  AnsiString GetUsersData();
  // Every user's record (no argument to parse); nullopt on a failure.
  std::optional<std::vector<AnsiString>> GetUserRecords() { return DBInt->GetUserRecords(); }
  // user id
  AnsiString DeleteUser(const AnsiString& args);
  // user id;new password
  AnsiString SetPassword(const AnsiString& args);

  std::unique_ptr<TDBParser> Parser;
  std::unique_ptr<TDBInt> DBInt;
};
