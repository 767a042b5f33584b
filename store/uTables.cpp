/*
 * Gives the store two ways to its data over one connection: TQuery prepares a statement, binds its
 * parameters and copies the rows of a selection into memory, while TTable builds its own SQL to
 * read the last row and to insert one. Both turn rows into TField values through the same helpers,
 * which keep column names in upper case for comparison. TTable needs Open first, then Last for
 * reading, or Append, the Set calls and Post for writing. Last and Append raise on a closed
 * cursor, the Set calls and Post when no Append came before.
 */
#include "store/uTables.h"

#include "content/uMisc.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Settings.h"

#include <climits>

namespace {

// Lives as long as the program, so FieldByName can answer a reference to it when there is no last
// row.
const TField kNullField;

// The current row of a stepped statement.
std::vector<TField> ReadRow(const db::Statement& s) {
  std::vector<TField> row;
  const int n = s.ColumnCount();
  row.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const db::ColumnKind kind = s.Kind(i);
    // A boolean arrives as an integer, so the declared type is what makes AsString give "True"
    // instead of "1".
    const bool boolean = text::UpperLatin(s.ColumnDeclType(i)) == "BOOLEAN";
    if (kind == db::ColumnKind::Null)
      row.emplace_back();
    else if (kind == db::ColumnKind::Integer)
      row.emplace_back(kind, s.Int64(i), std::string(), boolean);
    else
      row.emplace_back(kind, 0, s.Text(i), boolean);
  }
  return row;
}

std::vector<std::string> ColumnNames(const db::Statement& s) {
  std::vector<std::string> names;
  for (int i = 0; i < s.ColumnCount(); ++i) names.push_back(text::UpperLatin(s.ColumnName(i)));
  return names;
}

// Column names are compared blind to the case of their letters, as the
// engine does.
const TField& Find(const std::vector<std::string>& names, const std::vector<TField>& row, std::string_view name) {
  const std::string wanted = text::UpperLatin(name);
  for (std::size_t i = 0; i < names.size() && i < row.size(); ++i)
    if (names[i] == wanted) return row[i];
  throw db::EDatabaseError("no column " + std::string(name), 0);
}

std::string Quoted(std::string_view identifier) {
  // Doubles inner quotes so that a name stays one identifier: a"b becomes "a""b".
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

[[noreturn]] void NoStatement() { throw db::EDatabaseError("the query holds no statement", 0); }

} // namespace

// Joins without adding a separator, so the folder must end with its own "\".
AnsiString DatabaseFileName(const AnsiString& programFolder) {
  return programFolder + "database" + "\\" + "qov_db.adb";
}

// ---- TField ---------------------------------------------------------------

TField::TField(db::ColumnKind kind, std::int64_t integer, std::string utf8, bool boolean)
    : kind_(kind), integer_(integer), utf8_(std::move(utf8)), boolean_(boolean) {}

AnsiString TField::AsString() const {
  switch (kind_) {
    case db::ColumnKind::Null: return {};
    case db::ColumnKind::Integer:
      if (boolean_) return integer_ != 0 ? "True" : "False";
      return std::to_string(integer_);
    default: return text::Utf8ToAnsi(utf8_);
  }
}

int TField::AsInteger() const {
  switch (kind_) {
    case db::ColumnKind::Null: return 0;
    case db::ColumnKind::Integer:
      // Checked before the cast, which would otherwise change the value: 2147483648 raises instead
      // of turning negative.
      if (integer_ < INT_MIN || integer_ > INT_MAX) throw EIntOverflow("value outside the 32-bit range");
      return static_cast<int>(integer_);
    default: return StrToInt(AsString());
  }
}

// ---- TQuery ---------------------------------------------------------------

void TQuery::SetSQL(std::string_view sql) {
  Close();
  // The old statement goes before the new one is prepared; if preparing raises, none is left, and
  // Open or ExecSQL raises in turn.
  stmt_.reset();
  stmt_.emplace(c_.Prepare(sql));
}

void TQuery::ParamInteger(std::string_view name, int value) {
  if (!stmt_) NoStatement();
  stmt_->Bind(stmt_->ParamIndex(name), static_cast<std::int64_t>(value));
}

void TQuery::ParamString(std::string_view name, const AnsiString& value) {
  if (!stmt_) NoStatement();
  stmt_->Bind(stmt_->ParamIndex(name), text::AnsiToUtf8(value));
}

void TQuery::Open() {
  if (!stmt_) NoStatement();
  Close();
  try {
    // Taken before the first step, so a selection without rows still has its column names and
    // FieldCount.
    names_ = ColumnNames(*stmt_);
    while (stmt_->Step()) rows_.push_back(ReadRow(*stmt_));
  } catch (...) {
    // A failed statement must not stay half-run (it would hold the
    // transaction that a rollback is about to end).
    stmt_->Reset();
    Close();
    throw;
  }
  // The rows are copies by now, so the statement can be reset at once, and First, Next and Eof
  // work on memory alone.
  stmt_->Reset();
  pos_ = 0;
  active_ = true;
}

