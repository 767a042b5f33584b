/*
 * Puts the public player control on top of an exchangeable engine. Calls go down from the control
 * through its Impl to the engine, and events come back through the Impl's host side to the
 * handlers set on the control. A load first drops the old movie, then parses the bytes, and hands
 * the result to the engine if there is one. The engine is chosen once, when the control is made,
 * so a factory has to be set before that. Without an engine the control still answers from the
 * parsed header and its own stored settings.
 */
#include "platform/flash/FlashPlayer.h"

#include "platform/Files.h"
#include "platform/flash/Engine.h"
#include "platform/flash/PlayerEngine.h"
#include "platform/flash/RuffleEngine.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace flash {
namespace {

// The relative loads of a movie from the folder (see SetClosedToMovie).
PlayerEngine::ContentReader ContentBelow(const AnsiString& folder, const std::vector<AnsiString>& closedFolders,
                                         const std::vector<AnsiString>& closedFiles) {
  // Captures copies of the folder and both lists, so the reader stays valid after the caller's are
  // gone and keeps the closed places it was made with.
  return [=](const std::string& relativeUtf8) -> std::optional<std::vector<std::uint8_t>> {
    // The file calls take 8-bit names; a path that does not fit is refused before it is converted.
    if (!text::Representable8(relativeUtf8)) return std::nullopt;
    const AnsiString relative = text::Utf8ToAnsi(relativeUtf8);
    for (const auto& closed : closedFolders)
      if (fs1251::IsInside(folder + relative, closed)) return std::nullopt;
    fs1251::FileIdentity identity;
    auto bytes = fs1251::ReadFileBelow(folder, relative, &identity);
    // Compared by identity and not by name, so a closed file reached under another spelling is
    // refused too, although its bytes have been read by then.
    for (const auto& closed : closedFiles)
      if (bytes && fs1251::IdentityOf(closed) == identity) return std::nullopt;
    return bytes;
  };
}

// A local static is made at its first use, so the factory can be set at any point of program
// start. It begins empty, which selects Ruffle.
EngineFactory& Factory() {
  static EngineFactory factory;
  return factory;
}

} // namespace

void SetEngineFactory(EngineFactory factory) { Factory() = std::move(factory); }

struct TFlashPlayerControl::Impl final : PlayerEngine::Host {
  // The control's d is not set yet while this runs, so an engine must not call back into the host
  // from its own creation.
  Impl(TFlashPlayerControl* owner, QWidget* parent) : q(owner), info(CurrentEngine()) {
    engine = Factory() ? Factory()(parent, *this) : MakeRuffleEngine(parent, *this);
    // A visible player made before the engine is ready shows white, nothing more.
    if (parent && !engine) {
      blank = new QWidget(parent);
      QPalette white = blank->palette();
      white.setColor(QPalette::Window, Qt::white);
      blank->setPalette(white);
      blank->setAutoFillBackground(true);
    }
  }
  ~Impl() { Unload(); }

  TFlashPlayerControl* q;
  std::shared_ptr<const EngineInfo> info;  // the engine's files when the player was made
  std::unique_ptr<PlayerEngine> engine;
  std::shared_ptr<const swf::Movie> movie;  // the header of the movie loaded
  // The parent may delete this widget first; the QPointer is then null and the control's
  // destructor deletes nothing.
  QPointer<QWidget> blank;
  WideString moviePath;
  std::vector<AnsiString> closedFolders, closedFiles;
  WideString flashVars;
  WideString returnValue;
  bool menu = true;
  bool loop = true;

  // PlayerEngine::Host: each event's handler is copied first, as it may
  // reassign the event or destroy the player.
  void FSCommand(const WideString& command, const WideString& args) override {
    if (TFSCommandEvent handler = q->OnFSCommand) handler(q, command, args);
  }
  WideString FlashCall(const WideString& request) override { return q->CallExternal(request); }
  void Trace(const WideString& message) override {
    if (TTraceEvent handler = q->OnTrace) handler(q, message);
  }
  void Started() override {
    if (TPlayerNotifyEvent handler = q->OnMovieStarted) handler(q);
  }
  void MouseDown(int x, int y) override {
    if (TPlayerMouseEvent handler = q->OnMouseDownEx) handler(q, x, y);
  }
  void MouseDrag(int x, int y) override {
    if (TPlayerMouseEvent handler = q->OnMouseMoveEx) handler(q, x, y);
  }
  TFlashPlayerControl& Player() override { return *q; }

  void Unload() {
    if (engine) engine->Unload();
    movie.reset();
  }

  // Replaces the movie by the one in the bytes (none when they are no
  // movie, or the engine's files were not ready) and plays it. Returns false
  // when a handler called during the load destroyed the player or loaded
  // another movie: the caller must then not touch the control any more.
  bool Load(const std::uint8_t* data, std::size_t size) {
    // The old movie goes before the new bytes are looked at, so a load that fails leaves the
    // player empty, not on the previous movie.
    Unload();
    if (!info) return true;
    auto parsed = swf::ParseMovie(data, size);
    if (!parsed) return true;
    // Kept before the engine starts, so a handler called during the load already sees the new
    // header. After the engine's Load returns false this Impl may be gone, hence nothing follows
    // it.
    movie = parsed;
    return engine ? engine->Load(parsed) : true;
  }
};

