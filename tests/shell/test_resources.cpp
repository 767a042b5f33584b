// The program's own resources: the player engine's descriptor and the
// splash picture, and the splash window that shows it.
#include "platform/flash/FlashPlayer.h"
#include "platform/jpeg/Jpeg.h"
#include "shell/MainFrm.h"
#include "shell/SplashFrm.h"

#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(ResourcesTest, TheEngineDescriptorStartsThePlayerEngine) {
  flash::ResetEngine();
  ASSERT_FALSE(flash::EngineReady());
  PrepareFlashCode();
  EXPECT_TRUE(flash::EngineReady());
}

TEST(ResourcesTest, TheSplashPictureIsAJpegOf534By368) {
  QFile f(QStringLiteral(":/splash.jpg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const auto image = jpeg::Decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), QSize(534, 368));
}

TEST(ResourcesTest, TheSplashWindowShowsThePictureStretchedAndWaitsForItsTimer) {
  TSplashForm splash;
  EXPECT_EQ(splash.size(), QSize(266, 171));
  EXPECT_TRUE(splash.TimerEnabled());
  const auto* label = splash.findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->hasScaledContents());
  EXPECT_EQ(label->pixmap().size(), QSize(534, 368));
}

} // namespace