void TQuery::ExecSQL() {
  if (!stmt_) NoStatement();
  Close();
  try {
    while (stmt_->Step()) {
    }
  } catch (...) {
    stmt_->Reset();
    throw;
  }
  stmt_->Reset();
}

void TQuery::Close() {
  rows_.clear();
  names_.clear();
  pos_ = 0;
  active_ = false;
}

const TField& TQuery::FieldByName(std::string_view name) const {
  // Also catches a closed query: Close leaves no rows and position 0, which counts as the end.
  if (Eof()) throw db::EDatabaseError("no current row", 0);
  return Find(names_, rows_[pos_], name);
}

const TField& TQuery::Fields(int index) const {
  if (Eof()) throw db::EDatabaseError("no current row", 0);
  if (index < 0 || index >= FieldCount()) throw ERangeError("field index out of range");
  return rows_[pos_][static_cast<std::size_t>(index)];
}

// ---- TTable ---------------------------------------------------------------

void TTable::SetTableName(const AnsiString& name) {
  if (active_) throw db::EDatabaseError("cannot change the table of an open cursor", 0);
  name_ = name;
}

std::string TTable::QuotedName() const { return Quoted(text::AnsiToUtf8(name_)); }

void TTable::RequireActive() const {
  if (!active_) throw db::EDatabaseError("the table cursor is closed", 0);
}

void TTable::Open() {
  if (active_) return;
  // Preparing fails for a table that does not exist; the first step reads
  // the table's first page.
  db::Statement s = c_.Prepare("SELECT * FROM " + QuotedName() + " LIMIT 1;");
  s.Step();
  active_ = true;
}

void TTable::Close() {
  active_ = false;
  appending_ = false;
  last_.clear();
  pending_.clear();
}

void TTable::Last() {
  RequireActive();
  // Gives up a row begun with Append; Post then raises until Append is called again.
  appending_ = false;
  last_.clear();
  db::Statement s = c_.Prepare("SELECT * FROM " + QuotedName() + " ORDER BY rowid DESC LIMIT 1;");
  // An empty table leaves last_ empty, so FieldByName answers null even for an unknown column, and
  // AsInteger on it gives 0.
  if (!s.Step()) return;
  const std::vector<std::string> names = ColumnNames(s);
  std::vector<TField> row = ReadRow(s);
  for (std::size_t i = 0; i < names.size(); ++i) last_.emplace_back(names[i], std::move(row[i]));
}

const TField& TTable::FieldByName(std::string_view name) const {
  RequireActive();
  if (last_.empty()) return kNullField;
  const std::string wanted = text::UpperLatin(name);
  for (const auto& [column, value] : last_)
    if (column == wanted) return value;
  throw db::EDatabaseError("no column " + std::string(name), 0);
}

void TTable::Append() {
  RequireActive();
  appending_ = true;
  pending_.clear();
}

void TTable::SetInteger(std::string_view column, std::int64_t value) {
  if (!appending_) throw db::EDatabaseError("no row is being added", 0);
  pending_.emplace_back(std::string(column), value);
}

void TTable::SetString(std::string_view column, const AnsiString& value) {
  if (!appending_) throw db::EDatabaseError("no row is being added", 0);
  pending_.emplace_back(std::string(column), text::AnsiToUtf8(value));
}

void TTable::SetBoolean(std::string_view column, bool value) { SetInteger(column, value ? 1 : 0); }

void TTable::Post() {
  if (!appending_) throw db::EDatabaseError("no row is being added", 0);
  std::string columns, values;
  for (const auto& [column, value] : pending_) {
    // Both lists grow in step: U_id and U_name give "U_id", "U_name" and ?, ?.
    if (!columns.empty()) {
      columns += ", ";
      values += ", ";
    }
    columns += Quoted(column);
    values += "?";
  }
  db::Statement s = c_.Prepare(pending_.empty() ? "INSERT INTO " + QuotedName() + " DEFAULT VALUES;"
                                                : "INSERT INTO " + QuotedName() + " (" + columns + ") VALUES (" + values + ");");
  // Parameters count from 1 and follow pending_, the order in which the column list was built.
  int index = 1;
  for (const auto& [column, value] : pending_) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
      s.Bind(index++, *i);
    else
      s.Bind(index++, std::get<std::string>(value));
  }
  s.Step();
  // Reached when the insert succeeded; after a failure the row stays pending, so Post can be
  // called again or Append can start afresh.
  appending_ = false;
  pending_.clear();
}

// ---- TDM ------------------------------------------------------------------

TDM::TDM()
    : Database(fs1251::ToPosix(DatabaseFileName(AppDir)), settings::Current().databasePassword) {}

TDM::~TDM() {
  // Close drops the rows of Query but not its prepared statement. That goes with the members,
  // which are destroyed in reverse order: Table and Query before the Database they refer to.
  Table.Close();
  Query.Close();
}
