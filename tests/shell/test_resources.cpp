// The program's own resources: the player engine's pack and the splash
// picture, and the splash window that shows it.
#include "platform/flash/Engine.h"
#include "platform/flash/EnginePack.h"
#include "platform/flash/FlashPlayer.h"
#include "platform/jpeg/Jpeg.h"
#include "shell/MainFrm.h"
#include "shell/SplashFrm.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

TEST(ResourcesTest, TheEnginePackIsCheckedAndStartsThePlayerEngineFromItsFolder) {
  QFile f(QStringLiteral(":/FLASHOCX"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const flash::EnginePack pack =
      flash::ReadEnginePack(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
  EXPECT_EQ(pack.manifest.engine, "ruffle");
  EXPECT_EQ(pack.manifest.version, "0.6.0");

  flash::ResetEngine();
  ASSERT_FALSE(flash::EngineReady());
  PrepareFlashCode();
  ASSERT_TRUE(flash::EngineReady());
  const std::string folder = flash::EngineFolder();
  EXPECT_EQ(folder, flash::EngineFolderIn(flash::RuntimeFolder(), pack.manifest));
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

// The splash window stays its two seconds at least, whatever the moment it
// is made at (a timer may be moved to a nearby moment of the system's choice).
TEST(ResourcesTest, TheSplashTimerNeverFiresBeforeTwoSeconds) {
  using Clock = std::chrono::steady_clock;
  struct Timed {
    std::unique_ptr<TSplashForm> splash;
    Clock::time_point made;
    std::optional<Clock::duration> shown;
  };
  // Ten splash windows, made 97 ms apart: their ends fall at different
  // moments of any rounding the system does.
  std::vector<Timed> splashes;
  auto next = Clock::now();
  const auto end = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto now = Clock::now();
    for (Timed& t : splashes)
      if (!t.shown && !t.splash->TimerEnabled()) t.shown = now - t.made;
    if (splashes.size() < 10 && now >= next) {
      Timed t;
      t.made = Clock::now();
      t.splash = std::make_unique<TSplashForm>();
      splashes.push_back(std::move(t));
      next += std::chrono::milliseconds(97);
    }
    const bool allDone = splashes.size() == 10 && std::all_of(splashes.begin(), splashes.end(), [](const Timed& t) {
      return t.shown.has_value();
    });
    if (allDone || now > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(splashes.size(), 10u);
  for (const Timed& t : splashes) {
    ASSERT_TRUE(t.shown);
    EXPECT_GE(*t.shown, std::chrono::milliseconds(2000));
  }
}

} // namespace
