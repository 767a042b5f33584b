// The Flash player control. A movie is a real SWF file (FWS plain, CWS
// zlib, ZWS LZMA). The player reads it with the SWF reader and plays it on
// its engine (PlayerEngine.h): Ruffle in a web view (RuffleEngine.h), which
// draws the movie, takes mouse and keyboard input and plays sound.
//
// Loading and counting frames need no GUI and no application object: a
// player created without a parent has no widget and no engine (a throw-away
// player that only tests files and streams, with the SWF reader alone).
#pragma once

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

class TFlashPlayerControl;
using TFSCommandEvent =
    std::function<void(TFlashPlayerControl* sender, const WideString& command, const WideString& args)>;
using TFlashCallEvent = std::function<void(TFlashPlayerControl* sender, const WideString& request)>;
using TTraceEvent = std::function<void(TFlashPlayerControl* sender, const WideString& message)>;
// A mouse event over the visible player, in the player's own coordinates.
using TPlayerMouseEvent = std::function<void(TFlashPlayerControl* sender, int x, int y)>;
using TPlayerNotifyEvent = std::function<void(TFlashPlayerControl* sender)>;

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
  // 1-based frame the playhead is on; 0 without a movie (and for a player
  // without an engine, which plays nothing).
  int CurrentFrame() const;
  bool IsPlaying() const;

  // What a movie set by SetMovie may load by a relative address (as a
  // Flash Player, against the movie's folder): the files below that
  // folder, read-only, reached through no link and no "..", except those
  // in or below the closed folders and the closed files (the program's own
  // data). A movie from a stream loads nothing relative; no movie loads an
  // absolute address, a local file or anything from the network.
  void SetClosedToMovie(std::vector<AnsiString> folders, std::vector<AnsiString> files);

  // The running movie takes the variables that SetFlashVars hands it: an
  // ActionScript 1/2 movie of version 6 or later whose scripts run (the
  // Ruffle engine may stop a script that runs too long, and with it the
  // movie's). It waits a few seconds at most for the movie's answer.
  bool HearsVariables();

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
  // On Ruffle the movie starts once its page is up (under a second); frame
  // 1 runs then, and OnMovieStarted tells when it has. Every fscommand and
  // external-interface call stops the movie until its handler returns;
  // FlashVars assigned during the handler are set in the movie before its
  // next action (for movies of script version 8 and later; for others from
  // the player's next tick). FlashVars assigned at other times reach the
  // movie at its next tick. GetVariable asks the running movie and waits
  // for its answer (at most a few seconds; not during the movie's own call).

  // Frame 1 of the movie has run.
  TPlayerNotifyEvent OnMovieStarted;
  //
  // An event handler may do anything with the player, destroy it included;
  // the script that raised the event then ends when the handler returns.

  // One frame time, run at once, and the playback controls: for an engine
  // that the player steps (the tests' engine); Ruffle keeps its own time
  // and ignores them.
  void Tick();
  void Play();
  void Stop();

  // The scripts' trace() output.
  TTraceEvent OnTrace;

  // Raises OnFlashCall with the XML request of an external-interface call
  // and answers what the handler gave to SetReturnValue (empty when it gave
  // nothing): what the engine does for the movie's calls, and how the tests
  // drive such a call.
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
