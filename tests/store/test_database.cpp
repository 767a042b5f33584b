// The SQLCipher layer: the store file format, keys, opening failures, the
// exclusive hold on the file and transactions.

#include "StoreTestSupport.h"

#include "platform/Settings.h"
#include "platform/database/Database.h"
#include "platform/database/StoreFile.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

using namespace store_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Asks the settings at each call, so a password changed with SetCurrent is the one the next
// connection uses.
const std::string& Password() { return settings::Current().databasePassword; }

// A store file holding one table with one row; each test gets a copy of
// one made once, so that the key is derived once.
class StoreFileTest : public ::testing::Test {
public:
  // The connection closes when the lambda returns, so the file is complete and no longer held when
  // the first copy is made. The static folder keeps it in place until the process ends.
  static const std::string& Template() {
    static testing_support::TempDir dir;
    static const std::string path = [] {
      testing_support::UseTestSettings();
      const std::string p = dir.file("store.adb");
      db::CreateStoreFile(p);
      db::Connection c(p, Password(), db::KeyMode::NewDatabase);
      c.Exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('Вельмира');");
      return p;
    }();
    return path;
  }
  // Sets the test settings for each test, because an earlier one may have left another password in
  // force; Template() does so only on its first call.
  void SetUp() override {
    testing_support::UseTestSettings();
    path = dir.file("store.adb");
    std::filesystem::copy_file(Template(), path);
  }
  // Opens a connection of its own, so no other may be open on the file. Without a row the answer
  // is empty text.
  std::string ReadT(db::KeyMode mode) {
    db::Connection c(path, Password(), mode);
    db::Statement s = c.Prepare("SELECT v FROM t;");
    return s.Step() ? s.Text(0) : "";
  }
  void Patch(std::size_t offset, const std::string& bytes) {
    std::string all = ReadFile(path);
    all.replace(offset, bytes.size(), bytes);
    WriteFile(path, all);
  }
  testing_support::TempDir dir;
  std::string path;
};

