/*
 * Reads a media file into Stream, tests it against Kind, and XORs it with Key only when the stored
 * bytes fail, so plain and ciphered files take the same path. Decrypt and DecryptBelow differ just
 * in the reader they hand to Deliver, which sets Key, Kind and Stream before IsValid and XorStream
 * use them. Because requests share these fields, a decryptor serves one request at a time.
 */
#include "content/uDecryptor.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "platform/flash/FlashPlayer.h"
#include "platform/jpeg/Jpeg.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

void XorBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t size, const AnsiString& key) {
  if (size == 0) return;
  const std::size_t length = key.size();
  if (length == 0) {
    if (src != dst) std::memmove(dst, src, size);
    return;
  }
  auto keyByte = [&](std::size_t index) { return static_cast<std::uint8_t>(key[index]); };

  // The key stream repeats every `length` bytes, starting at key character 2
  // (offset 1). Laid out over a period that is also a whole number of 64-bit
  // words, the data can be combined a word at a time.
  constexpr std::size_t kRepeats = 256;
  // True exactly when the data is shorter than one period of length * 256 bytes, for example under
  // 768 bytes for a 3-byte key. Dividing the size avoids overflow in the product.
  if (length > size / kRepeats) {
    // The remainder keeps the start inside a one-character key, where offset 1 does not exist.
    std::size_t k = 1 % length;
    for (std::size_t i = 0; i < size; ++i) {
      dst[i] = static_cast<std::uint8_t>(src[i] ^ keyByte(k));
      if (++k == length) k = 0;
    }
    return;
  }
  // 256 is a multiple of 8, so the period divides into whole words for any key length: 3 * 256 =
  // 768 bytes, 96 words.
  const std::size_t period = length * kRepeats;
  const std::size_t words = period / sizeof(std::uint64_t);
  std::vector<std::uint64_t> pattern(words);
  auto* patternBytes = reinterpret_cast<std::uint8_t*>(pattern.data());
  for (std::size_t i = 0; i < period; ++i) patternBytes[i] = keyByte((i + 1) % length);

  std::size_t at = 0;
  for (; size - at >= period; at += period) {
    const std::uint8_t* in = src + at;
    std::uint8_t* out = dst + at;
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t v;
      // memcpy allows unaligned buffers, and each word is loaded before it is stored, so src and
      // dst may be the same.
      std::memcpy(&v, in + w * sizeof v, sizeof v);
      v ^= pattern[w];
      std::memcpy(out + w * sizeof v, &v, sizeof v);
    }
  }
  // The data consumed so far is whole periods, so the tail restarts at pattern byte 0.
  for (std::size_t i = 0; at < size; ++at, ++i) dst[at] = static_cast<std::uint8_t>(src[at] ^ patternBytes[i]);
}

AnsiString DefaultMediaKey() { return AnsiString(1, static_cast<char>(settings::Current().defaultMediaKey)); }

TDecryptor::TDecryptor() : Stream(std::make_unique<TMemoryStream>()) {}

TDecryptor::~TDecryptor() = default;

std::unique_ptr<TMemoryStream> TDecryptor::Decrypt(const AnsiString& fileName, const AnsiString& key,
                                                   const AnsiString& kind) {
  return Deliver([&] { return fs1251::ReadAll(fileName); }, key, kind);
}

std::unique_ptr<TMemoryStream> TDecryptor::DecryptBelow(const AnsiString& folder, const AnsiString& name,
                                                        const AnsiString& key, const AnsiString& kind) {
  return Deliver([&] { return fs1251::ReadFileBelow(folder, name); }, key, kind);
}

std::unique_ptr<TMemoryStream> TDecryptor::Deliver(
    const std::function<std::optional<std::vector<std::uint8_t>>()>& read, const AnsiString& key,
    const AnsiString& kind) {
  Key = key.empty() ? DefaultMediaKey() : key;
  Kind = kind;

  // The whole file, replacing what the stream held. A file that cannot be
  // read, or not held in memory, gives no stream.
  try {
    auto bytes = read();
    if (!bytes) {
      Stream->Data = {};
      Stream->Position = 0;
      return nullptr;
    }
    Stream->Data = std::move(*bytes);
    Stream->Position = 0;
  } catch (...) {
    Stream->Data = {};
    Stream->Position = 0;
    return nullptr;
  }

  if (!IsValid()) {
    XorStream();
    if (!IsValid()) return nullptr;
  }
  auto fresh = std::make_unique<TMemoryStream>();
  // The tests may have moved the position. The swap then gives the caller the filled stream and
  // leaves an empty one, keeping Stream non-null for the next request.
  Stream->Position = 0;
  std::swap(fresh, Stream);
  return fresh;
}

bool TDecryptor::DecryptToFile(const AnsiString& src, const AnsiString& dest, const AnsiString& key,
                               const AnsiString& kind) {
  const std::unique_ptr<TMemoryStream> stream = Decrypt(src, key, kind);
  if (!stream) return false;
  return fs1251::ReplaceFile(dest, stream->Memory(), stream->Size());
}

bool TDecryptor::IsValid() {
  if (Kind == "swf") return IsValidSwf();
  if (Kind == "jpg") return IsValidJpeg();
  if (Kind == "avi") return IsValidAvi();
  return true;
}

void TDecryptor::XorStream() {
  std::unique_ptr<TMemoryStream> deciphered;
  try {
    // The copy is completed before Stream is replaced, so a failed allocation leaves the old bytes
    // in place.
    deciphered = std::make_unique<TMemoryStream>();
    deciphered->Data.resize(Stream->Size());
    XorBytes(Stream->Memory(), deciphered->Memory(), Stream->Size(), Key);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  } catch (const std::length_error&) {
    throw EOutOfMemory("Out of memory");
  }
  Stream = std::move(deciphered);
}

bool TDecryptor::IsValidSwf() {
  try {
    flash::TFlashPlayerControl player;  // no parent: never shown
    player.LoadLayerFromStream(0, *Stream);
    return player.TotalFrames() > 0;
  } catch (...) {
    return false;
  }
}

bool TDecryptor::IsValidJpeg() {
  Stream->Position = 0;
  if (Stream->Size() == 0) return true;  // nothing to read, nothing rejected
  return jpeg::IsValidHeader(Stream->Memory(), Stream->Size());
}

// For "avi" Deliver therefore fails both tests and returns nullptr, even when the file was read.
bool TDecryptor::IsValidAvi() { return false; }
