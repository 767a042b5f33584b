/*
 * Plays a loaded movie for one player. A QTimer, made only when there is a parent widget, calls
 * Tick(), which moves the current MovieEngine on by a frame; FSCommand and trace calls of its
 * scripts come back through the EngineHost overrides and go on to the player's host. A handler of
 * such a call may replace the movie or destroy the player, so Load() and Tick() hold their own
 * reference to the movie and ask it whether it is Detached() before they touch a member again.
 * SyncTimer() brings the timer in line with the play state.
 */
#include "ScriptEngine.h"

#include "MovieEngine.h"

#include "platform/flash/FlashPlayer.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace flash {
namespace {

int FrameInterval(double frameRate) {
  // The negated test also catches NaN.
  if (!(frameRate >= 0.01)) frameRate = 12;  // a rate of 0 plays at the usual 12 frames per second
  // 24 frames per second give 41.67 ms, rounded to 42; a rate of 0.01 would give 100000 ms and is
  // held at 60000.
  return static_cast<int>(std::lround(std::clamp(1000.0 / frameRate, 1.0, 60000.0)));
}

// The visible player: it shows the movie's background colour, nothing more,
// and passes the mouse on to the player's hooks.
class PlayerView final : public QWidget {
public:
  PlayerView(PlayerEngine::Host& host, QWidget* parent) : QWidget(parent), host_(host) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
  }
  void SetColor(std::uint32_t rgb) {
    color_ = QColor::fromRgb(static_cast<QRgb>(rgb));
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), color_);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    host_.MouseDown(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    host_.MouseDrag(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The full menu offers the playback controls; the reduced one (Menu
    // false) has nothing to offer, so no menu opens.
    TFlashPlayerControl& control = host_.Player();
    if (!control.Menu()) return;
    QMenu menu(this);
    QAction* play = menu.addAction(QStringLiteral("Play"));
    play->setCheckable(true);
    play->setChecked(control.IsPlaying());
    QAction* loop = menu.addAction(QStringLiteral("Loop"));
    loop->setCheckable(true);
    loop->setChecked(control.Loop());
    QPointer<PlayerView> alive(this);
    QAction* chosen = menu.exec(e->globalPos());
    if (!alive || !chosen) return;
    if (chosen == play) {
      if (control.IsPlaying()) control.Stop();
      else control.Play();
    } else if (chosen == loop) {
      control.SetLoop(!control.Loop());
    }
  }

private:
  PlayerEngine::Host& host_;
  QColor color_ = Qt::white;
};

class ScriptEngine final : public PlayerEngine, public EngineHost {
public:
  ScriptEngine(QWidget* parent, PlayerEngine::Host& host) : host_(host) {
    // Without a parent view_ and timer_ stay null, so the methods that use them test first.
    if (!parent) return;
    view_ = new PlayerView(host, parent);
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
  }
  ~ScriptEngine() override {
    // Detaching comes first, so that a script still suspended no longer calls into this object;
    // view_ is null by now if its parent has already deleted it.
    Unload();
    delete view_.data();
  }

  QWidget* Widget() const override { return view_.data(); }

  bool Load(const std::shared_ptr<const swf::Movie>& parsed) override {
    Unload();
    const auto m = std::make_shared<MovieEngine>(parsed, this);
    movie_ = m;
    if (view_) view_->SetColor(m->Movie().background);
    m->Start();
    // The scripts of frame 1 may have led a handler to load another movie or destroy this object,
    // so only the local m may be asked; false tells that this load did not last.
    if (m->Detached()) return false;
    SyncTimer();
    host_.Started();  // the last thing: the handler may destroy the player
    return true;
  }

  void Unload() override {
    // A running script holds its own reference to the movie, so dropping ours would not end it; it
    // must lose its host first.
    if (movie_) movie_->Detach();
    movie_.reset();
    if (timer_) timer_->stop();
    if (view_) view_->SetColor(0xFFFFFF);
  }

  int CurrentFrame() const override { return movie_ ? movie_->CurrentFrame() : 0; }
  bool IsPlaying() const override { return movie_ && movie_->Playing() && movie_->TotalFrames() > 1; }

  std::optional<WideString> GetVariable(const WideString& name) override {
    // Finds only variables that were set: _currentframe, which ReadVariable() can work out, gives
    // nullopt here unless something stored it.
    const as::Value* value = movie_ ? movie_->FindVariable(name) : nullptr;
    if (!value) return std::nullopt;
    return as::ToString(*value, movie_->Movie().version);
  }
  void SetVariable(const WideString& name, const WideString& value) override {
    // Stored as text whatever it looks like, so Add2() of a "5" set here and the number 1 gives
    // "51".
    if (movie_) movie_->SetVariable(name, as::Value::String(value));
  }

  bool HearsVariables() override { return movie_ != nullptr; }
  // The script engine's movies load nothing.
  void SetContentReader(ContentReader) override {}

  void Tick() override {
    const auto m = movie_;
    if (!m) return;
    m->Tick(host_.Player().Loop());
    if (m->Detached()) return;  // a handler destroyed the player or replaced the movie
    SyncTimer();
  }
  void Play() override {
    if (!movie_) return;
    movie_->Play();
    SyncTimer();
  }
  void Stop() override {
    if (!movie_) return;
    movie_->Stop();
    SyncTimer();
  }

private:
  // EngineHost: what the scripts ask for.
  void FSCommand(const std::u16string& command, const std::u16string& args) override { host_.FSCommand(command, args); }
  void Trace(const std::u16string& message) override { host_.Trace(message); }
  void PlayStateChanged() override { SyncTimer(); }

  void SyncTimer() {
    if (!timer_) return;
    if (movie_ && movie_->Playing() && movie_->TotalFrames() > 1) {
      const int interval = FrameInterval(movie_->Movie().frameRate);
      // Starting a running timer begins its interval anew, so an unchanged one is left alone;
      // otherwise each tick would push the next frame back by the time its scripts took.
      if (!timer_->isActive() || timer_->interval() != interval) timer_->start(interval);
    } else {
      timer_->stop();
    }
  }

  PlayerEngine::Host& host_;
  std::shared_ptr<MovieEngine> movie_;
  QPointer<PlayerView> view_;
  std::unique_ptr<QTimer> timer_;  // only with a view
};

} // namespace

EngineFactory ScriptEngineFactory() {
  return [](QWidget* parent, PlayerEngine::Host& host) -> std::unique_ptr<PlayerEngine> {
    return std::make_unique<ScriptEngine>(parent, host);
  };
}

} // namespace flash
