// Internals of the store file: its header block, the VFS that keeps the
// database behind it, and the cache of derived keys.
#pragma once

#include "platform/database/Database.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace db::detail {

using Header = std::array<unsigned char, kHeaderSize>;
using Salt = std::array<unsigned char, kSaltSize>;

// The header block of a new store file.
Header MakeHeader();
// The block is a store file header of this format and version (the
// signature compared blind to the case of its letters).
bool IsStoreHeader(const unsigned char* block, std::size_t size);

// Registers the VFS kVfsName with SQLite once per process.
void RegisterStoreVfs();

// PBKDF2-HMAC-SHA1 (RFC 8018): size bytes of key from the password and salt.
std::string DeriveKey(std::string_view password, std::string_view salt, int iterations, std::size_t size);

// A fresh random salt for a new database.
Salt RandomSalt();

// The SQLCipher key text ("x'<key><salt>'" in hexadecimal) for the password
// and salt; the key is derived on the first request and kept in memory.
std::string RawKeyText(const std::string& password, const Salt& salt);

} // namespace db::detail
