/*
 * Plays a video file through a GStreamer playbin and hands each decoded picture to a handler as a
 * QImage. Open builds the pipeline and waits until it is paused on its first picture; Play, Pause,
 * Stop, Halt and the queries do nothing useful before that. Pictures arrive on GStreamer's
 * streaming threads, which reach the player only through the shared FrameSink, while errors and
 * the end of the stream wait on the bus until Poll fetches them. Release takes everything down and
 * also clears up after an Open that failed halfway.
 */
#include "platform/video/VideoPlayer.h"

#include "platform/video/VideoProbe.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace video {

// What the streaming threads share with the player: the program's handler
// and the count of pictures. It lives until the pipeline has stopped.
struct FrameSink {
  // Called on a streaming thread, not on the thread that owns the player; may be empty.
  std::function<void(const QImage&)> handler;
  // Atomic because streaming threads count up while FrameCount reads.
  std::atomic<std::uint64_t> frames{0};
};

namespace {

// The picture of a sample as a 32-bit RGB image of its own (the sample's
// memory goes back to GStreamer at once).
QImage ToImage(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return {};
  // The copy below assumes four bytes a pixel in a single plane, so another format gives a null
  // image.
  if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx) return {};
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return {};
  const int width = GST_VIDEO_FRAME_WIDTH(&frame);
  const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  // BGRx in memory is QImage's RGB32 (0xffRRGGBB words) on a little-endian
  // machine.
  QImage image(width, height, QImage::Format_RGB32);
  if (!image.isNull()) {
    const std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* line = image.scanLine(y);
      // Copied row by row because the stride may be longer than the row: at width 3 a row is 12
      // bytes, whatever padding follows it in the frame.
      std::memcpy(line, pixels + std::size_t(y) * std::size_t(stride), row);
      // The fourth byte of BGRx is undefined, but RGB32 wants 0xff there; at width 3 these are
      // bytes 3, 7 and 11.
      for (std::size_t x = 3; x < row; x += 4) line[x] = 0xff;
    }
  }
  gst_video_frame_unmap(&frame);
  return image;
}

// Takes over the reference of the pulled sample. The pull gives null once the stream has ended or
// stopped, and a picture that cannot be converted is neither counted nor handed on.
void Deliver(GstSample* sample, void* data) {
  if (!sample) return;
  auto* sink = static_cast<FrameSink*>(data);
  const QImage image = ToImage(sample);
  gst_sample_unref(sample);
  if (image.isNull()) return;
  sink->frames.fetch_add(1, std::memory_order_relaxed);
  if (sink->handler) sink->handler(image);
}

// Brings the first picture while the pipeline is still paused. The answer is OK even when no
// picture came of it, so one bad frame does not stop the stream.
GstFlowReturn OnPreroll(GstAppSink* appsink, gpointer data) {
  Deliver(gst_app_sink_pull_preroll(appsink), data);
  return GST_FLOW_OK;
}

GstFlowReturn OnSample(GstAppSink* appsink, gpointer data) {
  Deliver(gst_app_sink_pull_sample(appsink), data);
  return GST_FLOW_OK;
}

// videoconvert ! appsink(BGRx), as one bin with a ghost pad.
GstElement* MakeVideoSink(FrameSink* shared) {
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* appsink = gst_element_factory_make("appsink", "picture");
  if (!bin || !convert || !appsink) {
    // New elements carry a floating reference; sinking it first makes the unref free them.
    for (GstElement* e : {bin, convert, appsink})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return nullptr;
  }
  gst_bin_add_many(GST_BIN(bin), convert, appsink, nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  g_object_set(appsink, "caps", caps, "max-buffers", 2u, "sync", TRUE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = OnPreroll;
  callbacks.new_sample = OnSample;
  // No destroy notify is given: the FrameSink stays the player's and must outlive the streaming
  // threads.
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, shared, nullptr);
  if (!gst_element_link(convert, appsink)) {
    // The bin owns both elements by now, so dropping it frees them too.
    gst_object_unref(gst_object_ref_sink(bin));
    return nullptr;
  }
  GstPad* pad = gst_element_get_static_pad(convert, "sink");
  // playbin links to the bin through this pad, as the sink pad of videoconvert is not reachable
  // from outside.
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
  gst_object_unref(pad);
  return bin;
}

GstElement* MakeAudioSink(Audio audio) {
  GstElement* sink = audio == Audio::Device ? gst_element_factory_make("autoaudiosink", "sound") : nullptr;
  // Reached for Audio::Discard and also when autoaudiosink is not installed. With sync on, the
  // fakesink consumes sound at the pace of the clock.
  if (!sink) {
    sink = gst_element_factory_make("fakesink", "sound");
    if (sink) g_object_set(sink, "sync", TRUE, nullptr);
  }
  return sink;
}

void DrainBus(GstElement* pipeline) {
  if (GstBus* bus = gst_element_get_bus(pipeline)) {
    while (GstMessage* msg = gst_bus_pop(bus)) gst_message_unref(msg);
    gst_object_unref(bus);
  }
}

} // namespace

Player::Player(const std::string& posixPath, Audio audio) : path_(posixPath), audio_(audio) {}

Player::~Player() { Release(); }

void Player::SetFrameHandler(std::function<void(const QImage&)> handler) { handler_ = std::move(handler); }

