// Internals of the store file: its header block, the VFS that keeps the
// database behind it, and the cache of derived keys.
#pragma once

#include "platform/database/Database.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

// The salt at the start of the database part of the file, when the file is
// a store file that holds one.
std::optional<Salt> ReadSalt(const std::string& path);

// The SQLCipher key text ("x'<key><salt>'" in hexadecimal) for the password
// and salt; the key is derived on the first request and kept in memory.
std::string RawKeyText(const std::string& password, const Salt& salt);

} // namespace db::detail
