// The program's own resources: the player engine's pack and the splash
// picture, and the splash window that shows it.
#include "platform/flash/Engine.h"
#include "platform/flash/EnginePack.h"
#include "platform/flash/FlashPlayer.h"
#include "platform/jpeg/Jpeg.h"
#include "shell/MainFrm.h"
#include "shell/SplashFrm.h"

#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(ResourcesTest, TheEnginePackIsCheckedAndStartsThePlayerEngineFromItsFolder) {
  QFile f(QStringLiteral(":/FLASHOCX"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The manifest parsed here is the reference for the rest of the test: the engine folder is
  // derived from it, and the unpacked files are compared with its hashes.
  const flash::EnginePack pack =
      flash::ReadEnginePack(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
  EXPECT_EQ(pack.manifest.engine, "ruffle");
  EXPECT_EQ(pack.manifest.version, "0.6.0");

  // Without this reset and the check after it, an engine made ready earlier in the process could
  // let the test pass even if PrepareFlashCode did nothing.
  flash::ResetEngine();
  ASSERT_FALSE(flash::EngineReady());
  PrepareFlashCode();
  ASSERT_TRUE(flash::EngineReady());
  const std::string folder = flash::EngineFolder();
  EXPECT_EQ(folder, flash::EngineFolderIn(flash::RuntimeFolder(), pack.manifest));
  // Each file is read back from disk and hashed, so a truncated or altered copy fails here even
  // though the engine reports ready.
  for (const auto& file : pack.manifest.files) {
    QFile out(QString::fromStdString(folder + "/" + file.name));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << file.name;
    const QByteArray content = out.readAll();
    EXPECT_EQ(flash::Sha256Hex(content.constData(), content.size()), file.sha256) << file.name;
  }
  flash::ResetEngine();
}

TEST(ResourcesTest, TheSplashPictureIsAJpegOf534By368) {
  QFile f(QStringLiteral(":/splash.jpg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const auto image = jpeg::Decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
  // An assertion that stops the test, since the next line dereferences the optional.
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
  // The pixmap keeps its full 534 by 368 although the form is 266 by 171; scaled contents make the
  // label fit it when painting.
  EXPECT_EQ(label->pixmap().size(), QSize(534, 368));
}

} // namespace
