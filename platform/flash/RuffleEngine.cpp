/*
 * Fits the Ruffle player to the interface that the control expects: requests go down to player_,
 * and the movie's events go up to host_ unchanged, except printing, which is handled here. Whether
 * movie_ is set decides if variables are passed on and what the playhead queries answer.
 */
#include "platform/flash/RuffleEngine.h"

#include "platform/Dialogs.h"
#include "platform/flash/RufflePlayer.h"

#include <QPrinter>

namespace flash {
namespace {

class RuffleEngine final : public PlayerEngine, public ruffle::Host {
public:
  RuffleEngine(QWidget* parent, PlayerEngine::Host& host)
      : host_(host), player_(std::make_unique<ruffle::Player>(parent, this)) {}
  ~RuffleEngine() override { Unload(); }

  QWidget* Widget() const override { return player_->Widget(); }

  bool Load(const std::shared_ptr<const swf::Movie>& movie) override {
    movie_ = movie;
    // PrepareMovie works on a copy of the bytes, so the movie shared with the control stays as it
    // was parsed.
    player_->Load(ruffle::PrepareMovie(movie->bytes), movie->background);
    return true;
  }
  void Unload() override {
    // Asked only while a movie is held, so a second Unload, such as the destructor's, does
    // nothing.
    if (movie_) player_->Unload();
    movie_.reset();
  }

  // Derived from the header alone: 10 frames give frame 1 and playing, 1 frame gives frame 1 and
  // not playing, 0 frames give 0.
  int CurrentFrame() const override { return movie_ && movie_->frameCount > 0 ? 1 : 0; }
  bool IsPlaying() const override { return movie_ && movie_->frameCount > 1; }

  std::optional<WideString> GetVariable(const WideString& name) override {
    if (!movie_) return std::nullopt;
    return player_->GetVariable(name);
  }
  void SetVariable(const WideString& name, const WideString& value) override {
    if (movie_) player_->SetVariable(name, value);
  }

  bool HearsVariables() override { return movie_ && player_->Hears(); }
  void SetContentReader(ContentReader reader) override { player_->SetContentReader(std::move(reader)); }

  void Tick() override {}
  void Play() override {}
  void Stop() override {}

private:
  // ruffle::Host
  void FSCommand(const WideString& command, const WideString& args) override { host_.FSCommand(command, args); }
  // The handler behind this may destroy the engine, so nothing of it is used after the call.
  WideString FlashCall(const WideString& request) override { return host_.FlashCall(request); }
  void Started() override { host_.Started(); }
  void MouseDown(int x, int y) override { host_.MouseDown(x, y); }
  void MouseDrag(int x, int y) override { host_.MouseDrag(x, y); }
  // The movie's print action: the user sets the printer up, the drawn
  // movie goes to it.
  void PrintRequested() override {
    QPrinter printer;
    if (!Dialogs().PrintDialog(printer)) return;
    player_->Print(printer);
  }

  PlayerEngine::Host& host_;
  std::unique_ptr<ruffle::Player> player_;
  std::shared_ptr<const swf::Movie> movie_;  // the header of the movie it plays
};

} // namespace

std::unique_ptr<PlayerEngine> MakeRuffleEngine(QWidget* parent, PlayerEngine::Host& host) {
  // Decided once per player: one made before the files are available gets no engine later.
  if (!parent || !ruffle::Available()) return nullptr;
  return std::make_unique<RuffleEngine>(parent, host);
}

} // namespace flash
