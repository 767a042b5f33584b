#include "platform/flash/FlashPlayer.h"

#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/flash/Engine.h"
#include "platform/flash/MovieEngine.h"
#include "platform/flash/RufflePlayer.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace flash {
namespace {

// The visible player: it shows the movie's background colour, nothing more,
// and passes the mouse on to the control's hooks.
class PlayerView final : public QWidget {
public:
  PlayerView(TFlashPlayerControl* control, QWidget* parent) : QWidget(parent), control_(control) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
  }
  void SetColor(std::uint32_t rgb) {
    color_ = QColor::fromRgb(static_cast<QRgb>(rgb));
    update();
  }
  QColor Color() const { return color_; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), color_);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    if (auto h = control_->OnMouseDownEx) h(control_, e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    if (auto h = control_->OnMouseMoveEx) h(control_, e->position().toPoint().x(), e->position().toPoint().y());
  }
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  TFlashPlayerControl* control_;
  QColor color_ = Qt::white;
};

EngineKind& Selected() {
  static EngineKind kind = EngineKind::Ruffle;
  return kind;
}

// The relative loads of a movie from the folder (see SetClosedToMovie).
ruffle::Player::ContentReader ContentBelow(const AnsiString& folder, const std::vector<AnsiString>& closedFolders,
                                           const std::vector<AnsiString>& closedFiles) {
  return [=](const std::string& relativeUtf8) -> std::optional<ruffle::Bytes> {
    if (!text::Representable8(relativeUtf8)) return std::nullopt;
    const AnsiString relative = text::Utf8ToAnsi(relativeUtf8);
    for (const auto& closed : closedFolders)
      if (fs1251::IsInside(folder + relative, closed)) return std::nullopt;
    fs1251::FileIdentity identity;
    auto bytes = fs1251::ReadFileBelow(folder, relative, &identity);
    for (const auto& closed : closedFiles)
      if (bytes && fs1251::IdentityOf(closed) == identity) return std::nullopt;
    return bytes;
  };
}

int FrameInterval(double frameRate) {
  if (!(frameRate >= 0.01)) frameRate = 12;  // a rate of 0 plays at the usual 12 frames per second
  return static_cast<int>(std::lround(std::clamp(1000.0 / frameRate, 1.0, 60000.0)));
}

} // namespace

void SelectEngine(EngineKind kind) { Selected() = kind; }
EngineKind SelectedEngine() { return Selected(); }

struct TFlashPlayerControl::Impl final : EngineHost, ruffle::Host {
  explicit Impl(TFlashPlayerControl* owner) : q(owner), engine(CurrentEngine()) {}
  ~Impl() { Unload(); }

  TFlashPlayerControl* q;
  std::shared_ptr<const EngineInfo> engine;  // the engine when the player was made
  std::shared_ptr<MovieEngine> movie;
  // Ruffle: the player and the header of the movie it plays.
  std::unique_ptr<ruffle::Player> web;
  std::shared_ptr<const swf::Movie> webMovie;
  WideString moviePath;
  std::vector<AnsiString> closedFolders, closedFiles;
  WideString flashVars;
  WideString returnValue;
  bool menu = true;
  bool loop = true;
  QPointer<PlayerView> view;
  QTimer* timer = nullptr;  // a child of the control; only with a view

  void FSCommand(const std::u16string& command, const std::u16string& args) override {
    // A copy: the handler may reassign the event or destroy the player.
    if (TFSCommandEvent handler = q->OnFSCommand) handler(q, command, args);
  }
  void Trace(const std::u16string& message) override {
    if (TTraceEvent handler = q->OnTrace) handler(q, message);
  }
  void PlayStateChanged() override { SyncTimer(); }

  // ruffle::Host (FSCommand above serves both engines)
  WideString FlashCall(const WideString& request) override { return q->CallExternal(request); }
  void Started() override {
    if (TPlayerNotifyEvent handler = q->OnMovieStarted) handler(q);
  }
  void MouseDown(int x, int y) override {
    if (TPlayerMouseEvent handler = q->OnMouseDownEx) handler(q, x, y);
  }
  void MouseDrag(int x, int y) override {
    if (TPlayerMouseEvent handler = q->OnMouseMoveEx) handler(q, x, y);
  }
  // The movie's print action: the user sets the printer up, the drawn
  // movie goes to it.
  void PrintRequested() override {
    if (!web) return;
    QPrinter printer;
    if (!Dialogs().PrintDialog(printer)) return;
    web->Print(printer);
  }

