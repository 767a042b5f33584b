// The video test: a small MJPEG AVI made here plays; anything else does not.
#include "content/uMisc.h"
#include "platform/jpeg/Jpeg.h"
#include "platform/video/VideoProbe.h"

#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using Bytes = std::vector<std::uint8_t>;

// A RIFF AVI writer, just enough for one MJPEG video stream with an index.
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
    const std::size_t at = bytes.size();
    U32(0);
    if (form) FourCC(form);
    return at;
  }
  void Close(std::size_t at) {
    const std::uint32_t size = std::uint32_t(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(size >> (8 * i));
    if (bytes.size() % 2) bytes.push_back(0);
  }
  Bytes bytes;
};

Bytes MjpegAvi(int w, int h, int frames) {
  std::vector<Bytes> pictures;
  std::uint32_t largest = 0;
  for (int i = 0; i < frames; ++i) {
    QImage frame(w, h, QImage::Format_RGB32);
    frame.fill(qRgb(40 * i, 255 - 40 * i, 128));
    Bytes jpg;
    EXPECT_TRUE(jpeg::Encode(frame, 80, jpg));
    largest = std::max(largest, std::uint32_t(jpg.size()));
    pictures.push_back(std::move(jpg));
  }
  Riff r;
  const auto riff = r.Open("RIFF", "AVI ");
  const auto hdrl = r.Open("LIST", "hdrl");
  const auto avih = r.Open("avih");
  r.U32(100000);  // microseconds per frame
  r.U32(0);
  r.U32(0);
  r.U32(0x10);  // has an index
  r.U32(std::uint32_t(frames));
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
  r.U32(1);   // scale
  r.U32(10);  // rate: 10 frames a second
  r.U32(0);
  r.U32(std::uint32_t(frames));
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
  for (const Bytes& jpg : pictures) {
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

class CanRenderVideoTest : public ::testing::Test {
protected:
  AnsiString Path(const std::string& name) const { return dir.ansi() + text::Utf8ToAnsi(name); }
  TempDir dir;
};

TEST_F(CanRenderVideoTest, SmallMjpegAviPlays) {
  WriteFile(dir.file("Фильм 1.avi"), MjpegAvi(32, 24, 3));
  EXPECT_TRUE(CanRenderVideo(Path("Фильм 1.avi")));
  EXPECT_TRUE(CanRenderVideo(Path("Фильм 1.avi")));  // nothing of the first test stands in the way
}

TEST_F(CanRenderVideoTest, WhatDoesNotPlayAnswersFalse) {
  const Bytes avi = MjpegAvi(32, 24, 3);
  WriteFile(dir.file("notes.avi"), std::string("this is a text file, not a video\n"));
  WriteFile(dir.file("empty.avi"), Bytes{});
  WriteFile(dir.file("head.avi"), Bytes(avi.begin(), avi.begin() + 64));  // header cut short, no frames
  Bytes unknownCodec = avi;  // a codec that no decoder handles
  for (std::size_t i = 0; i + 4 <= unknownCodec.size(); ++i)
    if (std::memcmp(&unknownCodec[i], "MJPG", 4) == 0) std::memcpy(&unknownCodec[i], "QZX9", 4);
  WriteFile(dir.file("codec.avi"), unknownCodec);
  std::filesystem::create_directory(dir.file("folder.avi"));

  for (const char* name : {"notes.avi", "empty.avi", "head.avi", "codec.avi", "folder.avi", "missing.avi"})
    EXPECT_FALSE(CanRenderVideo(Path(name))) << name;
  EXPECT_FALSE(CanRenderVideo(""));
}

TEST_F(CanRenderVideoTest, PipelineWaitsOnlyAsLongAsAllowed) {
  WriteFile(dir.file("clip.avi"), MjpegAvi(16, 16, 2));
  EXPECT_FALSE(video::CanRender(dir.file("clip.avi"), -1));
  video::Pipeline pipeline(dir.file("clip.avi"));
  ASSERT_TRUE(pipeline.IsValid());
  pipeline.UseFakeSinks();
  EXPECT_TRUE(pipeline.ChangeState(video::State::Paused, kVideoTestTimeoutMs));
  EXPECT_TRUE(pipeline.ChangeState(video::State::Playing, kVideoTestTimeoutMs));
  pipeline.Stop();
  EXPECT_TRUE(pipeline.ChangeState(video::State::Null, 0));
}

} // namespace
