// A playing pipeline for one video file: playbin with its pictures converted
// to 32-bit RGB and handed to the program by an application sink, and its
// sound sent to the audio output or discarded. The pictures arrive on
// GStreamer's streaming threads; the bus is read on the caller's (GUI)
// thread through Poll.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

typedef struct _GstElement GstElement;

namespace video {

enum class Audio { Device, Discard };

// The part of a player that its streaming threads use.
struct FrameSink;

enum class Event { None, EndOfStream, Error };

class Player {
public:
  // posixPath: absolute or relative to the current directory.
  Player(const std::string& posixPath, Audio audio);
  // Stops the pipeline (its streaming threads end, no picture arrives any
  // more) and releases it.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Called on a streaming thread for every picture, after it has become the
  // latest one. Set before Open; it must not call back into the player.
  void SetFrameHandler(std::function<void(const QImage&)> handler);

  // Builds the playback chain and waits, at most timeoutMs, until the first
  // picture is ready (the paused state). When the sound output refuses, the
  // file is tried once more with the sound discarded. false when the file
  // cannot be played; the pipeline is then stopped.
  bool Open(int timeoutMs);
  bool IsOpen() const { return open_; }

  // Size of the video picture (0 when the file has no picture that plays).
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The sound actually goes where this says (after a fallback: Discard).
  Audio AudioOutput() const { return audio_; }

  // Nothing happens unless the player is open. The state changes complete
  // asynchronously.
  void Play();
  void Pause();
  // Back to the beginning, paused on the first picture.
  void Stop();
  // To the null state: nothing of the pipeline runs any more (after an error).
  void Halt();

  // Position and length in milliseconds; -1 when unknown.
  std::int64_t PositionMs() const;
  std::int64_t DurationMs() const;

  // The next end-of-stream or error message of the bus, None when there is
  // none waiting. Caller's thread.
  Event Poll();

  // Pictures delivered so far.
  std::uint64_t FrameCount() const;

private:
  bool Build();
  bool Preroll(int timeoutMs);
  void Release();

  std::string path_;
  Audio audio_;
  GstElement* pipeline_ = nullptr;
  FrameSink* sink_ = nullptr;  // shared with the streaming threads; freed after the pipeline stopped
  std::function<void(const QImage&)> handler_;
  bool open_ = false;
  int width_ = 0;
  int height_ = 0;
};

} // namespace video
