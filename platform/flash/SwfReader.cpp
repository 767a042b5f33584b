#include "platform/flash/SwfReader.h"

#include "platform/flash/LittleEndian.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace flash::swf {
namespace {

constexpr std::size_t kHeaderSize = 8;        // signature, version, file length
constexpr std::size_t kChunk = 64 * 1024;     // output grows by this much at most per step

using le::U16;
using le::U32;

// The output buffer grows only as the decompressor really produces bytes, so
// a small file that claims a huge length allocates little before it fails.
void GrowOutput(std::vector<std::uint8_t>& out, std::size_t used, std::size_t target) {
  if (used < out.size() || out.size() >= target) return;
  out.resize(std::min(target, std::max(out.size() * 2, out.size() + kChunk)));
}

// zlib body: the inflated bytes must be exactly `expected` long and the
// stream must end there.
std::optional<std::vector<std::uint8_t>> Inflate(const std::uint8_t* in, std::size_t inSize, std::size_t expected) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::size_t used = 0;
  std::size_t inUsed = 0;
  bool ok = false;
  for (;;) {
    const bool full = used == expected;
    std::uint8_t extra;
    if (full) {
      // Everything is there: the stream must end without a further byte.
      z.next_out = &extra;
      z.avail_out = 1;
    } else {
      GrowOutput(out, used, expected);
      z.next_out = out.data() + used;
      z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - used, 1u << 30));
    }
    z.next_in = const_cast<Bytef*>(in + inUsed);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(inSize - inUsed, 1u << 30));
    const uInt inBefore = z.avail_in;
    const uInt outBefore = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t consumed = inBefore - z.avail_in;
    const std::size_t produced = outBefore - z.avail_out;
    inUsed += consumed;
    if (full && produced) break;  // more bytes than the header says
    if (!full) used += produced;
    if (rc == Z_STREAM_END) {
      ok = used == expected;
      break;
    }
    // Z_BUF_ERROR with room to write means the input ran out: truncated.
    if (rc != Z_OK || (consumed == 0 && produced == 0)) break;
  }
  inflateEnd(&z);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

