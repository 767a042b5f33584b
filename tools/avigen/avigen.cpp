/*
 * Turns pictures into an in-memory AVI. Each picture is first encoded as a JPEG, because the
 * headers, written before the frames, need the frame count and the largest JPEG size. Chunks are
 * then appended to one growing byte buffer: headers, frames, index. Every chunk is opened with a
 * blank size that is filled in when it is closed, so nested chunks must be closed innermost first.
 */
#include "tools/avigen/avigen.h"

#include "platform/jpeg/Jpeg.h"

#include <algorithm>
#include <utility>

namespace avigen {
namespace {

// A RIFF writer, just enough for one MJPEG video stream with an index.
class Riff {
public:
  void FourCC(const char* f) { bytes.insert(bytes.end(), f, f + 4); }
  void U16(std::uint16_t v) { bytes.insert(bytes.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  // Starts a chunk (or a RIFF/LIST with its form type); answers where its
  // size goes.
  std::size_t Open(const char* id, const char* form = nullptr) {
    FourCC(id);
    // An offset stays valid when later appends reallocate the buffer; a pointer would not.
    const std::size_t at = bytes.size();
    U32(0);
    if (form) FourCC(form);
    return at;
  }
  void Close(std::size_t at) {
    // The size leaves out its own four bytes and the pad byte added below, but an enclosing chunk,
    // closed later, counts that pad. A 5-byte payload records 5 and occupies 6.
    const std::uint32_t size = std::uint32_t(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(size >> (8 * i));
    if (bytes.size() % 2) bytes.push_back(0);
  }
  Bytes bytes;
};

} // namespace

Bytes MjpegAvi(const std::vector<QImage>& pictures, int framesPerSecond) {
  if (pictures.empty() || pictures.front().isNull() || framesPerSecond < 1 || framesPerSecond > 1000) return {};
  const int w = pictures.front().width();
  const int h = pictures.front().height();
  std::vector<Bytes> jpegs;
  std::uint32_t largest = 0;
  for (const QImage& picture : pictures) {
    Bytes jpg;
    // One picture of another size, or one failed encoding, discards the whole video.
    if (picture.size() != pictures.front().size() || !jpeg::Encode(picture, 80, jpg)) return {};
    largest = std::max(largest, std::uint32_t(jpg.size()));
    jpegs.push_back(std::move(jpg));
  }
  const auto frames = std::uint32_t(jpegs.size());

  Riff r;
  const auto riff = r.Open("RIFF", "AVI ");
  const auto hdrl = r.Open("LIST", "hdrl");
  const auto avih = r.Open("avih");
  // Integer division truncates: 30 frames per second gives 33333. The stream header below keeps
  // the exact rate as 30 over 1.
  r.U32(std::uint32_t(1000000 / framesPerSecond));  // microseconds per frame
  r.U32(0);
  r.U32(0);
  r.U32(0x10);  // has an index
  r.U32(frames);
  r.U32(0);
  r.U32(1);  // streams
  r.U32(largest);
  r.U32(std::uint32_t(w));
  r.U32(std::uint32_t(h));
  for (int i = 0; i < 4; ++i) r.U32(0);
  r.Close(avih);
  const auto strl = r.Open("LIST", "strl");
  const auto strh = r.Open("strh");
  r.FourCC("vids");
  r.FourCC("MJPG");
  r.U32(0);
  r.U16(0);
  r.U16(0);
  r.U32(0);
  r.U32(1);                                // scale
  r.U32(std::uint32_t(framesPerSecond));  // rate
  r.U32(0);
  r.U32(frames);
  r.U32(largest);
  r.U32(0xFFFFFFFF);
  r.U32(0);
  r.U16(0);
  r.U16(0);
  r.U16(std::uint16_t(w));
  r.U16(std::uint16_t(h));
  r.Close(strh);
  const auto strf = r.Open("strf");
  r.U32(40);
  r.U32(std::uint32_t(w));
  r.U32(std::uint32_t(h));
  r.U16(1);
  r.U16(24);
  r.FourCC("MJPG");
  r.U32(std::uint32_t(w * h * 3));
  for (int i = 0; i < 4; ++i) r.U32(0);
  r.Close(strf);
  r.Close(strl);
  r.Close(hdrl);
  const auto movi = r.Open("LIST", "movi");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> index;  // offset from "movi", size
  for (const Bytes& jpg : jpegs) {
    // Must be taken before the chunk is opened, so that it points at the chunk's id. The first
    // frame gets 4, just past "movi"; after a 101-byte JPEG the next gets 4 + 8 + 101 + 1 = 114.
    index.emplace_back(std::uint32_t(r.bytes.size() - (movi + 4)), std::uint32_t(jpg.size()));
    const auto chunk = r.Open("00dc");
    r.bytes.insert(r.bytes.end(), jpg.begin(), jpg.end());
    r.Close(chunk);
  }
  r.Close(movi);
  const auto idx1 = r.Open("idx1");
  for (const auto& [offset, size] : index) {
    r.FourCC("00dc");
    r.U32(0x10);  // key frame
    r.U32(offset);
    r.U32(size);
  }
  r.Close(idx1);
  r.Close(riff);
  return r.bytes;
}

Bytes MjpegAvi(int width, int height, int frames, int framesPerSecond) {
  std::vector<QImage> pictures;
  for (int i = 0; i < frames; ++i) {
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull()) return {};
    // The masks wrap the values into 0..255: frame 1 has red 40 and green 215, frame 7 has red 24
    // and green 231.
    picture.fill(qRgb((40 * i) & 0xff, (255 - 40 * i) & 0xff, 128));
    pictures.push_back(std::move(picture));
  }
  return MjpegAvi(pictures, framesPerSecond);
}

} // namespace avigen
