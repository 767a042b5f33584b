// The store file's header block, the creation of a new store file and the
// cache of keys derived from the password.

#include "platform/database/StoreFile.h"

// The key derivation runs on SHA-1's own context (copied, never allocated),
// which OpenSSL 3 keeps as a deprecated interface.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace db::detail {
namespace {

constexpr std::size_t kNameOffset = 4;
constexpr std::size_t kNameSize = 28;
constexpr std::size_t kVersionOffset = 32;
constexpr std::size_t kSizeOffset = 36;
// sizeof counts the closing zero byte: 27 characters and that byte fill the 28-byte field exactly,
// so a longer name stops the build.
static_assert(sizeof(kFormatName) <= kNameSize, "the format name must fit its field");

// Lowest byte first, whatever the machine's own order: 4096 (0x1000) is stored as 00 10 00 00.
void PutU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t GetU32(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
unsigned char UpperLatin(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// SQLCipher 3's key derivation: PBKDF2-HMAC-SHA1, 64000 iterations, a
// 256-bit key.
constexpr int kKdfIterations = 64000;
constexpr std::size_t kKeySize = 32;

// One derived key, found again by password and salt together, since the same password gives
// another key for each salt.
struct CachedKey {
  std::string password;
  Salt salt;
  std::string keyText;
};

// Guards gKeys, for lookups as well as changes.
std::mutex gKeysMutex;
std::vector<CachedKey> gKeys;

// Overwrites the characters before clear(), which only sets the length to zero and would leave
// them in memory.
void Wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

std::string Hex(const unsigned char* p, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 0x0F];
  }
  return out;
}

} // namespace

// The block starts zeroed, so the name's padding and everything after the size field need no
// writing of their own.
Header MakeHeader() {
  Header h{};
  std::memcpy(h.data(), kSignature, 4);
  std::memcpy(h.data() + kNameOffset, kFormatName, sizeof(kFormatName) - 1);
  PutU32(h.data() + kVersionOffset, kFormatVersion);
  PutU32(h.data() + kSizeOffset, static_cast<std::uint32_t>(kHeaderSize));
  return h;
}

// The size test comes first because the later reads rely on a whole header. The name is compared
// over its full field, padding included; the bytes after the size field are not looked at.
bool IsStoreHeader(const unsigned char* block, std::size_t size) {
  if (size < kHeaderSize) return false;
  for (int i = 0; i < 4; ++i)
    if (UpperLatin(block[i]) != static_cast<unsigned char>(kSignature[i])) return false;
  const Header expected = MakeHeader();
  if (std::memcmp(block + kNameOffset, expected.data() + kNameOffset, kNameSize) != 0) return false;
  return GetU32(block + kVersionOffset) == kFormatVersion && GetU32(block + kSizeOffset) == kHeaderSize;
}

Salt RandomSalt() {
  Salt salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw EDatabaseError("no random salt for the new database", 0);
  return salt;
}

