// Our small layer over SQLCipher: the store file format (a plaintext header
// in front of the encrypted database), opening and keying a connection that
// holds the file exclusively, statements with parameters, and transactions
// that are flushed to disk before their commit returns.
//
// Texts here are UTF-8, as the database holds them; the callers convert.
#pragma once

#include "platform/Errors.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// An error of the database engine (or of the store file), with the engine's
// extended result code (0 when the engine was not involved). The message
// never holds a key or a password.
class EDatabaseError : public Exception {
public:
  EDatabaseError(const std::string& message, int code) : Exception(message), ErrorCode(code) {}
  int ErrorCode;
};

// ---- The store file -------------------------------------------------------
//
// A store file is a header block of kHeaderSize bytes followed by an
// SQLCipher 3 database (its default cipher settings: AES-256-CBC, 1024-byte
// pages with a per-page HMAC-SHA1, the key derived from the password with
// PBKDF2-HMAC-SHA1). Header layout:
//
//   offset  size  content
//        0     4  signature "ACS2" (read blind to the case of its letters)
//        4    28  format name kFormatName, padded with zero bytes
//       32     4  format version, unsigned little-endian
//       36     4  header size, unsigned little-endian (kHeaderSize)
//       40     -  zero bytes up to kHeaderSize
//
// The database part begins with its 16-byte key-derivation salt.

inline constexpr std::size_t kHeaderSize = 4096;
inline constexpr char kSignature[] = "ACS2";
inline constexpr char kFormatName[] = "VELMIRA STORE / SQLCIPHER 3";
inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr std::size_t kSaltSize = 16;

// The name of the SQLite VFS that places the database behind the header.
inline constexpr char kVfsName[] = "velmira-store";

// Writes a new store file that holds only its header (an empty database).
// Refuses (raises) when anything exists at path; the file is flushed to disk.
void CreateStoreFile(const std::string& path);

// ---- Statements -----------------------------------------------------------

enum class ColumnKind { Null, Integer, Real, Text, Blob };

class Statement {
public:
  Statement(sqlite3* db, std::string_view sql);  // raises on a faulty statement
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters, by their 1-based position or their name (":name").
  int ParamIndex(std::string_view name) const;  // raises when there is none
  void Bind(int index, std::int64_t value);
  void Bind(int index, std::string_view utf8);
  void BindNull(int index);

  // One step: true while it delivers a row. Raises on an engine error.
  bool Step();
  // Back to the start (the parameters keep their values).
  void Reset();
  void ClearBindings();

  int ColumnCount() const;
  std::string ColumnName(int i) const;
  // The declared type of the column as the schema writes it ("" for an
  // expression).
  std::string ColumnDeclType(int i) const;
  ColumnKind Kind(int i) const;
  std::int64_t Int64(int i) const;
  double Real(int i) const;
  std::string Text(int i) const;

private:
  void Check(int rc, const char* what) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// ---- Connections ----------------------------------------------------------

enum class KeyMode {
  // The key derived from the password and the file's salt, computed once per
  // process and kept in memory (the normal way).
  Cached,
  // The password handed to SQLCipher, which derives the key itself.
  Passphrase,
  // A new store file that holds only its header: keyed with the key of a
  // fresh random salt (cached like any other), which the first write stores
  // at the start of the database.
  NewDatabase,
};

// A lock on the file that another connection holds is tried again this many
// times, this far apart, before the operation fails.
inline constexpr int kLockRetryCount = 10;
inline constexpr int kLockRetryDelayMs = 500;

// One open connection to a store file. From its construction to its
// destruction it holds the file exclusively: another connection, in this
// process or another, waits for it through the lock retries above and fails
// to open when the file is still held after them. The file is taken whole
// (an advisory lock on it) before the engine's own locks are used, so that
// two connections that wait for each other never both give up.
class Connection {
public:
  // Opens an existing store file with the password. Raises EDatabaseError
  // when the file is missing, is not a store file, is damaged, was made with
  // another password or is still held by another connection after the lock
  // retries.
  Connection(const std::string& path, const std::string& password, KeyMode mode = KeyMode::Cached);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs statements that deliver no rows (constant texts only).
  void Exec(const char* sql);
  Statement Prepare(std::string_view sql);

  // Transactions: one at a time (Begin raises while one is open); Commit
  // returns after the changes are on disk; Rollback does nothing when no
  // transaction is open.
  void Begin();
  void Commit();
  void Rollback() noexcept;
  bool InTransaction() const;

  // "ok" when the engine's integrity check finds nothing; else its first
  // finding. quick: the cheaper check without index consistency.
  std::string IntegrityCheck(bool quick = false);

  sqlite3* Handle() const { return db_; }

private:
  void ReleaseGuard() noexcept;
  sqlite3* db_ = nullptr;
  int guard_ = -1;  // the whole-file lock (flock) that makes the connection the only one
};

// Starts a transaction on construction; rolls it back on destruction unless
// Commit() succeeded.
class Transaction {
public:
  explicit Transaction(Connection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

private:
  Connection& c_;
  bool done_ = false;
};

// Forgets every key derived so far (and wipes it from memory).
void ClearKeyCache();

} // namespace db
