// The Flash player control. A movie is a real SWF file (FWS plain, CWS
// zlib, ZWS LZMA). A visible player plays it on one of two engines:
// - Ruffle in a web view (RufflePlayer.h): what the program runs; it draws
//   the movie, takes mouse and keyboard input and plays sound;
// - our script engine (MovieEngine.h): plays the timeline on a Qt timer and
//   runs the frame scripts, drawing only the background colour; in-process
//   tests select it to drive movies deterministically by Tick().
//
// Loading and counting frames need no GUI and no application object: a
// player created without a parent has no widget and no timer (a throw-away
// player that only tests files and streams, with the SWF reader alone).
#pragma once

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace flash {

// Raised by the player: a variable the movie does not have, an engine that
// was never started, a damaged engine descriptor.
class EFlashError : public Exception {
public:
  using Exception::Exception;
};

// The engine's files have no place: the user's runtime folder, or the
// engine's folder in it, cannot be used (the engine itself is whole).
class EFlashFolderError : public EFlashError {
public:
  EFlashFolderError(const std::string& folder, const std::string& reason)
      : EFlashError("flash engine folder " + folder + ": " + reason), Folder(folder), Reason(reason) {}
  std::string Folder;  // native path
  std::string Reason;  // the system's words
};

// Hands the player engine its code (the program's resource "FLASHOCX"),
// read from the stream's start. The engine keeps what it needs, so the caller
// may free the stream at once. Raises EFlashError when the stream is not a
// valid engine descriptor. Until it has succeeded no player loads a movie.
void SetFlashCodeStream(const TMemoryStream& stream);
bool EngineReady();
// Forgets the engine (tests).
void ResetEngine();

// Called before the application object is made: what the player engine
// needs to be set up first.
void PrepareApplication();

// The engine of visible players created from now on. Ruffle is the default;
// when its files are missing, visible players fall back to the script engine.
enum class EngineKind { Ruffle, Script };
void SelectEngine(EngineKind kind);
EngineKind SelectedEngine();

class TFlashPlayerControl;
using TFSCommandEvent =
    std::function<void(TFlashPlayerControl* sender, const WideString& command, const WideString& args)>;
using TFlashCallEvent = std::function<void(TFlashPlayerControl* sender, const WideString& request)>;
using TTraceEvent = std::function<void(TFlashPlayerControl* sender, const WideString& message)>;
// A mouse event over the visible player, in the player's own coordinates.
using TPlayerMouseEvent = std::function<void(TFlashPlayerControl* sender, int x, int y)>;
using TPlayerNotifyEvent = std::function<void(TFlashPlayerControl* sender)>;

class MovieEngine; // the parsed movie with its timeline and script state

class TFlashPlayerControl : public QObject {
  Q_OBJECT
public:
  // With a parent the player gets a widget, a child of parent, that shows
  // the movie; without one it is a throw-away player that is never shown.
  explicit TFlashPlayerControl(QWidget* parent = nullptr);
  ~TFlashPlayerControl() override;

  // Movie: the full path of a movie file; setting it loads and plays it.
  void SetMovie(const WideString& path);
  WideString Movie() const;
  // Plays the whole content of the stream (from its start) as the movie of
  // the layer (only layer 0 is used).
  void LoadLayerFromStream(int layer, const TMemoryStream& stream);

  // The header's frame count of a movie that parses; 0 for anything else.
  int TotalFrames() const;
  // 1-based frame the playhead is on; 0 without a movie.
  int CurrentFrame() const;
  bool IsPlaying() const;

  // The text of a movie variable; raises EFlashError when it does not exist.
  WideString GetVariable(const WideString& name) const;
  // "name=value": sets the root variable name to the text value (split at
  // the first "="; a text without a name sets nothing). It goes to the
  // running movie only: without one, or for a movie loaded later, it does
  // nothing.
  void SetFlashVars(const WideString& assignment);
  WideString FlashVars() const;

  void SetMenu(bool on);
  bool Menu() const;
  void SetLoop(bool on);
  bool Loop() const;

  // The answer to the OnFlashCall being served.
  void SetReturnValue(const WideString& value);
  WideString ReturnValue() const;

  // 0xRRGGBB of the movie's SetBackgroundColor tag; white without one.
  std::uint32_t BackgroundColor() const;

  // The visible player, or nullptr for a throw-away player.
  QWidget* Widget() const;

  // Events, raised on the GUI thread while it processes messages.
  TFSCommandEvent OnFSCommand;
  TFlashCallEvent OnFlashCall;

  // --- Additions of our player -------------------------------------------
  //
  // Script engine: a movie enters frame 1 as it is loaded: the scripts of
  // frame 1 run (and may raise OnFSCommand) before SetMovie or
  // LoadLayerFromStream returns, so variables that frame 1 sets can be read
  // right after the load. Then the timeline plays at the movie's frame rate
  // on a timer of the visible player; a throw-away player has no timer and
  // moves only by Tick().
  //
  // Ruffle: the movie starts once its page is up (under a second); frame 1
  // runs then, and OnMovieStarted tells when it has. Every fscommand and
  // external-interface call stops the movie until its handler returns;
  // FlashVars assigned during the handler are set in the movie before its
  // next action (for movies of script version 8 and later; for others from
  // the player's next tick). FlashVars assigned at other times reach the
  // movie at its next tick. GetVariable asks the running movie and waits
  // for its answer (at most a few seconds; not during the movie's own call).
  // Tick, Play and Stop act on the script engine only.

  // Frame 1 of the movie has run (script engine: inside the load).
  TPlayerNotifyEvent OnMovieStarted;
  //
  // An event handler may do anything with the player, destroy it included;
  // the script that raised the event then ends when the handler returns.
  // While a script of the movie waits for its handler (for example in the
  // nested loop of a message box), the movie's own timer ticks are skipped;
  // the timelines of other players go on.

  // One frame time, run at once (what the timer does): tests and headless
  // players use it to play deterministically.
  void Tick();
  void Play();
  void Stop();

  // The scripts' trace() output.
  TTraceEvent OnTrace;

  // Raises OnFlashCall with the XML request of an external-interface call
  // and answers what the handler gave to SetReturnValue (empty when it gave
  // nothing). The frame scripts' action set has no way to call out, so this
  // is how the host side (and the tests) drive the call.
  WideString CallExternal(const WideString& request);

  // Left button pressed over the visible player; mouse moved over it while
  // the left button is held.
  TPlayerMouseEvent OnMouseDownEx;
  TPlayerMouseEvent OnMouseMoveEx;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace flash
