#include "platform/flash/Engine.h"

#include "platform/flash/FlashPlayer.h"

#include <zlib.h>

#include <cstdio>
#include <map>
#include <string_view>

namespace flash {
namespace {

constexpr std::size_t kMaxDescriptor = 64 * 1024;

std::shared_ptr<const EngineInfo>& Slot() {
  static std::shared_ptr<const EngineInfo> engine;
  return engine;
}

[[noreturn]] void Fail(const std::string& why) { throw EFlashError("flash engine descriptor: " + why); }

} // namespace

EngineInfo ParseEngineDescriptor(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) Fail("empty");
  if (size > kMaxDescriptor) Fail("too large");
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> fields;
  std::size_t pos = 0;
  bool first = true;
  bool checked = false;
  while (pos < all.size()) {
    const std::size_t lineStart = pos;
    std::size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (checked) {
      if (!line.empty()) Fail("text after the checksum");
      continue;
    }
    if (first) {
      if (line != kEngineMagic) Fail("not an engine descriptor");
      first = false;
      continue;
    }
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) Fail("bad line");
    const std::string key(line.substr(0, eq));
    const std::string value(line.substr(eq + 1));
    if (key == "crc32") {
      const uLong crc = crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(lineStart));
      char expected[9];
      std::snprintf(expected, sizeof expected, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
      std::string given = value;
      for (char& c : given) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
      if (given != expected) Fail("checksum mismatch");
      checked = true;
      continue;
    }
    fields[key] = value;
  }
  if (first) Fail("not an engine descriptor");
  if (!checked) Fail("no checksum");
  if (fields["engine"] != kEngineName) Fail("unknown engine");
  const std::string& version = fields["version"];
  if (version.rfind("9.", 0) != 0) Fail("unsupported engine version");
  return EngineInfo{fields["engine"], version};
}

std::shared_ptr<const EngineInfo> CurrentEngine() { return Slot(); }

void SetFlashCodeStream(const TMemoryStream& stream) {
  // The whole descriptor from the stream's start; the engine keeps its own
  // copy of what it needs.
  Slot() = std::make_shared<const EngineInfo>(ParseEngineDescriptor(stream.Memory(), stream.Size()));
}

bool EngineReady() { return Slot() != nullptr; }

void ResetEngine() { Slot().reset(); }

} // namespace flash
