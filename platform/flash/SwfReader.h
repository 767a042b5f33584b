// The SWF file reader: the header (FWS plain, CWS zlib, ZWS LZMA), the
// decompression of the body and the tag list, cut into the timeline's frames.
// It needs no GUI; every fault of the bytes makes it answer "no movie".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace flash::swf {

// A decompressed file larger than this is refused without being inflated.
inline constexpr std::uint32_t kMaxFileLength = 256u * 1024u * 1024u;

enum TagCode : std::uint16_t {
  tagEnd = 0,
  tagShowFrame = 1,
  tagSetBackgroundColor = 9,
  tagDoAction = 12,
};

// One DoAction tag: its action records, a range of Movie::bytes.
struct ActionBlock {
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct Frame {
  std::vector<ActionBlock> scripts;  // in file order
};

struct Movie {
  char signature = 'F';        // 'F', 'C' or 'Z'
  int version = 0;
  std::uint32_t fileLength = 0;  // the header's length of the whole, uncompressed file
  std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // stage, in twips
  double frameRate = 0;          // frames per second
  int frameCount = 0;            // the header's count; 0 plays nothing
  bool hasBackground = false;
  std::uint32_t background = 0xFFFFFF;  // 0xRRGGBB
  std::vector<std::uint8_t> bytes;      // the whole file, uncompressed
  // frameCount entries: the scripts of frame 1, 2, ...; DoAction tags after
  // the last counted ShowFrame belong to no frame.
  std::vector<Frame> frames;
};

// The movie in the bytes, or nullptr when they are no movie: empty,
// truncated, a wrong signature, broken compression, a length that does not
// match the data, or a tag that runs past the end.
std::shared_ptr<const Movie> ParseMovie(const std::uint8_t* data, std::size_t size);

} // namespace flash::swf
