// The script engine of the tests' players (ScriptEngine.h). One loaded
// movie as it plays: its timeline, its root variables and the interpreter
// of its frame scripts. The player holds it in a shared_ptr, and
// so does every script of it that is running: a script suspended in an event
// handler keeps the movie alive even when the handler replaces the movie or
// destroys the player (the player then detaches the engine, and the script
// ends as soon as the handler returns).
//
// Re-entrancy: the scripts of one movie run from one queue. While one of
// them is running, and that includes the time it is suspended in an
// OnFSCommand handler that runs a nested message loop, the movie is busy:
// timer ticks of this movie are skipped (its timeline stands still until the
// script has ended, as a movie does not advance while its own script runs),
// and frames entered by a goto are queued and run by the queue that is
// already draining. Other movies play on. Variables may be set from outside
// at any time (FlashVars); a script sees the new value from its next action.
#pragma once

#include "platform/flash/SwfReader.h"
#include "Values.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace flash {

// What the scripts ask of the player around them.
class EngineHost {
public:
  virtual void FSCommand(const std::u16string& command, const std::u16string& args) = 0;
  virtual void Trace(const std::u16string& message) = 0;
  // A script stopped or restarted the timeline: the timer follows at once.
  virtual void PlayStateChanged() = 0;

protected:
  ~EngineHost() = default;
};

class MovieEngine : public std::enable_shared_from_this<MovieEngine> {
public:
  // Actions one run of the script queue may execute (a frame entry together
  // with the frames its gotos enter); a script that goes past it is stopped,
  // and the rest of the queue with it, like a player's script time limit.
  static constexpr long kActionLimit = 100000;
  // Values on the stack and characters in one text; a script that goes past
  // either is stopped as with the action limit.
  static constexpr std::size_t kMaxStack = 65536;
  static constexpr std::size_t kMaxString = 1u << 20;

  MovieEngine(std::shared_ptr<const swf::Movie> movie, EngineHost* host);

  const swf::Movie& Movie() const { return *movie_; }
  int TotalFrames() const { return movie_->frameCount; }
  int CurrentFrame() const { return current_; }
  bool Playing() const { return playing_; }
  bool Busy() const { return busy_; }
  bool ScriptsDisabled() const { return scriptsDisabled_; }

  // Enters frame 1 and runs its scripts.
  void Start();
  // One frame time: a playing movie moves to its next frame (to frame 1
  // after the last one when loop is set, else it stops there) and runs that
  // frame's scripts. A movie of one frame stays on it and runs nothing more.
  // Nothing happens while the movie is busy.
  void Tick(bool loop);
  void Play();
  void Stop();

  // Root variables: "_root." and "/:" before a name name the same variable.
  static std::u16string RootName(std::u16string_view name);
  const as::Value* FindVariable(std::u16string_view name) const;
  void SetVariable(std::u16string_view name, as::Value value);

  // The player lets go of the movie: no more callbacks, and a suspended
  // script ends when its handler returns.
  void Detach();
  bool Detached() const { return host_ == nullptr; }

private:
  enum class Outcome { Done, Limit, Malformed, Detached };

  void EnterFrame(int frame);
  void Goto(int frame);  // the playhead moves at once, the scripts are queued
  void RunQueue();
  Outcome Execute(const swf::ActionBlock& block);
  as::Value ReadVariable(std::u16string_view name) const;

  std::shared_ptr<const swf::Movie> movie_;
  EngineHost* host_;
  int current_ = 0;
  bool playing_ = true;
  bool busy_ = false;
  bool scriptsDisabled_ = false;  // a malformed action record stopped them for good
  long budget_ = 0;
  std::deque<swf::ActionBlock> queue_;
  std::map<std::u16string, as::Value, std::less<>> variables_;
  std::vector<std::u16string> constants_;
  as::Value registers_[4];
};

} // namespace flash
