// The store file's header block, the creation of a new store file and the
// cache of keys derived from the password.

#include "platform/database/StoreFile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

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
static_assert(sizeof(kFormatName) <= kNameSize, "the format name must fit its field");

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

struct CachedKey {
  std::string password;
  Salt salt;
  std::string keyText;
};

std::mutex gKeysMutex;
std::vector<CachedKey> gKeys;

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

Header MakeHeader() {
  Header h{};
  std::memcpy(h.data(), kSignature, 4);
  std::memcpy(h.data() + kNameOffset, kFormatName, sizeof(kFormatName) - 1);
  PutU32(h.data() + kVersionOffset, kFormatVersion);
  PutU32(h.data() + kSizeOffset, static_cast<std::uint32_t>(kHeaderSize));
  return h;
}

bool IsStoreHeader(const unsigned char* block, std::size_t size) {
  if (size < kHeaderSize) return false;
  for (int i = 0; i < 4; ++i)
    if (UpperLatin(block[i]) != static_cast<unsigned char>(kSignature[i])) return false;
  const Header expected = MakeHeader();
  if (std::memcmp(block + kNameOffset, expected.data() + kNameOffset, kNameSize) != 0) return false;
  return GetU32(block + kVersionOffset) == kFormatVersion && GetU32(block + kSizeOffset) == kHeaderSize;
}

std::optional<Salt> ReadSalt(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Header h{};
  Salt salt{};
  const bool ok = ::pread(fd, h.data(), h.size(), 0) == static_cast<ssize_t>(h.size()) &&
                  IsStoreHeader(h.data(), h.size()) &&
                  ::pread(fd, salt.data(), salt.size(), static_cast<off_t>(kHeaderSize)) ==
                      static_cast<ssize_t>(salt.size());
  ::close(fd);
  if (!ok) return std::nullopt;
  return salt;
}

std::string RawKeyText(const std::string& password, const Salt& salt) {
  std::lock_guard<std::mutex> lock(gKeysMutex);
  for (const CachedKey& k : gKeys)
    if (k.salt == salt && k.password == password) return k.keyText;
  unsigned char key[kKeySize];
  if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), kKdfIterations, static_cast<int>(kKeySize),
                             key) != 1)
    throw EDatabaseError("the database key cannot be derived", 0);
  CachedKey entry{password, salt, "x'" + Hex(key, kKeySize) + Hex(salt.data(), salt.size()) + "'"};
  OPENSSL_cleanse(key, sizeof key);
  gKeys.push_back(std::move(entry));
  return gKeys.back().keyText;
}

} // namespace db::detail

namespace db {

void CreateStoreFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    throw EDatabaseError("cannot create the store file " + path + ": " + std::strerror(err), 0);
  }
  const detail::Header h = detail::MakeHeader();
  const bool ok = ::write(fd, h.data(), h.size()) == static_cast<ssize_t>(h.size()) && ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    throw EDatabaseError("cannot write the store file " + path + ": " + std::strerror(err), 0);
  }
}

void ClearKeyCache() {
  std::lock_guard<std::mutex> lock(detail::gKeysMutex);
  for (detail::CachedKey& k : detail::gKeys) {
    detail::Wipe(k.password);
    detail::Wipe(k.keyText);
  }
  detail::gKeys.clear();
}

} // namespace db
