// The engine beneath a player (TFlashPlayerControl): what plays its movie.
// The player reads the movie (SwfReader.h) and keeps its header; the engine
// plays it, tells the player what the movie does, and answers what the
// player asks of the running movie. The program has one engine, Ruffle's
// (RuffleEngine.h); the in-process tests put a deterministic one of theirs
// in its place through SetEngineFactory.
#pragma once

#include "platform/Text.h"
#include "platform/flash/SwfReader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace flash {

class TFlashPlayerControl;

class PlayerEngine {
public:
  // What the engine tells the player around it. A handler that these calls
  // reach may do anything with the player, destroy it (and the engine) too:
  // the engine touches nothing of itself after such a call until it knows
  // that it still plays.
  class Host {
  public:
    virtual void FSCommand(const WideString& command, const WideString& args) = 0;
    // An external-interface call of the movie; answers what the handler gave.
    virtual WideString FlashCall(const WideString& request) = 0;
    virtual void Trace(const WideString& message) = 0;
    // Frame 1 of the movie has run.
    virtual void Started() = 0;
    // Left button pressed over the movie; mouse moved with it held.
    virtual void MouseDown(int x, int y) = 0;
    virtual void MouseDrag(int x, int y) = 0;
    // The player the engine plays for (its settings, such as Menu and Loop).
    virtual TFlashPlayerControl& Player() = 0;

  protected:
    ~Host() = default;
  };

  virtual ~PlayerEngine() = default;

  // The widget that shows the movie; nullptr for a throw-away player's.
  virtual QWidget* Widget() const = 0;

  // Plays the movie (a full file, uncompressed, as the SWF reader gives it)
  // in place of the one before. False when a handler called during the load
  // destroyed the player or loaded another movie: the caller must then not
  // touch the player any more.
  virtual bool Load(const std::shared_ptr<const swf::Movie>& movie) = 0;
  virtual void Unload() = 0;

  // 1-based frame the playhead is on; 0 without a movie.
  virtual int CurrentFrame() const = 0;
  virtual bool IsPlaying() const = 0;

  // The text of a root variable of the running movie; nothing without a
  // movie, for a variable it does not have, or when it cannot answer.
  virtual std::optional<WideString> GetVariable(const WideString& name) = 0;
  // Sets a root variable of the running movie (if any) to the text.
  virtual void SetVariable(const WideString& name, const WideString& value) = 0;

  // The running movie takes the variables that SetVariable hands it (its
  // scripts run and answer); an engine may ask the movie and wait a few
  // seconds for its answer.
  virtual bool HearsVariables() = 0;

  // Relative loads of the movie: the bytes of the file at the relative path
  // (UTF-8, as the movie wrote it), or nothing. Without a reader the movie
  // loads nothing relative; an engine that loads nothing ignores it.
  using ContentReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& relative)>;
  virtual void SetContentReader(ContentReader reader) = 0;

  // One frame time at once, and the playback controls; an engine that keeps
  // its own time does nothing here.
  virtual void Tick() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
};

// Makes the engine of a player: parent is where its widget goes, nullptr
// for a throw-away player (which no factory needs to serve: without an
// engine a player reads its movie's header alone).
using EngineFactory = std::function<std::unique_ptr<PlayerEngine>(QWidget* parent, PlayerEngine::Host& host)>;

// The engine of the players made from now on: the factory's, or with an
// empty one the program's own (Ruffle for visible players, none for
// throw-away ones). The in-process tests' seam.
void SetEngineFactory(EngineFactory factory);

} // namespace flash
