// The video of a video window: a playback pipeline for one file whose
// pictures are painted by a child widget of the window that shows it, with
// play, pause, stop and the size of the video picture.
#pragma once

#include "platform/Text.h"
#include "platform/video/VideoPlayer.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>

class QTimer;

// The child widget that shows the video's pictures: the newest picture that
// the pipeline delivered, scaled to the widget's size (black before the
// first one).
class TVideoWindow : public QWidget {
  Q_OBJECT
public:
  explicit TVideoWindow(QWidget* parent);

  // Pictures painted so far (a picture painted twice counts twice).
  std::uint64_t FramesPainted() const { return framesPainted_; }

  // Hands over the newest picture (any thread); a repaint follows on the
  // GUI thread.
  void Deliver(QImage frame);

signals:
  void FramePainted();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::mutex mutex_;  // guards latest_ and repaintPending_
  QImage latest_;
  bool repaintPending_ = false;
  std::uint64_t framesPainted_ = 0;  // GUI thread only
};

class TVideoViewer {
public:
  // Builds the pipeline for the file (a program path), waits until its first
  // picture is ready and puts the video window at the top-left corner of the
  // owner. Always yields an object: when the file cannot be played the video
  // sizes are 0 and the operations do nothing.
  TVideoViewer(QWidget* owner, const AnsiString& filePath);
  // Ends the playback (the pipeline's threads are stopped) before the video
  // window goes.
  ~TVideoViewer();
  TVideoViewer(const TVideoViewer&) = delete;
  TVideoViewer& operator=(const TVideoViewer&) = delete;

  // Sizes of the video picture, read once after the pipeline was built; 0
  // when it was not.
  int VideoHeight = 0;
  int VideoWidth = 0;

  void Play();   // continues after a pause, starts from the beginning after a stop
  void Pause();
  void Stop();   // rewinds and stops; the first picture is shown again

  // The current size of the video window; 0 without a pipeline.
  int GetVideoWidth() const;
  int GetVideoHeight() const;
  void SetVideoWidth(int pixels);
  void SetVideoHeight(int pixels);

  // The playback position in milliseconds; -1 when it is not known.
  std::int64_t PositionMs() const;
  // The video has played to its end (cleared by Stop).
  bool Ended() const { return ended_; }
  // The pipeline reported an error and was stopped.
  bool Failed() const { return failed_; }
  // The widget that shows the pictures; null without a pipeline.
  TVideoWindow* VideoWindow() const { return window_; }

  // Sound goes to the system's audio output unless discarded (for every
  // viewer made afterwards); without an audio device the sound is discarded
  // anyway.
  static void SetDiscardAudio(bool discard);

private:
  void PollBus();

  std::unique_ptr<video::Player> player_;
  TVideoWindow* window_ = nullptr;  // child of the owner; freed here
  std::unique_ptr<QTimer> busTimer_;
  bool ended_ = false;
  bool failed_ = false;
};
