#include "platform/database/Database.h"

#include "platform/database/StoreFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sqlite3.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace db {
namespace {

[[noreturn]] void Raise(sqlite3* db, int rc, const std::string& what) {
  const int code = db ? sqlite3_extended_errcode(db) : rc;
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw EDatabaseError(what + ": " + (msg ? msg : "engine error"), code ? code : rc);
}

} // namespace

// ---- Statement ------------------------------------------------------------

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK || !stmt_) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    Raise(db, rc, "statement");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

void Statement::Check(int rc, const char* what) const {
  if (rc != SQLITE_OK) Raise(db_, rc, what);
}

int Statement::ParamIndex(std::string_view name) const {
  const int i = sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
  if (i == 0) throw EDatabaseError("statement has no parameter " + std::string(name), SQLITE_RANGE);
  return i;
}

void Statement::Bind(int index, std::int64_t value) { Check(sqlite3_bind_int64(stmt_, index, value), "parameter"); }

void Statement::Bind(int index, std::string_view utf8) {
  Check(sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "parameter");
}

void Statement::BindNull(int index) { Check(sqlite3_bind_null(stmt_, index), "parameter"); }

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Raise(db_, rc, "statement");
}

void Statement::Reset() { sqlite3_reset(stmt_); }

void Statement::ClearBindings() { sqlite3_clear_bindings(stmt_); }

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n ? n : "";
}

std::string Statement::ColumnDeclType(int i) const {
  const char* t = sqlite3_column_decltype(stmt_, i);
  return t ? t : "";
}

ColumnKind Statement::Kind(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return ColumnKind::Integer;
    case SQLITE_FLOAT: return ColumnKind::Real;
    case SQLITE_TEXT: return ColumnKind::Text;
    case SQLITE_BLOB: return ColumnKind::Blob;
    default: return ColumnKind::Null;
  }
}

std::int64_t Statement::Int64(int i) const { return sqlite3_column_int64(stmt_, i); }

double Statement::Real(int i) const { return sqlite3_column_double(stmt_, i); }

std::string Statement::Text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  if (!p) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

// ---- Connection -----------------------------------------------------------

namespace {

// The salt at the start of the database part of the open main file (read
// through the store VFS); none while the database holds no page yet.
std::optional<detail::Salt> SaltOf(sqlite3* db, sqlite3_int64* databaseSize) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return std::nullopt;
  if (file->pMethods->xFileSize(file, databaseSize) != SQLITE_OK) return std::nullopt;
  detail::Salt salt{};
  if (file->pMethods->xRead(file, salt.data(), static_cast<int>(salt.size()), 0) != SQLITE_OK) return std::nullopt;
  return salt;
}

// The whole-file lock of a connection, taken at once or while the retries
// last: its descriptor; -1 when the file cannot be opened (the engine then
// reports why); -2 when it stays held by another connection. The file is
// looked at every few milliseconds for as long as the retries would take
// (kLockRetryCount times kLockRetryDelayMs), so that a holder that lets go
// only for a moment between two of its own openings is not missed.
int TakeWholeFile(const std::string& path) {
  constexpr auto kPoll = std::chrono::milliseconds(5);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockRetryCount * kLockRetryDelayMs);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  const int code = errno;
  ::close(fd);
  errno = code;
  return -2;
}

int RetryTakenLock(void*, int retriesSoFar) {
  if (retriesSoFar >= kLockRetryCount) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryDelayMs));
  return 1;
}

} // namespace

Connection::Connection(const std::string& path, const std::string& password, KeyMode mode) {
  detail::RegisterStoreVfs();
  // The engine's locks are taken in steps (shared, then exclusive): two
  // connections that both hold the first step and wait for the second would
  // retry in step and both fail. The whole file is taken first instead, by
  // one of them only. The descriptor is closed only after the engine has
  // closed the file (closing another descriptor of a file drops the
  // process's record locks on it).
  guard_ = TakeWholeFile(path);
  if (guard_ == -2) {
    guard_ = -1;
    throw EDatabaseError("cannot open the database file " + path + ": database is locked", SQLITE_BUSY);
  }
  // No SQLITE_OPEN_CREATE: a missing file is an error, never a new database.
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE, kVfsName);
  if (rc != SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    ReleaseGuard();
    throw EDatabaseError("cannot open the database file " + path + ": " + msg, code);
  }
  try {
    sqlite3_extended_result_codes(db_, 1);
    // A file that another connection holds is tried again, kLockRetryCount
    // times kLockRetryDelayMs apart, before the opening fails.
    sqlite3_busy_handler(db_, RetryTakenLock, nullptr);
    // The salt never changes once the database holds its first page; a new
    // database gets a random one, which its first write stores.
    std::optional<detail::Salt> salt;
    if (mode != KeyMode::Passphrase) {
      sqlite3_int64 size = -1;
      salt = SaltOf(db_, &size);
      if (mode == KeyMode::NewDatabase) {
        if (size != 0) throw EDatabaseError("the database exists already", SQLITE_ERROR);
        salt = detail::RandomSalt();
      }
    }
    if (salt) {
      std::string key = detail::RawKeyText(password, *salt);
      rc = sqlite3_key(db_, key.data(), static_cast<int>(key.size()));
      OPENSSL_cleanse(key.data(), key.size());
    } else {
      rc = sqlite3_key(db_, password.data(), static_cast<int>(password.size()));
      // Pins the derivation that the cached keys repeat.
      if (rc == SQLITE_OK) Exec("PRAGMA kdf_iter = 64000;");
    }
    if (rc != SQLITE_OK) Raise(db_, rc, "cannot key the database");
    Exec("PRAGMA locking_mode = EXCLUSIVE;"
         "PRAGMA synchronous = FULL;"
         "PRAGMA temp_store = MEMORY;"
         "PRAGMA mmap_size = 0;");
    // Taking a write lock now makes the connection the file's only user
    // until it closes, and reading the schema tests the key.
    Exec("BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master; COMMIT;");
  } catch (const EDatabaseError& e) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    ReleaseGuard();
    throw EDatabaseError("cannot open the database file " + path + ": " + e.what(), e.ErrorCode);
  }
}

Connection::~Connection() {
  Rollback();
  sqlite3_close_v2(db_);
  ReleaseGuard();
}

void Connection::ReleaseGuard() noexcept {
  if (guard_ >= 0) ::close(guard_);  // the lock goes with the descriptor
  guard_ = -1;
}

void Connection::Exec(const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw EDatabaseError(msg, sqlite3_extended_errcode(db_));
  }
}

Statement Connection::Prepare(std::string_view sql) { return Statement(db_, sql); }

void Connection::Begin() {
  if (InTransaction()) throw EDatabaseError("a transaction is already open", SQLITE_ERROR);
  Exec("BEGIN IMMEDIATE;");
}

void Connection::Commit() {
  if (!InTransaction()) throw EDatabaseError("no transaction is open", SQLITE_ERROR);
  Exec("COMMIT;");
}

void Connection::Rollback() noexcept {
  if (db_ && InTransaction()) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

bool Connection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::string Connection::IntegrityCheck(bool quick) {
  Statement s = Prepare(quick ? "PRAGMA quick_check(1);" : "PRAGMA integrity_check(1);");
  return s.Step() ? s.Text(0) : std::string("no answer");
}

// ---- Transaction ----------------------------------------------------------

Transaction::Transaction(Connection& c) : c_(c) { c_.Begin(); }

Transaction::~Transaction() {
  if (!done_) c_.Rollback();
}

void Transaction::Commit() {
  c_.Commit();
  done_ = true;
}

} // namespace db