// PBKDF2: each 20-byte output block is the XOR of a chain of HMACs that starts from the salt and
// the block's number, counted from 1.
std::string DeriveKey(std::string_view password, std::string_view salt, int iterations, std::size_t size) {
  // HMAC-SHA1 with the inner and outer pad states computed once, so that each
  // iteration costs two compressions of one block.
  unsigned char key[SHA_CBLOCK] = {};
  // HMAC's rule for long keys: a password above 64 bytes is replaced by its 20-byte digest. The
  // rest of the zeroed key block serves as padding.
  if (password.size() > SHA_CBLOCK)
    SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key);
  else
    std::memcpy(key, password.data(), password.size());
  unsigned char pad[SHA_CBLOCK];
  SHA_CTX inner, outer;
  for (std::size_t i = 0; i < SHA_CBLOCK; ++i) pad[i] = key[i] ^ 0x36;
  SHA1_Init(&inner);
  SHA1_Update(&inner, pad, SHA_CBLOCK);
  for (std::size_t i = 0; i < SHA_CBLOCK; ++i) pad[i] = key[i] ^ 0x5c;
  SHA1_Init(&outer);
  SHA1_Update(&outer, pad, SHA_CBLOCK);

  std::string out;
  unsigned char u[SHA_DIGEST_LENGTH], t[SHA_DIGEST_LENGTH];
  SHA_CTX c;
  for (std::uint32_t block = 1; out.size() < size; ++block) {
    const unsigned char index[4] = {static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
                                    static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
    // Copying the prepared context resumes after the pad block, so inner and outer must stay
    // unchanged throughout the loops.
    c = inner;
    SHA1_Update(&c, salt.data(), salt.size());
    SHA1_Update(&c, index, sizeof index);
    SHA1_Final(u, &c);
    c = outer;
    SHA1_Update(&c, u, sizeof u);
    SHA1_Final(u, &c);
    std::memcpy(t, u, sizeof t);
    // Counts from 1 because the first HMAC of the chain is already in t.
    for (int i = 1; i < iterations; ++i) {
      c = inner;
      SHA1_Update(&c, u, sizeof u);
      SHA1_Final(u, &c);
      c = outer;
      SHA1_Update(&c, u, sizeof u);
      SHA1_Final(u, &c);
      for (std::size_t j = 0; j < sizeof t; ++j) t[j] ^= u[j];
    }
    // The last block is cut to fit: a 32-byte key takes 20 bytes from block 1 and 12 from block 2.
    out.append(reinterpret_cast<const char*>(t), std::min(sizeof t, size - out.size()));
  }
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  OPENSSL_cleanse(&c, sizeof c);
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(t, sizeof t);
  return out;
}

// Gives the key in SQLCipher's raw form, x'...' around 64 hex digits of key and 32 of salt, so the
// engine skips its own derivation. The lock is held while deriving, so threads that ask for the
// same new key derive it once, but other callers wait meanwhile. The caller gets a copy and has to
// wipe it itself.
std::string RawKeyText(const std::string& password, const Salt& salt) {
  std::lock_guard<std::mutex> lock(gKeysMutex);
  for (const CachedKey& k : gKeys)
    if (k.salt == salt && k.password == password) return k.keyText;
  std::string key = DeriveKey(password, std::string_view(reinterpret_cast<const char*>(salt.data()), salt.size()),
                              kKdfIterations, kKeySize);
  CachedKey entry{password, salt,
                  "x'" + Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size()) +
                      Hex(salt.data(), salt.size()) + "'"};
  Wipe(key);
  gKeys.push_back(std::move(entry));
  return gKeys.back().keyText;
}

} // namespace db::detail

namespace db {

// O_EXCL makes the call fail when the path exists, even as a dangling link, so an existing store
// is never overwritten.
void CreateStoreFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    throw EDatabaseError("cannot create the store file " + path + ": " + std::strerror(err), 0);
  }
  const detail::Header h = detail::MakeHeader();
  // A short write counts as failure too, and fsync runs only after a complete one.
  const bool ok = ::write(fd, h.data(), h.size()) == static_cast<ssize_t>(h.size()) && ::fsync(fd) == 0;
  // Kept now because close and unlink may change errno before the message is built.
  const int err = errno;
  ::close(fd);
  // A partial file is removed, since O_EXCL would otherwise refuse the next attempt at this path.
  if (!ok) {
    ::unlink(path.c_str());
    throw EDatabaseError("cannot write the store file " + path + ": " + std::strerror(err), 0);
  }
}

// Wipes passwords and key texts before the entries are freed, under the same lock as RawKeyText;
// the next request derives its key anew.
void ClearKeyCache() {
  std::lock_guard<std::mutex> lock(detail::gKeysMutex);
  for (detail::CachedKey& k : detail::gKeys) {
    detail::Wipe(k.password);
    detail::Wipe(k.keyText);
  }
  detail::gKeys.clear();
}

} // namespace db