  void SyncTimer() {
    if (!timer) return;
    if (movie && movie->Playing() && movie->TotalFrames() > 1) {
      const int interval = FrameInterval(movie->Movie().frameRate);
      if (!timer->isActive() || timer->interval() != interval) timer->start(interval);
    } else {
      timer->stop();
    }
  }

  void Unload() {
    if (web && webMovie) web->Unload();
    webMovie.reset();
    if (movie) movie->Detach();
    movie.reset();
    if (timer) timer->stop();
    if (view) view->SetColor(0xFFFFFF);
  }

  // Replaces the movie by the one in the bytes (none when they are no
  // movie, or no engine runs) and enters its frame 1. Returns false when a
  // handler called during frame 1 destroyed the player or loaded another
  // movie: the caller must then not touch the control any more.
  bool Load(const std::uint8_t* data, std::size_t size) {
    Unload();
    if (!engine) return true;
    auto parsed = swf::ParseMovie(data, size);
    if (!parsed) return true;
    if (web) {
      webMovie = parsed;
      web->Load(ruffle::PrepareMovie(parsed->bytes), parsed->background);
      return true;
    }
    const auto m = std::make_shared<MovieEngine>(std::move(parsed), this);
    movie = m;
    if (view) view->SetColor(m->Movie().background);
    m->Start();
    if (m->Detached()) return false;
    SyncTimer();
    Started();  // the last thing: the handler may destroy the player
    return true;
  }
};

void PlayerView::contextMenuEvent(QContextMenuEvent* e) {
  // The full menu offers the playback controls; the reduced one (Menu
  // false) has nothing to offer, so no menu opens.
  if (!control_->Menu()) return;
  QMenu menu(this);
  QAction* play = menu.addAction(QStringLiteral("Play"));
  play->setCheckable(true);
  play->setChecked(control_->IsPlaying());
  QAction* loop = menu.addAction(QStringLiteral("Loop"));
  loop->setCheckable(true);
  loop->setChecked(control_->Loop());
  QPointer<PlayerView> alive(this);
  QAction* chosen = menu.exec(e->globalPos());
  if (!alive || !chosen) return;
  if (chosen == play) {
    if (control_->IsPlaying()) control_->Stop();
    else control_->Play();
  } else if (chosen == loop) {
    control_->SetLoop(!control_->Loop());
  }
}

