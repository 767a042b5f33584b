// The video viewer: the pipeline of one file, its pictures painted in a
// child widget, play, pause, stop, the end of the video, files that do not
// play and the order of destruction.
#include "viewers/uVideoViewer.h"

#include "VideoTestSupport.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace video_tests;
using testing_support::TempDir;
using testing_support::WriteFile;

class VideoViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    host.resize(400, 300);
    host.show();
  }
  AnsiString Path(const std::string& name) const { return dir.ansi() + text::Utf8ToAnsi(name); }
  std::unique_ptr<TVideoViewer> Open(const std::string& name) {
    return std::make_unique<TVideoViewer>(&host, Path(name));
  }
  std::uint64_t Painted(const TVideoViewer& viewer) const { return viewer.VideoWindow()->FramesPainted(); }

  TempDir dir;
  QWidget host;
};

TEST_F(VideoViewerTest, OpensAtThePicturesOwnSizeInTheOwnersCorner) {
  WriteVideo(dir.file("Фильм.avi"), 160, 120, 3, 25);
  auto viewer = Open("Фильм.avi");
  EXPECT_EQ(viewer->VideoWidth, 160);
  EXPECT_EQ(viewer->VideoHeight, 120);
  ASSERT_NE(viewer->VideoWindow(), nullptr);
  EXPECT_EQ(viewer->VideoWindow()->parentWidget(), &host);
  EXPECT_EQ(viewer->VideoWindow()->geometry(), QRect(0, 0, 160, 120));

  viewer->SetVideoWidth(320);
  viewer->SetVideoHeight(240);
  EXPECT_EQ(viewer->GetVideoWidth(), 320);
  EXPECT_EQ(viewer->GetVideoHeight(), 240);
  EXPECT_EQ(viewer->VideoWidth, 160);  // the picture's size stays as it was read
  viewer->SetVideoHeight(-5);
  EXPECT_EQ(viewer->GetVideoHeight(), 0);
}

// The pictures of a clip, each a plain colour of its own (red 0, 60, ...,
// 240: told apart through the video's compression).
std::vector<QImage> PlainPictures(int width, int height, int count) {
  std::vector<QImage> pictures;
  for (int i = 0; i < count; ++i) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(60 * i, 255 - 40 * i, 128));
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

// The picture that the video window shows: the index of the clip's picture
// whose colour it has at its centre, -1 for any other.
int PictureShown(const TVideoViewer& viewer, const std::vector<QImage>& pictures) {
  const QImage shown = viewer.VideoWindow()->grab().toImage();
  const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const QRgb c = pictures[i].pixel(0, 0);
    if (std::abs(qRed(centre) - qRed(c)) < 20 && std::abs(qGreen(centre) - qGreen(c)) < 20 &&
        std::abs(qBlue(centre) - qBlue(c)) < 20)
      return static_cast<int>(i);
  }
  return -1;
}

TEST_F(VideoViewerTest, PicturesArriveAndThePlaybackEndsOnTheLastOne) {
  const std::vector<QImage> pictures = PlainPictures(64, 48, 5);
  WriteFile(dir.file("clip.avi"), avigen::MjpegAvi(pictures, 25));
  auto viewer = Open("clip.avi");
  ASSERT_NE(viewer->VideoWindow(), nullptr);
  // Opened, the video shows its first picture before it plays.
  ASSERT_TRUE(WaitUntil([&] { return Painted(*viewer) > 0; })) << "no picture was painted";
  EXPECT_EQ(PictureShown(*viewer, pictures), 0);
  const std::uint64_t beforePlay = Painted(*viewer);
  viewer->Play();

  ASSERT_TRUE(WaitUntil([&] { return viewer->Ended(); })) << "no end of stream";
  EXPECT_FALSE(viewer->Failed());
  EXPECT_GT(Painted(*viewer), beforePlay);
  EXPECT_EQ(PictureShown(*viewer, pictures), 4);  // the last picture stays
  // Nothing rewinds or repeats the video: Play at the end changes nothing.
  const std::uint64_t atEnd = Painted(*viewer);
  viewer->Play();
  Spin(200);
  EXPECT_TRUE(viewer->Ended());

  // Stop shows the first picture again; Play then runs to the end again.
  viewer->Stop();
  EXPECT_FALSE(viewer->Ended());
  EXPECT_TRUE(WaitUntil([&] { return PictureShown(*viewer, pictures) == 0; })) << "not back at the first picture";
  viewer->Play();
  ASSERT_TRUE(WaitUntil([&] { return viewer->Ended(); }));
  EXPECT_GT(Painted(*viewer), atEnd);
  EXPECT_EQ(PictureShown(*viewer, pictures), 4);
}

