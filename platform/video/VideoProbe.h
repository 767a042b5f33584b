// Our layer over GStreamer: the playback pipeline of a video file and the
// test, made before a video window opens, whether the file can be played.
// GStreamer is started once, on first use.
#pragma once

#include <string>

typedef struct _GstElement GstElement;

namespace video {

// Starts GStreamer once; answers whether it is usable.
bool Initialize();

enum class State { Null, Ready, Paused, Playing };

// A playback pipeline (playbin) for one file. Destroying it stops it: it is
// set to the null state, which ends its streaming threads, and released.
class Pipeline {
public:
  // posixPath: absolute or relative to the current directory.
  explicit Pipeline(const std::string& posixPath);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // The pipeline exists (GStreamer started, playbin made, the path a URI).
  bool IsValid() const { return element_ != nullptr; }

  // Audio and video go to sinks that discard them: nothing is shown or heard.
  void UseFakeSinks();

  // Asks for the state and waits, at most timeoutMs, until the pipeline
  // reports it. false when it is refused, an error is posted or the time runs
  // out (the pipeline then stays where it got to; Stop or the destructor
  // ends it).
  bool ChangeState(State target, int timeoutMs);

  // Back to the null state at once.
  void Stop();

  // The playbin itself, for a window that adds its own sinks.
  GstElement* Element() const { return element_; }

private:
  GstElement* element_ = nullptr;
};

// Whether the file plays: a pipeline with discarding sinks reaches the paused
// state (the sinks have received decoded data) within timeoutMs. Every
// failure (a missing file, no demuxer or decoder, an error, the time-out)
// answers false; nothing of the test is left running.
bool CanRender(const std::string& posixPath, int timeoutMs);

} // namespace video