TFlashPlayerControl::TFlashPlayerControl(QWidget* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {
  if (parent && Selected() == EngineKind::Ruffle && ruffle::Available()) {
    d->web = std::make_unique<ruffle::Player>(parent, d.get());
  } else if (parent) {
    d->view = new PlayerView(this, parent);
    d->timer = new QTimer(this);
    d->timer->setTimerType(Qt::PreciseTimer);
    connect(d->timer, &QTimer::timeout, this, [this] { Tick(); });
  }
}

TFlashPlayerControl::~TFlashPlayerControl() {
  d->Unload();
  d->web.reset();
  delete d->view.data();
}

void TFlashPlayerControl::SetMovie(const WideString& path) {
  d->moviePath = path;
  if (d->web) {
    const AnsiString file = text::WideToAnsi(path);
    const auto sep = file.find_last_of("\\/");
    d->web->SetContentReader(sep == AnsiString::npos ? ruffle::Player::ContentReader{}
                                                     : ContentBelow(file.substr(0, sep + 1), d->closedFolders,
                                                                    d->closedFiles));
  }
  const auto bytes = fs1251::ReadAll(text::WideToAnsi(path));
  if (!bytes) {
    d->Unload();
    return;
  }
  d->Load(bytes->data(), bytes->size());
}

WideString TFlashPlayerControl::Movie() const { return d->moviePath; }

void TFlashPlayerControl::SetClosedToMovie(std::vector<AnsiString> folders, std::vector<AnsiString> files) {
  d->closedFolders = std::move(folders);
  d->closedFiles = std::move(files);
}

bool TFlashPlayerControl::HearsVariables() {
  if (d->web) return d->webMovie && d->web->Hears();
  return d->movie != nullptr;
}

void TFlashPlayerControl::LoadLayerFromStream(int layer, const TMemoryStream& stream) {
  if (layer != 0) return;  // only layer 0 is used
  d->moviePath.clear();
  if (d->web) d->web->SetContentReader({});
  d->Load(stream.Memory(), stream.Size());
}

int TFlashPlayerControl::TotalFrames() const {
  if (d->webMovie) return d->webMovie->frameCount;
  return d->movie ? d->movie->TotalFrames() : 0;
}
int TFlashPlayerControl::CurrentFrame() const {
  if (d->webMovie) return d->webMovie->frameCount > 0 ? 1 : 0;  // Ruffle does not tell its playhead
  return d->movie ? d->movie->CurrentFrame() : 0;
}
bool TFlashPlayerControl::IsPlaying() const {
  if (d->webMovie) return d->webMovie->frameCount > 1;
  return d->movie && d->movie->Playing() && d->movie->TotalFrames() > 1;
}

WideString TFlashPlayerControl::GetVariable(const WideString& name) const {
  if (d->web) {
    std::optional<WideString> value;
    if (d->webMovie) value = d->web->GetVariable(name);
    if (!value) throw EFlashError("movie variable not found: " + text::WideToAnsi(name));
    return *value;
  }
  const as::Value* value = d->movie ? d->movie->FindVariable(name) : nullptr;
  if (!value) throw EFlashError("movie variable not found: " + text::WideToAnsi(name));
  return as::ToString(*value, d->movie->Movie().version);
}

void TFlashPlayerControl::SetFlashVars(const WideString& assignment) {
  d->flashVars = assignment;
  const auto eq = assignment.find(u'=');
  if (eq == WideString::npos || eq == 0) return;
  if (d->web) {
    if (d->webMovie) d->web->SetVariable(assignment.substr(0, eq), assignment.substr(eq + 1));
    return;
  }
  if (!d->movie) return;
  d->movie->SetVariable(std::u16string_view(assignment).substr(0, eq),
                        as::Value::String(assignment.substr(eq + 1)));
}

WideString TFlashPlayerControl::FlashVars() const { return d->flashVars; }

void TFlashPlayerControl::SetMenu(bool on) { d->menu = on; }
bool TFlashPlayerControl::Menu() const { return d->menu; }
void TFlashPlayerControl::SetLoop(bool on) { d->loop = on; }
bool TFlashPlayerControl::Loop() const { return d->loop; }

void TFlashPlayerControl::SetReturnValue(const WideString& value) { d->returnValue = value; }
WideString TFlashPlayerControl::ReturnValue() const { return d->returnValue; }

std::uint32_t TFlashPlayerControl::BackgroundColor() const {
  if (d->webMovie) return d->webMovie->background;
  return d->movie ? d->movie->Movie().background : 0xFFFFFF;
}

QWidget* TFlashPlayerControl::Widget() const {
  if (d->web) return d->web->Widget();
  return d->view.data();
}

void TFlashPlayerControl::Tick() {
  const auto m = d->movie;
  if (!m) return;
  m->Tick(d->loop);
  if (m->Detached()) return;  // a handler destroyed the player or replaced the movie
  d->SyncTimer();
}

void TFlashPlayerControl::Play() {
  if (!d->movie) return;
  d->movie->Play();
  d->SyncTimer();
}

void TFlashPlayerControl::Stop() {
  if (!d->movie) return;
  d->movie->Stop();
  d->SyncTimer();
}

WideString TFlashPlayerControl::CallExternal(const WideString& request) {
  d->returnValue.clear();
  QPointer<TFlashPlayerControl> alive(this);
  if (TFlashCallEvent handler = OnFlashCall) handler(this, request);
  if (!alive) return {};
  return d->returnValue;
}

} // namespace flash