TEST_F(StoreFileTest, HeaderNamesSignatureFormatAndVersionAndTheDatabaseFollowsIt) {
  const std::string all = ReadFile(path);
  // An assertion that stops the test, since substr throws when its start lies past the end of a
  // short file.
  ASSERT_GT(all.size(), db::kHeaderSize + 1024);
  EXPECT_EQ(all.substr(0, 4), "ACS2");
  EXPECT_EQ(all.substr(4, std::strlen(db::kFormatName)), db::kFormatName);
  // The length 8 is needed: the literal contains zero bytes, and without it the string would end
  // after the first byte.
  EXPECT_EQ(all.substr(32, 8), std::string("\x01\x00\x00\x00\x00\x10\x00\x00", 8));
  EXPECT_EQ(all.substr(40, db::kHeaderSize - 40), std::string(db::kHeaderSize - 40, '\0'));
  // The database part is enciphered: neither SQLite's own header nor the
  // stored text is readable.
  EXPECT_EQ(all.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(all.find("CREATE TABLE"), std::string::npos);
  EXPECT_EQ(all.find("Вельмира"), std::string::npos);
}

// The template's header serves as the expected value, so this also shows that adding a database
// leaves the header bytes as CreateStoreFile wrote them. The refused call is followed by a
// comparison of the whole file, because a throw alone would not show that the contents survived.
TEST_F(StoreFileTest, CreatingWritesTheHeaderOnlyAndRefusesAnExistingFile) {
  const std::string fresh = dir.file("fresh.adb");
  db::CreateStoreFile(fresh);
  EXPECT_EQ(ReadFile(fresh), ReadFile(path).substr(0, db::kHeaderSize));
  const std::string before = ReadFile(path);
  EXPECT_THROW(db::CreateStoreFile(path), db::EDatabaseError);
  EXPECT_EQ(ReadFile(path), before);
}

// The key derived once and cached opens a file that the engine keyed from
// the passphrase, and both ways read the same data.
TEST_F(StoreFileTest, CachedKeyReadsADatabaseMadeWithThePassphrase) {
  // The template was keyed in NewDatabase mode, so the file is made again here in Passphrase mode.
  std::filesystem::remove(path);
  db::CreateStoreFile(path);
  {
    db::Connection c(path, Password(), db::KeyMode::Passphrase);
    c.Exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('по паролю');");
  }
  // Forces the first Cached read to derive the key from the salt in the file instead of finding it
  // ready.
  db::ClearKeyCache();
  EXPECT_EQ(ReadT(db::KeyMode::Cached), "по паролю");
  EXPECT_EQ(ReadT(db::KeyMode::Cached), "по паролю");  // from the cache
  EXPECT_EQ(ReadT(db::KeyMode::Passphrase), "по паролю");
}

// A new database keyed with the cached key of a random salt stores that
// salt, so the engine's own derivation from the passphrase reads it.
TEST_F(StoreFileTest, NewDatabaseWithACachedKeyOpensWithThePassphrase) {
  const std::string fresh = dir.file("fresh.adb");
  db::CreateStoreFile(fresh);
  {
    // The inner block closes this connection before the next one opens; the exclusive hold would
    // otherwise make the second opening fail.
    db::Connection c(fresh, Password(), db::KeyMode::NewDatabase);
    c.Exec("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (42);");
  }
  db::Connection c(fresh, Password(), db::KeyMode::Passphrase);
  db::Statement s = c.Prepare("SELECT v FROM n;");
  ASSERT_TRUE(s.Step());
  EXPECT_EQ(s.Int64(0), 42);
  // An existing database is never keyed anew.
  EXPECT_THROW(db::Connection(path, Password(), db::KeyMode::NewDatabase), db::EDatabaseError);
}

TEST_F(StoreFileTest, SignatureIsReadBlindToCase) {
  Patch(0, "acS2");
  EXPECT_EQ(ReadT(db::KeyMode::Cached), "Вельмира");
}

// The key derivation: the vectors of RFC 6070 and OpenSSL's own PBKDF2 for
// passwords longer than a block.
TEST(KeyDerivation, IsPbkdf2HmacSha1) {
  struct Case {
    std::string password, salt;
    int iterations;
    std::string hex;
  };
  // The last case gives the lengths 9 and 5 because its password and salt contain a zero byte,
  // where a plain literal would be cut off.
  const std::vector<Case> cases{
      {"password", "salt", 1, "0C8F3569888F28555F1932429C21D7EF468CC74C"},
      {"password", "salt", 2, "EA2AE9D11CA3B1BD03FC1E171440BBAFDAC4A33C"},
      {"password", "salt", 4096, "4B1C0F64B4E1AC208BD70B3CC21A0C3054156920"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3D2EEC4FE41C849B80C8D83662C0E44A8B291A964CF2F07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56FA6AA75548099DCC37D7F03425E0C3"},
  };
  for (const Case& c : cases) {
    // The expected text sets the key length: 40 digits ask for 20 bytes, one SHA-1 output, and 50
    // digits for 25 bytes, which needs a second output cut short.
    const std::string key = db::detail::DeriveKey(c.password, c.salt, c.iterations, c.hex.size() / 2);
    std::string hex;
    // The high half of the byte comes first: 0x0C gives "0", then "C". The comma keeps both
    // appends inside the loop body.
    for (unsigned char b : key) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
    EXPECT_EQ(hex, c.hex) << c.password << " " << c.iterations;
  }
  // HMAC-SHA1 works on 64-byte blocks: a password of 64 bytes is used as it stands, one of 65 is
  // hashed first. The sizes cover both sides of that limit.
  for (const std::string& password : {std::string(64, 'p'), std::string(65, 'q'), std::string(200, 'r')}) {
    unsigned char expected[32];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>("0123456789abcdef"), 16, 100, 32, expected),
              1);
    EXPECT_EQ(db::detail::DeriveKey(password, "0123456789abcdef", 100, 32),
              std::string(reinterpret_cast<const char*>(expected), 32))
        << password.size();
  }
}

// spoil receives the fixture itself so that it can use path and Patch, which therefore have to be
// public.
struct BadFile {
  const char* name;
  std::function<void(StoreFileTest&)> spoil;
};

// StoreFileTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class OpeningFails : public StoreFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(OpeningFails, Raises) {
  // Works on the copy that SetUp made for this test, so the template stays good for the others.
  GetParam().spoil(*this);
  EXPECT_THROW(db::Connection(path, Password()), db::EDatabaseError) << GetParam().name;
}

