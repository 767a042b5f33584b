// Shared by the video window's tests: generated videos on disk and a bounded
// wait that keeps the event loop running.
#pragma once

#include "TestSupport.h"
#include "tools/avigen/avigen.h"
#include "viewers/uVideoViewer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <string>

namespace video_tests {

// Generous: the pipelines run on a loaded machine under sanitizers too.
inline constexpr int kWaitMs = 10000;

// Runs the event loop until the condition holds or timeoutMs has passed;
// answers the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() >= timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Keeps the event loop running for ms milliseconds.
inline void Spin(int ms) {
  QElapsedTimer clock;
  clock.start();
  WaitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// Lets the windows that closed themselves be deleted.
inline void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Writes a generated video to path; the sound of every viewer is discarded
// (the tests need no sound card).
inline void WriteVideo(const std::string& path, int width, int height, int frames, int framesPerSecond) {
  TVideoViewer::SetDiscardAudio(true);
  testing_support::WriteFile(path, avigen::MjpegAvi(width, height, frames, framesPerSecond));
}

} // namespace video_tests
