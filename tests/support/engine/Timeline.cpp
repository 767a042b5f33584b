// The timeline of a movie and its root variables (the script interpreter
// itself is in Actions.cpp).
#include "MovieEngine.h"

namespace flash {

MovieEngine::MovieEngine(std::shared_ptr<const swf::Movie> movie, EngineHost* host)
    : movie_(std::move(movie)), host_(host) {}

void MovieEngine::Start() {
  if (TotalFrames() <= 0 || current_ != 0) return;
  EnterFrame(1);
  RunQueue();
}

void MovieEngine::Tick(bool loop) {
  // A current_ of 0 means that Start() has not entered a frame yet.
  if (busy_ || Detached() || !playing_ || current_ == 0) return;
  const int total = TotalFrames();
  if (total <= 1) return;
  int next = current_ + 1;
  if (next > total) {
    if (!loop) {
      // The playhead stays on the last frame; after a Play() the next tick ends here again unless
      // loop is set.
      playing_ = false;
      return;
    }
    next = 1;
  }
  EnterFrame(next);
  RunQueue();
}

void MovieEngine::Play() { playing_ = true; }
void MovieEngine::Stop() { playing_ = false; }

// Only moves the playhead and queues; the scripts run when RunQueue() drains them. The frame must
// lie in 1 to TotalFrames(), as it indexes the movie's frames.
void MovieEngine::EnterFrame(int frame) {
  current_ = frame;
  if (scriptsDisabled_) return;
  for (const auto& block : movie_->frames[static_cast<std::size_t>(frame - 1)].scripts) queue_.push_back(block);
}

void MovieEngine::Goto(int frame) {
  const int total = TotalFrames();
  if (total <= 0) return;
  if (frame < 1) frame = 1;
  if (frame > total) frame = total;
  if (frame == current_) return;  // staying on the frame runs nothing again
  EnterFrame(frame);
}

void MovieEngine::RunQueue() {
  if (busy_ || Detached()) return;
  // Keeps the engine (and with it the movie's bytes) alive for the whole
  // run, even when a handler drops the player's reference.
  const auto self = shared_from_this();
  busy_ = true;
  budget_ = kActionLimit;
  while (!queue_.empty() && !scriptsDisabled_) {
    // Copied and taken off before it runs, because the script may queue more blocks or Detach()
    // may clear the queue meanwhile.
    const swf::ActionBlock block = queue_.front();
    queue_.pop_front();
    const Outcome outcome = Execute(block);
    if (outcome == Outcome::Detached) break;
    if (outcome == Outcome::Malformed) scriptsDisabled_ = true;
    // Going past a limit drops the waiting blocks but lets the scripts of frames entered later
    // run; a malformed block disables them for good.
    if (outcome != Outcome::Done) queue_.clear();
  }
  if (scriptsDisabled_ || Detached()) queue_.clear();
  busy_ = false;
}

std::u16string MovieEngine::RootName(std::u16string_view name) {
  // Prefixes are peeled off in any order and number: "_root./:x" becomes "x".
  for (;;) {
    if (name.substr(0, 6) == u"_root.") name.remove_prefix(6);
    else if (name.substr(0, 2) == u"/:") name.remove_prefix(2);
    else break;
  }
  return std::u16string(name);
}

const as::Value* MovieEngine::FindVariable(std::u16string_view name) const {
  const auto it = variables_.find(RootName(name));
  return it == variables_.end() ? nullptr : &it->second;
}

void MovieEngine::SetVariable(std::u16string_view name, as::Value value) {
  std::u16string key = RootName(name);
  if (key.empty()) return;
  variables_.insert_or_assign(std::move(key), std::move(value));
}

as::Value MovieEngine::ReadVariable(std::u16string_view name) const {
  // A variable that was set wins over the built-in of the same name.
  if (const as::Value* v = FindVariable(name)) return *v;
  const std::u16string key = RootName(name);
  if (key == u"_currentframe") return as::Value::Number(current_);
  if (key == u"_totalframes" || key == u"_framesloaded") return as::Value::Number(TotalFrames());
  return as::Value::Undefined();
}

void MovieEngine::Detach() {
  // The null host is the mark that Detached() reads; the block now running is RunQueue()'s own
  // copy, so clearing the queue leaves it intact.
  host_ = nullptr;
  queue_.clear();
}

} // namespace flash