// The patched cases change one spot and leave the rest of the file good, so the refusal comes from
// that spot: "newer_version" alters the byte at 32 alone, "other_format_name" the first byte of
// the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningFails,
    ::testing::Values(
        BadFile{"missing", [](StoreFileTest& t) { std::filesystem::remove(t.path); }},
        BadFile{"three_bytes", [](StoreFileTest& t) { WriteFile(t.path, std::string("ACS")); }},
        BadFile{"header_only_cut", [](StoreFileTest& t) { WriteFile(t.path, ReadFile(t.path).substr(0, 100)); }},
        BadFile{"other_signature", [](StoreFileTest& t) { t.Patch(0, "ACS3"); }},
        BadFile{"other_format_name", [](StoreFileTest& t) { t.Patch(4, "X"); }},
        BadFile{"newer_version", [](StoreFileTest& t) { t.Patch(32, std::string("\x02", 1)); }},
        BadFile{"plain_text", [](StoreFileTest& t) { WriteFile(t.path, std::string(10000, 'a')); }},
        BadFile{"database_without_header",
                [](StoreFileTest& t) { WriteFile(t.path, ReadFile(t.path).substr(db::kHeaderSize)); }},
        BadFile{"damaged_first_page", [](StoreFileTest& t) { t.Patch(db::kHeaderSize + 100, "garbage!"); }},
        BadFile{"other_password",
                [](StoreFileTest&) {
                  // The test asks for Password() after spoil has run, so the connection gets this
                  // password while the file keeps the key of the old one.
                  auto s = testing_support::TestSettings();
                  s.databasePassword = "another-password";
                  settings::SetCurrent(s);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFileTest, SecondConnectionFailsWhileTheFirstIsOpenAndOpensAfterItCloses) {
  {
    db::Connection first(path, Password());
    // Written as a try block because the error code is examined too, not just the type.
    try {
      db::Connection second(path, Password());
      FAIL() << "a second connection opened";
    } catch (const db::EDatabaseError& e) {
      // SQLite keeps the primary code in the low byte and extended detail above it: 261,
      // SQLITE_BUSY_RECOVERY, also gives 5.
      EXPECT_EQ(e.ErrorCode & 0xFF, 5) << e.what();  // SQLITE_BUSY
    }
  }
  EXPECT_EQ(ReadT(db::KeyMode::Cached), "Вельмира");
}

TEST_F(StoreFileTest, TransactionsCommitRollBackAndDoNotNest) {
  {
    db::Connection c(path, Password());
    {
      db::Transaction t(c);
      c.Exec("INSERT INTO t VALUES ('kept');");
      // The refused Begin must leave the open transaction as it was: the Commit after it still
      // stores 'kept'.
      EXPECT_THROW(c.Begin(), db::EDatabaseError);
      t.Commit();
    }
    EXPECT_FALSE(c.InTransaction());
    {
      // Ends without Commit, so the destructor has to undo the insert; 'dropped' is missing from
      // the rows read below.
      db::Transaction t(c);
      c.Exec("INSERT INTO t VALUES ('dropped');");
    }  // rolled back
    EXPECT_FALSE(c.InTransaction());
    EXPECT_THROW(c.Commit(), db::EDatabaseError);
  }
  // Column and Value open their own connections, which works only now that c is closed, so they
  // show what reached the file.
  EXPECT_EQ(Column(path, "SELECT v FROM t ORDER BY rowid;"), (std::vector<std::string>{"Вельмира", "kept"}));
  EXPECT_EQ(Value(path, "PRAGMA integrity_check;"), "ok");
}

// Both settings belong to a connection and not to the file, so they are asked of the connection
// under test.
TEST_F(StoreFileTest, ConnectionRunsWithFullSyncAndExclusiveLocking) {
  db::Connection c(path, Password());
  db::Statement sync = c.Prepare("PRAGMA synchronous;");
  ASSERT_TRUE(sync.Step());
  EXPECT_EQ(sync.Int64(0), 2);  // FULL
  db::Statement locking = c.Prepare("PRAGMA locking_mode;");
  ASSERT_TRUE(locking.Step());
  EXPECT_EQ(locking.Text(0), "exclusive");
}

TEST_F(StoreFileTest, ParametersCarryValuesThatLookLikeStatements) {
  const std::string hostile = "x'); DROP TABLE t; --";
  {
    db::Connection c(path, Password());
    db::Statement s = c.Prepare("INSERT INTO t VALUES (:v);");
    // The text is bound and never becomes part of the SQL, so its quote cannot end the literal.
    s.Bind(s.ParamIndex(":v"), hostile);
    s.Step();
    EXPECT_THROW(s.ParamIndex(":none"), db::EDatabaseError);
  }
  // The doubled quote stands for a single one in an SQL literal. A count of 1 shows both that the
  // table still exists and that the text was stored unchanged.
  EXPECT_EQ(Value(path, "SELECT count(*) FROM t WHERE v = 'x''); DROP TABLE t; --';"), "1");
}

} // namespace