TFlashPlayerControl::TFlashPlayerControl(QWidget* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, parent)) {}

TFlashPlayerControl::~TFlashPlayerControl() {
  // The engine holds a reference to the Impl as its host, so it is ended while the Impl and the
  // control's events still exist. The Unload in ~Impl then finds no engine.
  d->Unload();
  d->engine.reset();
  delete d->blank.data();
}

void TFlashPlayerControl::SetMovie(const WideString& path) {
  d->moviePath = path;
  if (d->engine) {
    const AnsiString file = text::WideToAnsi(path);
    const auto sep = file.find_last_of("\\/");
    // The reader is in place before the load, as the movie may ask for files at once. The
    // separator stays on the folder because relative paths are appended directly: "C:\a\b.swf"
    // gives "C:\a\". A bare file name gives an empty reader.
    d->engine->SetContentReader(sep == AnsiString::npos ? PlayerEngine::ContentReader{}
                                                        : ContentBelow(file.substr(0, sep + 1), d->closedFolders,
                                                                       d->closedFiles));
  }
  const auto bytes = fs1251::ReadAll(text::WideToAnsi(path));
  // An unreadable file still ends the old movie, while Movie() keeps the new path.
  if (!bytes) {
    d->Unload();
    return;
  }
  d->Load(bytes->data(), bytes->size());
}

WideString TFlashPlayerControl::Movie() const { return d->moviePath; }

// Takes effect at the next SetMovie, which copies the lists into its reader; a movie already
// loaded keeps the earlier ones.
void TFlashPlayerControl::SetClosedToMovie(std::vector<AnsiString> folders, std::vector<AnsiString> files) {
  d->closedFolders = std::move(folders);
  d->closedFiles = std::move(files);
}

bool TFlashPlayerControl::HearsVariables() { return d->movie && d->engine && d->engine->HearsVariables(); }

void TFlashPlayerControl::LoadLayerFromStream(int layer, const TMemoryStream& stream) {
  if (layer != 0) return;  // only layer 0 is used
  d->moviePath.clear();
  // Takes away the folder of a movie set earlier by path, which the stream's movie must not read
  // from.
  if (d->engine) d->engine->SetContentReader({});
  d->Load(stream.Memory(), stream.Size());
}

int TFlashPlayerControl::TotalFrames() const { return d->movie ? d->movie->frameCount : 0; }
int TFlashPlayerControl::CurrentFrame() const { return d->engine ? d->engine->CurrentFrame() : 0; }
bool TFlashPlayerControl::IsPlaying() const { return d->engine && d->engine->IsPlaying(); }

WideString TFlashPlayerControl::GetVariable(const WideString& name) const {
  std::optional<WideString> value;
  if (d->engine) value = d->engine->GetVariable(name);
  // The same error covers a missing engine, a missing movie and an unknown name.
  if (!value) throw EFlashError("movie variable not found: " + text::WideToAnsi(name));
  return *value;
}

void TFlashPlayerControl::SetFlashVars(const WideString& assignment) {
  d->flashVars = assignment;
  const auto eq = assignment.find(u'=');
  // The text is already stored, so FlashVars() returns it even when nothing is set. "a=b=c" sets a
  // to "b=c"; "=x" sets nothing.
  if (eq == WideString::npos || eq == 0) return;
  if (d->engine) d->engine->SetVariable(assignment.substr(0, eq), assignment.substr(eq + 1));
}

WideString TFlashPlayerControl::FlashVars() const { return d->flashVars; }

void TFlashPlayerControl::SetMenu(bool on) { d->menu = on; }
bool TFlashPlayerControl::Menu() const { return d->menu; }
void TFlashPlayerControl::SetLoop(bool on) { d->loop = on; }
bool TFlashPlayerControl::Loop() const { return d->loop; }

void TFlashPlayerControl::SetReturnValue(const WideString& value) { d->returnValue = value; }
WideString TFlashPlayerControl::ReturnValue() const { return d->returnValue; }

std::uint32_t TFlashPlayerControl::BackgroundColor() const { return d->movie ? d->movie->background : 0xFFFFFF; }

QWidget* TFlashPlayerControl::Widget() const { return d->engine ? d->engine->Widget() : d->blank.data(); }

void TFlashPlayerControl::Tick() {
  if (d->engine) d->engine->Tick();
}
void TFlashPlayerControl::Play() {
  if (d->engine) d->engine->Play();
}
void TFlashPlayerControl::Stop() {
  if (d->engine) d->engine->Stop();
}

WideString TFlashPlayerControl::CallExternal(const WideString& request) {
  // Cleared first, so a handler that sets no answer does not pass on the one from an earlier call.
  d->returnValue.clear();
  QPointer<TFlashPlayerControl> alive(this);
  if (TFlashCallEvent handler = OnFlashCall) handler(this, request);
  // The handler may have destroyed the control; d is read only when the QPointer shows that it
  // still exists.
  if (!alive) return {};
  return d->returnValue;
}

} // namespace flash
