/*
 * Tests a video file by driving a GStreamer playbin to a wanted state and listening on its bus for
 * the outcome. CanRender builds a Pipeline on its stack, swaps the sinks, then lets ChangeState
 * wait on the calling thread. A constructor that gives up leaves element_ null, and the methods
 * here check for that before touching GStreamer.
 */
#include "platform/video/VideoProbe.h"

#include <gst/gst.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>

namespace video {

bool Initialize() {
  // Concurrent first callers wait for the one attempt; a failed start is remembered, not retried.
  static std::once_flag once;
  static bool usable = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    usable = gst_init_check(nullptr, nullptr, &error) != FALSE;
    if (error) g_error_free(error);
  });
  return usable;
}

namespace {
GstState ToGst(State s) {
  switch (s) {
  case State::Null: return GST_STATE_NULL;
  case State::Ready: return GST_STATE_READY;
  case State::Paused: return GST_STATE_PAUSED;
  case State::Playing: return GST_STATE_PLAYING;
  }
  return GST_STATE_NULL;
}
} // namespace

Pipeline::Pipeline(const std::string& posixPath) {
  if (posixPath.empty() || !Initialize()) return;
  gchar* uri = gst_filename_to_uri(posixPath.c_str(), nullptr);
  if (!uri) return;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (playbin) {
    // The factory returns a floating reference; sinking it makes this object an owner, matched by
    // the unref in the destructor.
    gst_object_ref_sink(playbin);
    g_object_set(playbin, "uri", uri, nullptr);
    element_ = playbin;
  }
  g_free(uri);
}

Pipeline::~Pipeline() {
  if (!element_) return;
  // GStreamer requires an element to be in the null state before its last reference goes.
  Stop();
  gst_object_unref(element_);
}

void Pipeline::UseFakeSinks() {
  if (!element_) return;
  // playbin takes the floating references of the new sinks.
  if (GstElement* audio = gst_element_factory_make("fakesink", nullptr)) g_object_set(element_, "audio-sink", audio, nullptr);
  if (GstElement* picture = gst_element_factory_make("fakesink", nullptr))
    g_object_set(element_, "video-sink", picture, nullptr);
}

bool Pipeline::ChangeState(State target, int timeoutMs) {
  if (!element_ || timeoutMs < 0) return false;
  const GstState wanted = ToGst(target);
  if (gst_element_set_state(element_, wanted) == GST_STATE_CHANGE_FAILURE) return false;

  GstBus* bus = gst_element_get_bus(element_);
  if (!bus) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool reached = false;
  bool failed = false;
  {
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    // A zero timeout only asks, without waiting. It catches a pipeline already in the wanted
    // state, which may post no new message.
    if (gst_element_get_state(element_, &current, &pending, 0) == GST_STATE_CHANGE_SUCCESS && current == wanted)
      reached = true;
  }
  // Even a change that completed at once may have posted an error; drain
  // what is there, then wait for the pipeline's own report.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
    // Each wait gets only what remains: with timeoutMs 500 and 200 ms spent, 300 ms. Once the
    // state is reached the wait is 0, so the loop just empties the bus.
    const GstClockTime wait = reached || left.count() <= 0 ? 0 : static_cast<GstClockTime>(left.count());
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, wait, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_STATE_CHANGED));
    if (!msg) break;
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      failed = true;
    } else if (GST_MESSAGE_SRC(msg) == GST_OBJECT(element_)) {
      // Elements inside playbin post state changes too, so only the pipeline's own count. Going
      // from Null to Paused first reports Ready, which does not match.
      GstState oldState, newState, pendingState;
      gst_message_parse_state_changed(msg, &oldState, &newState, &pendingState);
      if (newState == wanted) reached = true;
    }
    gst_message_unref(msg);
    if (failed) break;
  }
  gst_object_unref(bus);
  // An error found while draining outweighs a state already reached.
  return reached && !failed;
}

void Pipeline::Stop() {
  if (element_) gst_element_set_state(element_, GST_STATE_NULL);
}

bool CanRender(const std::string& posixPath, int timeoutMs) {
  try {
    struct stat st;
    if (posixPath.empty() || ::stat(posixPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    Pipeline pipeline(posixPath);
    if (!pipeline.IsValid()) return false;
    pipeline.UseFakeSinks();
    // The result is computed before the local pipeline's destructor stops it.
    return pipeline.ChangeState(State::Paused, timeoutMs);
  } catch (...) {
    return false;
  }
}

} // namespace video
