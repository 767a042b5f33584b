// avigen: writes small MJPEG videos (RIFF AVI, one video stream, with an
// index) for the tests of the video test and the video window.
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace avigen {

using Bytes = std::vector<std::uint8_t>;

// The pictures, all of the first one's size, as an AVI of framesPerSecond
// (1..1000). Empty when there is no picture or one cannot be encoded.
Bytes MjpegAvi(const std::vector<QImage>& pictures, int framesPerSecond);

// frames plain pictures of width x height, each of another colour, at
// framesPerSecond.
Bytes MjpegAvi(int width, int height, int frames, int framesPerSecond = 10);

} // namespace avigen
