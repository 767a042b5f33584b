// The data module of the store: one connection to the database file
// AppDir + "database\qov_db.adb", the statement object with which every
// selection, update and delete runs, and the table cursor that inserts rows.
#pragma once

#include "platform/Text.h"
#include "platform/database/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The database file of a program folder: folder + "database\qov_db.adb".
AnsiString DatabaseFileName(const AnsiString& programFolder);

// One value of a row as the store reads it.
class TField {
public:
  TField() = default;
  TField(db::ColumnKind kind, std::int64_t integer, std::string utf8, bool boolean);

  bool IsNull() const { return kind_ == db::ColumnKind::Null; }
  // The value as text: an integer as its decimal text, a boolean column as
  // "True" or "False", a text unchanged (converted to code page 1251), null
  // as the empty text.
  AnsiString AsString() const;
  // The value as a 32-bit integer; null reads as 0. Raises EConvertError for
  // a text that is no integer and EIntOverflow outside the 32-bit range.
  int AsInteger() const;

private:
  db::ColumnKind kind_ = db::ColumnKind::Null;
  std::int64_t integer_ = 0;
  std::string utf8_;
  bool boolean_ = false;  // the column is declared BOOLEAN
};

// The statement object. SetSQL replaces the statement (and any result of
// the one before); the values of the caller are bound to its parameters
// (":name"); a selection keeps its rows until Close or the next statement.
class TQuery {
public:
  explicit TQuery(db::Connection& c) : c_(c) {}

  void SetSQL(std::string_view sql);
  void ParamInteger(std::string_view name, int value);
  void ParamString(std::string_view name, const AnsiString& value);

  void Open();     // runs the selection
  void ExecSQL();  // runs an update or delete
  void Close();
  bool Active() const { return active_; }

  int RecordCount() const { return static_cast<int>(rows_.size()); }
  void First() { pos_ = 0; }
  void Next() { if (pos_ < rows_.size()) ++pos_; }
  bool Eof() const { return pos_ >= rows_.size(); }
  // A column of the current row.
  const TField& FieldByName(std::string_view name) const;
  const TField& Fields(int index) const;
  int FieldCount() const { return static_cast<int>(names_.size()); }

private:
  db::Connection& c_;
  std::optional<db::Statement> stmt_;
  std::vector<std::string> names_;
  std::vector<std::vector<TField>> rows_;
  std::size_t pos_ = 0;
  bool active_ = false;
};

// The table cursor for inserting: choose a table by name while it is
// closed, open it, look at its last row (in the table's order, its rowid
// order), add one row and post it.
class TTable {
public:
  explicit TTable(db::Connection& c) : c_(c) {}

  const AnsiString& TableName() const { return name_; }
  void SetTableName(const AnsiString& name);  // raises while the cursor is open

  void Open();   // raises when the table does not exist or cannot be read
  void Close();
  bool Active() const { return active_; }

  // Moves to the last row; on an empty table FieldByName gives null values.
  void Last();
  const TField& FieldByName(std::string_view name) const;

  // A new row: set its columns, then Post writes it.
  void Append();
  void SetInteger(std::string_view column, std::int64_t value);
  void SetString(std::string_view column, const AnsiString& value);
  void SetBoolean(std::string_view column, bool value);
  void Post();

private:
  std::string QuotedName() const;
  void RequireActive() const;
  db::Connection& c_;
  AnsiString name_;
  bool active_ = false;
  std::vector<std::pair<std::string, TField>> last_;
  bool appending_ = false;
  std::vector<std::pair<std::string, std::variant<std::int64_t, std::string>>> pending_;
};

// The data module. Creating it connects to the database file of AppDir
// with the password setting; it raises when connecting fails. Destroying it
// closes the cursor, the statement and the connection, releasing the file.
class TDM {
public:
  TDM();
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  db::Connection Database;
  TQuery Query{Database};
  TTable Table{Database};
};