// LZMA body (ZWS): 5 bytes of LZMA properties, then raw LZMA1 data. The
// decoder must produce `expected` bytes; an end marker after them is
// allowed but not required, as SWF writers differ there.
std::optional<std::vector<std::uint8_t>> Unlzma(const std::uint8_t* props, const std::uint8_t* in,
                                                std::size_t inSize, std::size_t expected) {
  lzma_filter filters[2];
  filters[0].id = LZMA_FILTER_LZMA1;
  filters[0].options = nullptr;
  filters[1].id = LZMA_VLI_UNKNOWN;
  filters[1].options = nullptr;
  if (lzma_properties_decode(&filters[0], nullptr, props, 5) != LZMA_OK) return std::nullopt;
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // A dictionary larger than the whole output is never needed; clamping it
  // keeps a hostile header from reserving memory.
  if (options->dict_size > std::max<std::size_t>(expected, 4096)) options->dict_size = static_cast<std::uint32_t>(std::max<std::size_t>(expected, 4096));
  lzma_stream s = LZMA_STREAM_INIT;
  const lzma_ret init = lzma_raw_decoder(&s, filters);
  free(filters[0].options);  // the decoder keeps its own copy
  if (init != LZMA_OK) {
    lzma_end(&s);
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  std::size_t used = 0;
  s.next_in = in;
  s.avail_in = inSize;
  bool ok = false;
  while (used < expected) {
    GrowOutput(out, used, expected);
    s.next_out = out.data() + used;
    s.avail_out = out.size() - used;
    const std::size_t before = s.avail_out;
    const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
    used += before - s.avail_out;
    if (used == expected) {
      ok = true;
      break;
    }
    if (rc != LZMA_OK) break;  // an end marker too early, a data error, or the input ran out
  }
  if (ok) {
    // Data that goes on beyond the header's length means the length lies.
    std::uint8_t extra;
    s.next_out = &extra;
    s.avail_out = 1;
    (void)!lzma_code(&s, LZMA_FINISH);  // only whether a byte came out matters
    ok = s.avail_out == 1;
  }
  lzma_end(&s);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

// Reads bit fields from the header's RECT record.
struct BitReader {
  const std::uint8_t* p;
  std::size_t size;
  std::size_t bit = 0;
  bool Bits(unsigned n, std::uint32_t& v) {
    v = 0;
    for (unsigned i = 0; i < n; ++i) {
      const std::size_t byte = bit / 8;
      if (byte >= size) return false;
      v = v << 1 | ((p[byte] >> (7 - bit % 8)) & 1u);
      ++bit;
    }
    return true;
  }
  bool Signed(unsigned n, std::int32_t& v) {
    std::uint32_t u;
    if (!Bits(n, u)) return false;
    if (n > 0 && n < 32 && (u >> (n - 1)) & 1u) u |= ~0u << n;
    v = static_cast<std::int32_t>(u);
    return true;
  }
};

} // namespace

std::shared_ptr<const Movie> ParseMovie(const std::uint8_t* data, std::size_t size) {
  if (!data || size < kHeaderSize) return nullptr;
  const char sig = static_cast<char>(data[0]);
  if ((sig != 'F' && sig != 'C' && sig != 'Z') || data[1] != 'W' || data[2] != 'S') return nullptr;
  auto movie = std::make_shared<Movie>();
  movie->signature = sig;
  movie->version = data[3];
  movie->fileLength = U32(data + 4);
  if (movie->fileLength < kHeaderSize || movie->fileLength > kMaxFileLength) return nullptr;
  const std::size_t bodyLength = movie->fileLength - kHeaderSize;

  std::vector<std::uint8_t>& bytes = movie->bytes;
  if (sig == 'F') {
    if (size != movie->fileLength) return nullptr;
    bytes.assign(data, data + size);
  } else {
    std::optional<std::vector<std::uint8_t>> body;
    if (sig == 'C') {
      body = Inflate(data + kHeaderSize, size - kHeaderSize, bodyLength);
    } else {
      // "ZWS", version, length, then the compressed length and the properties.
      if (size < kHeaderSize + 4 + 5) return nullptr;
      const std::uint32_t packed = U32(data + kHeaderSize);
      const std::size_t start = kHeaderSize + 4 + 5;
      if (packed > size - start) return nullptr;
      body = Unlzma(data + kHeaderSize + 4, data + start, packed, bodyLength);
    }
    if (!body) return nullptr;
    bytes.reserve(movie->fileLength);
    bytes.insert(bytes.end(), data, data + kHeaderSize);
    bytes.insert(bytes.end(), body->begin(), body->end());
  }

  // Stage rectangle, frame rate (8.8 fixed point), frame count.
  BitReader bits{bytes.data() + kHeaderSize, bytes.size() - kHeaderSize};
  std::uint32_t nbits;
  if (!bits.Bits(5, nbits)) return nullptr;
  if (!bits.Signed(nbits, movie->xMin) || !bits.Signed(nbits, movie->xMax) || !bits.Signed(nbits, movie->yMin) ||
      !bits.Signed(nbits, movie->yMax))
    return nullptr;
  std::size_t pos = kHeaderSize + (bits.bit + 7) / 8;
  if (bytes.size() - pos < 4) return nullptr;
  movie->frameRate = bytes[pos + 1] + bytes[pos] / 256.0;
  movie->frameCount = U16(bytes.data() + pos + 2);
  pos += 4;

  movie->frames.resize(static_cast<std::size_t>(movie->frameCount));
  std::size_t frame = 0;
  bool backgroundSeen = false;
  // The tag list: a missing End tag at the very end of the file is accepted.
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 2) return nullptr;
    const std::uint16_t head = U16(bytes.data() + pos);
    pos += 2;
    const std::uint16_t code = head >> 6;
    std::size_t length = head & 0x3F;
    if (length == 0x3F) {
      if (bytes.size() - pos < 4) return nullptr;
      length = U32(bytes.data() + pos);
      pos += 4;
    }
    if (length > bytes.size() - pos) return nullptr;
    if (code == tagEnd) break;
    switch (code) {
      case tagShowFrame: ++frame; break;
      case tagSetBackgroundColor:
        // The first one counts, as the player shows it before anything else.
        if (!backgroundSeen && length >= 3) {
          backgroundSeen = true;
          movie->hasBackground = true;
          movie->background = std::uint32_t(bytes[pos]) << 16 | std::uint32_t(bytes[pos + 1]) << 8 | bytes[pos + 2];
        }
        break;
      case tagDoAction:
        if (frame < movie->frames.size()) movie->frames[frame].scripts.push_back({pos, length});
        break;
      default: break;
    }
    pos += length;
  }
  return movie;
}

} // namespace flash::swf
