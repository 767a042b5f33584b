// A picture for the tests: a JPEG file of one colour, made with libjpeg.
#pragma once

#include "platform/jpeg/Jpeg.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testing_support {

inline std::vector<std::uint8_t> SolidJpeg(int width, int height, QRgb colour, int quality = 80) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(jpeg::Encode(image, quality, out));
  return out;
}

} // namespace testing_support
