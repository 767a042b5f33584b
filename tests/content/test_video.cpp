// The video test: a small generated MJPEG AVI plays; anything else does not.
#include "content/uMisc.h"
#include "platform/video/VideoProbe.h"
#include "tools/avigen/avigen.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using avigen::Bytes;
using avigen::MjpegAvi;

// GoogleTest builds a new fixture object for each test, so each one gets its own TempDir.
class CanRenderVideoTest : public ::testing::Test {
protected:
  // The name is appended directly, so dir.ansi() has to end with a separator. Names are written in
  // UTF-8 here and converted to the AnsiString form that CanRenderVideo takes.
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
  // Each "MJPG" is replaced, wherever it stands. The new mark is four bytes long too, so sizes and
  // offsets in the file stay right, and i + 4 <= size keeps the comparison inside the buffer.
  for (std::size_t i = 0; i + 4 <= unknownCodec.size(); ++i)
    if (std::memcmp(&unknownCodec[i], "MJPG", 4) == 0) std::memcpy(&unknownCodec[i], "QZX9", 4);
  WriteFile(dir.file("codec.avi"), unknownCodec);
  std::filesystem::create_directory(dir.file("folder.avi"));

  for (const char* name : {"notes.avi", "empty.avi", "head.avi", "codec.avi", "folder.avi", "missing.avi"})
    EXPECT_FALSE(CanRenderVideo(Path(name))) << name;
  // Passed without Path(), which would turn the empty name into the folder itself.
  EXPECT_FALSE(CanRenderVideo(""));
}

TEST_F(CanRenderVideoTest, PipelineWaitsOnlyAsLongAsAllowed) {
  WriteFile(dir.file("clip.avi"), MjpegAvi(16, 16, 2));
  // Even a clip that can play answers false when the time allowed is negative.
  EXPECT_FALSE(video::CanRender(dir.file("clip.avi"), -1));
  video::Pipeline pipeline(dir.file("clip.avi"));
  ASSERT_TRUE(pipeline.IsValid());
  pipeline.UseFakeSinks();
  EXPECT_TRUE(pipeline.ChangeState(video::State::Paused, kVideoTestTimeoutMs));
  EXPECT_TRUE(pipeline.ChangeState(video::State::Playing, kVideoTestTimeoutMs));
  pipeline.Stop();
  // After Stop() a wait of zero is enough to reach Null.
  EXPECT_TRUE(pipeline.ChangeState(video::State::Null, 0));
}

} // namespace