TEST_F(VideoViewerTest, PauseHoldsThePositionStopRewinds) {
  WriteVideo(dir.file("long.avi"), 32, 24, 60, 20);  // three seconds
  auto viewer = Open("long.avi");
  viewer->Play();
  ASSERT_TRUE(WaitUntil([&] { return viewer->PositionMs() >= 300; }));

  viewer->Pause();
  Spin(100);
  const std::int64_t paused = viewer->PositionMs();
  Spin(300);
  EXPECT_EQ(viewer->PositionMs(), paused);
  viewer->Play();  // continues where it stopped
  ASSERT_TRUE(WaitUntil([&] { return viewer->PositionMs() > paused + 100; }));

  viewer->Stop();
  ASSERT_TRUE(WaitUntil([&] { return viewer->PositionMs() == 0; }));
  Spin(200);
  EXPECT_EQ(viewer->PositionMs(), 0);  // stopped, not playing
  viewer->Play();
  ASSERT_TRUE(WaitUntil([&] { return viewer->PositionMs() > 0; }));
  EXPECT_LT(viewer->PositionMs(), paused + 1000);
}

struct Unplayable {
  const char* name;
  const char* file;  // written under this name (nullptr: nothing written)
  std::string content;
};

TEST_F(VideoViewerTest, WhatDoesNotPlayGivesAViewerThatDoesNothing) {
  const avigen::Bytes avi = avigen::MjpegAvi(32, 24, 3, 10);
  const Unplayable cases[] = {
      {"missing file", nullptr, {}},
      {"text file", "notes.avi", "this is a text file, not a video\n"},
      {"empty file", "empty.avi", {}},
      {"header only", "head.avi", std::string(avi.begin(), avi.begin() + 64)},
  };
  for (const Unplayable& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.file ? c.file : "missing.avi";
    if (c.file) WriteFile(dir.file(name), c.content);
    auto viewer = Open(name);
    EXPECT_EQ(viewer->VideoWidth, 0);
    EXPECT_EQ(viewer->VideoHeight, 0);
    EXPECT_EQ(viewer->VideoWindow(), nullptr);
    viewer->Play();
    viewer->Pause();
    viewer->Stop();
    viewer->SetVideoWidth(100);
    EXPECT_EQ(viewer->GetVideoWidth(), 0);
    EXPECT_EQ(viewer->GetVideoHeight(), 0);
    EXPECT_EQ(viewer->PositionMs(), -1);
  }
  std::filesystem::create_directory(dir.file("folder.avi"));
  EXPECT_EQ(Open("folder.avi")->VideoWindow(), nullptr);
  EXPECT_EQ(TVideoViewer(&host, "").VideoWindow(), nullptr);
  WriteVideo(dir.file("fine.avi"), 32, 24, 2, 10);
  EXPECT_EQ(TVideoViewer(nullptr, Path("fine.avi")).VideoWidth, 0);  // no owner to show it in
}

TEST_F(VideoViewerTest, DestroyedWhilePlayingLeavesNothingRunning) {
  WriteVideo(dir.file("clip.avi"), 64, 48, 40, 20);
  for (int round = 0; round < 3; ++round) {
    auto viewer = Open("clip.avi");
    viewer->Play();
    ASSERT_TRUE(WaitUntil([&] { return Painted(*viewer) > 0; }));
    viewer.reset();  // pictures still in flight are dropped with the widget
    Spin(50);
  }
  EXPECT_TRUE(host.findChildren<TVideoWindow*>().isEmpty());
}

TEST_F(VideoViewerTest, PlayerWithTheAudioOutputOpensAVideoWithoutSound) {
  WriteVideo(dir.file("clip.avi"), 32, 24, 3, 25);
  video::Player player(dir.file("clip.avi"), video::Audio::Device);
  ASSERT_TRUE(player.Open(kWaitMs));
  EXPECT_EQ(player.Width(), 32);
  EXPECT_EQ(player.Height(), 24);
  EXPECT_GE(player.FrameCount(), 1u);  // the preroll picture
  EXPECT_NEAR(double(player.DurationMs()), 120.0, 60.0);
  player.Play();
  ASSERT_TRUE(WaitUntil([&] { return player.Poll() == video::Event::EndOfStream; }));
  EXPECT_GE(player.FrameCount(), 3u);
  EXPECT_TRUE(player.Open(-1));  // opening again keeps the open pipeline
  EXPECT_TRUE(player.IsOpen());
}

} // namespace