// On failure the parts already stored in the members stay there; Open calls Release to clear them.
bool Player::Build() {
  if (path_.empty() || !Initialize()) return false;
  gchar* uri = gst_filename_to_uri(path_.c_str(), nullptr);
  if (!uri) return false;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    g_free(uri);
    return false;
  }
  pipeline_ = GST_ELEMENT(gst_object_ref_sink(playbin));
  sink_ = new FrameSink;
  // The handler is copied here, so one set later takes effect only with the next Build.
  sink_->handler = handler_;
  g_object_set(pipeline_, "uri", uri, nullptr);
  g_free(uri);
  GstElement* picture = MakeVideoSink(sink_);
  GstElement* sound = MakeAudioSink(audio_);
  if (!picture || !sound) {
    if (picture) gst_object_unref(gst_object_ref_sink(picture));
    if (sound) gst_object_unref(gst_object_ref_sink(sound));
    return false;
  }
  // playbin takes the floating references.
  g_object_set(pipeline_, "video-sink", picture, "audio-sink", sound, nullptr);
  return true;
}

bool Player::Preroll(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  bool ready = change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL;
  bool failed = change == GST_STATE_CHANGE_FAILURE;
  bool soundRefused = false;
  GstBus* bus = gst_element_get_bus(pipeline_);
  if (!bus) return false;
  GstObject* sound = nullptr;
  g_object_get(pipeline_, "audio-sink", &sound, nullptr);
  // Even a change that completed at once may have posted an error.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
    // Once the outcome is known the wait is zero and the loop only empties the queue. Until then
    // it is what remains of the time: with 5000 ms given and 1200 ms gone, 3800 ms.
    const GstClockTime wait = ready || failed || left.count() <= 0 ? 0 : GstClockTime(left.count());
    GstMessage* msg =
        gst_bus_timed_pop_filtered(bus, wait, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
    if (!msg) break;
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      failed = true;
      // autoaudiosink is a bin, so the error may come from the real sink inside it.
      if (sound && gst_object_has_as_ancestor(GST_MESSAGE_SRC(msg), sound)) soundRefused = true;
    } else if (GST_MESSAGE_SRC(msg) == GST_OBJECT(pipeline_)) {
      ready = true;
    }
    gst_message_unref(msg);
  }
  if (sound) gst_object_unref(sound);
  gst_object_unref(bus);
  if (ready && !failed) {
    GstState current = GST_STATE_VOID_PENDING;
    // Asks without waiting, to confirm that the pipeline really rests in the paused state.
    ready = gst_element_get_state(pipeline_, &current, nullptr, 0) != GST_STATE_CHANGE_FAILURE &&
            current == GST_STATE_PAUSED;
  }
  if (ready && !failed) return true;
  if (soundRefused) audio_ = Audio::Discard;  // the caller tries once more without sound
  return false;
}

bool Player::Open(int timeoutMs) {
  if (open_ || timeoutMs < 0) return open_;
  const Audio asked = audio_;
  bool ok = Build() && Preroll(timeoutMs);
  // True only if this attempt's Preroll blamed the sound. The second attempt gets the full timeout
  // again, so Open may take twice timeoutMs.
  if (!ok && asked == Audio::Device && audio_ == Audio::Discard) {
    Release();
    ok = Build() && Preroll(timeoutMs);
  }
  if (!ok) {
    Release();
    return false;
  }
  open_ = true;
  // The size comes from the caps agreed on at the appsink, which exist once a picture has
  // prerolled.
  GstElement* picture = nullptr;
  g_object_get(pipeline_, "video-sink", &picture, nullptr);
  if (picture) {
    if (GstElement* appsink = gst_bin_get_by_name(GST_BIN(picture), "picture")) {
      if (GstPad* pad = gst_element_get_static_pad(appsink, "sink")) {
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
          GstVideoInfo info;
          if (gst_video_info_from_caps(&info, caps)) {
            width_ = GST_VIDEO_INFO_WIDTH(&info);
            height_ = GST_VIDEO_INFO_HEIGHT(&info);
          }
          gst_caps_unref(caps);
        }
        gst_object_unref(pad);
      }
      gst_object_unref(appsink);
    }
    gst_object_unref(picture);
  }
  return true;
}

void Player::Release() {
  open_ = false;
  if (pipeline_) {
    // The null state ends the streaming threads; only then may the shared
    // part go.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }
  delete sink_;
  sink_ = nullptr;
}

void Player::Play() {
  if (open_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void Player::Pause() {
  if (open_) gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void Player::Stop() {
  if (!open_) return;
  // Through the ready state the file starts over; messages of the run that
  // ended (its end of stream) no longer apply.
  gst_element_set_state(pipeline_, GST_STATE_READY);
  // Drained before the next state change, so that no message of the new run is lost.
  DrainBus(pipeline_);
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void Player::Halt() {
  // The pipeline is kept and open_ stays set; freeing is left to Release.
  if (open_) gst_element_set_state(pipeline_, GST_STATE_NULL);
}

std::int64_t Player::PositionMs() const {
  gint64 at = 0;
  if (!open_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at) || at < 0) return -1;
  // Nanoseconds to whole milliseconds, rounded down: 1,999,999 gives 1.
  return at / GST_MSECOND;
}

std::int64_t Player::DurationMs() const {
  gint64 length = 0;
  if (!open_ || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length) || length < 0) return -1;
  return length / GST_MSECOND;
}

Event Player::Poll() {
  if (!open_) return Event::None;
  GstBus* bus = gst_element_get_bus(pipeline_);
  if (!bus) return Event::None;
  Event event = Event::None;
  // Messages of other kinds ahead of the match are discarded. One call reports one event at most.
  if (GstMessage* msg = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
    event = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS ? Event::EndOfStream : Event::Error;
    gst_message_unref(msg);
  }
  gst_object_unref(bus);
  return event;
}

std::uint64_t Player::FrameCount() const { return sink_ ? sink_->frames.load(std::memory_order_relaxed) : 0; }

} // namespace video
