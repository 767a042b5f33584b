#include "viewers/uVideoViewer.h"

#include "content/uMisc.h"
#include "platform/Files.h"

#include <QMetaObject>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<bool> g_discardAudio{false};
// How often the pipeline's messages (end of stream, errors) are read.
constexpr int kBusPollMs = 40;
} // namespace

// ---- TVideoWindow ----------------------------------------------------------

TVideoWindow::TVideoWindow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVideoWindow::Deliver(QImage frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_ = std::move(frame);
    if (repaintPending_) return;
    repaintPending_ = true;
  }
  // The viewer stops the pipeline, and with it every call of this, before
  // the widget goes; a queued call left behind dies with the widget.
  QMetaObject::invokeMethod(
      this,
      [this] {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          repaintPending_ = false;
        }
        update();
      },
      Qt::QueuedConnection);
}

void TVideoWindow::paintEvent(QPaintEvent*) {
  QImage frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frame = latest_;
  }
  QPainter painter(this);
  if (frame.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), frame);
  ++framesPainted_;
  emit FramePainted();
}

// ---- TVideoViewer ----------------------------------------------------------

void TVideoViewer::SetDiscardAudio(bool discard) { g_discardAudio = discard; }

TVideoViewer::TVideoViewer(QWidget* owner, const AnsiString& filePath) {
  if (!owner || filePath.empty()) return;
  auto player = std::make_unique<video::Player>(fs1251::ToPosix(filePath),
                                                g_discardAudio ? video::Audio::Discard : video::Audio::Device);
  auto* window = new TVideoWindow(owner);
  player->SetFrameHandler([window](const QImage& frame) { window->Deliver(frame); });
  if (!player->Open(kVideoTestTimeoutMs)) {
    player.reset();
    delete window;
    return;
  }
  player_ = std::move(player);
  window_ = window;
  // A plain child at the top-left corner of the owner's client area, at the
  // picture's own size.
  window_->setGeometry(0, 0, player_->Width(), player_->Height());
  window_->show();
  VideoHeight = GetVideoHeight();
  VideoWidth = GetVideoWidth();

  busTimer_ = std::make_unique<QTimer>();
  busTimer_->setInterval(kBusPollMs);
  QObject::connect(busTimer_.get(), &QTimer::timeout, busTimer_.get(), [this] { PollBus(); });
  busTimer_->start();
}

TVideoViewer::~TVideoViewer() {
  busTimer_.reset();
  player_.reset();  // the streaming threads end here
  delete window_;
}

void TVideoViewer::PollBus() {
  if (!player_) return;
  for (;;) {
    const video::Event event = player_->Poll();
    if (event == video::Event::None) return;
    if (event == video::Event::EndOfStream) {
      // The last picture stays; nothing rewinds or repeats the video.
      ended_ = true;
    } else {
      failed_ = true;
      player_->Halt();
      return;
    }
  }
}

void TVideoViewer::Play() {
  if (!player_) return;
  failed_ = false;
  player_->Play();
}

void TVideoViewer::Pause() {
  if (player_) player_->Pause();
}

void TVideoViewer::Stop() {
  if (!player_) return;
  player_->Stop();
  ended_ = false;
  failed_ = false;
  if (window_) window_->update();
}

int TVideoViewer::GetVideoWidth() const { return window_ ? window_->width() : 0; }
int TVideoViewer::GetVideoHeight() const { return window_ ? window_->height() : 0; }

void TVideoViewer::SetVideoWidth(int pixels) {
  if (window_) window_->resize(std::max(0, pixels), window_->height());
}

void TVideoViewer::SetVideoHeight(int pixels) {
  if (window_) window_->resize(window_->width(), std::max(0, pixels));
}

std::int64_t TVideoViewer::PositionMs() const { return player_ ? player_->PositionMs() : -1; }
