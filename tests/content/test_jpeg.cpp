// The libjpeg layer: header test, decoding at the zoom scales, colour
// spaces, encoding.
#include "platform/jpeg/Jpeg.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Four coloured quadrants: red, green / blue, white.
QImage Quadrants(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The halves come from integer division, so at w = 64 column 31 is still left and column 32
      // is already right; an odd size would give the extra column or row to the right or bottom
      // half.
      QRgb c = x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                         : (y < h / 2 ? qRgb(0, 255, 0) : qRgb(255, 255, 255));
      image.setPixel(x, y, c);
    }
  return image;
}

// A refused encode is recorded as a test failure but does not stop the caller, which then works on
// whatever out holds. The default of 95 keeps the loss small enough for the tolerance in
// ExpectNear.
Bytes Encoded(const QImage& image, int quality = 95) {
  Bytes out;
  EXPECT_TRUE(jpeg::Encode(image, quality, out));
  return out;
}

// Pictures that jpeg::Encode does not make, written with libjpeg itself:
// grey, CMYK with Adobe's marker (inks stored inverted), progressive colour.
enum class Raw { Grey, AdobeCmyk, Progressive };

// Runs the whole libjpeg compression cycle in memory, writing the same single-colour row h times,
// and answers a copy of the finished file. Every pixel being equal, a test may sample any point of
// the result.
Bytes RawJpeg(Raw kind, int w, int h) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which already reports its
  // own errors through it. The standard one ends the process on a fatal error, so no failure
  // returns here.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates the memory itself and replaces it when it must
  // grow; buffer and size are valid only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = kind == Raw::Grey ? 1 : kind == Raw::AdobeCmyk ? 4 : 3;
  cinfo.in_color_space = kind == Raw::Grey ? JCS_GRAYSCALE : kind == Raw::AdobeCmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. For CMYK input they keep four
  // components and switch on the Adobe marker.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // Must follow jpeg_set_defaults, which would otherwise reset the scan script to a sequential
  // one.
  if (kind == Raw::Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // One scanline of interleaved samples: 16 CMYK pixels take 64 entries.
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w * cinfo.input_components));
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < w; ++x) {
      switch (kind) {
      case Raw::Grey: row[x] = 200; break;
      case Raw::AdobeCmyk:  // red: no cyan, full magenta and yellow, no black; inverted
        row[4 * x + 0] = 255; row[4 * x + 1] = 0; row[4 * x + 2] = 0; row[4 * x + 3] = 255;
        break;
      case Raw::Progressive: row[3 * x + 0] = 0; row[3 * x + 1] = 0; row[3 * x + 2] = 255; break;
      }
    }
    JSAMPROW r = row.data();
    // This call advances next_scanline, which is what ends the loop.
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  // Destroying the compressor leaves the output memory to the caller, so it is freed here, after
  // the copy into out.
  std::free(buffer);
  return out;
}

// Position of the first 0xFF byte followed by the given marker code. With no match the answer is
// the size, so a slice up to it is the whole picture.
std::size_t MarkerAt(const Bytes& b, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == marker) return i;
  return b.size();
}

// JPEG is lossy, so each channel may differ by up to 12 from the expected value.
void ExpectNear(QRgb actual, QRgb expected, const std::string& where) {
  EXPECT_NEAR(qRed(actual), qRed(expected), 12) << where;
  EXPECT_NEAR(qGreen(actual), qGreen(expected), 12) << where;
  EXPECT_NEAR(qBlue(actual), qBlue(expected), 12) << where;
}

TEST(JpegDecode, ColourPictureComesBackAsEncoded) {
  const Bytes bytes = Encoded(Quadrants(64, 48));
  const auto image = jpeg::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(64, 48));
  EXPECT_EQ(image->format(), QImage::Format_RGB888);
  // The four samples are the quadrant centres, as far as possible from the edges where compression
  // mixes neighbouring colours.
  ExpectNear(image->pixel(16, 12), qRgb(255, 0, 0), "red");
  ExpectNear(image->pixel(48, 12), qRgb(0, 255, 0), "green");
  ExpectNear(image->pixel(16, 36), qRgb(0, 0, 255), "blue");
  ExpectNear(image->pixel(48, 36), qRgb(255, 255, 255), "white");
}

TEST(JpegDecode, ScalesRoundTheSizeUp) {
  const Bytes bytes = Encoded(Quadrants(100, 60));
  const struct {
    int denom;
    // Only the last scale leaves a remainder: 100 / 8 = 12.5 gives 13 and 60 / 8 = 7.5 gives 8.
    QSize size;
  } cases[] = {{1, {100, 60}}, {2, {50, 30}}, {4, {25, 15}}, {8, {13, 8}}};
  for (const auto& c : cases) {
    for (bool smoothing : {false, true}) {
      const auto image = jpeg::Decode(bytes.data(), bytes.size(), c.denom, smoothing);
      ASSERT_TRUE(image) << c.denom;
      EXPECT_EQ(image->size(), c.size) << c.denom;
    }
  }
  for (int bad : {0, 3, 16, -1}) EXPECT_FALSE(jpeg::Decode(bytes.data(), bytes.size(), bad)) << bad;
}

TEST(JpegDecode, ColourSpaces) {
  const Bytes grey = RawJpeg(Raw::Grey, 16, 16);
  const auto g = jpeg::Decode(grey.data(), grey.size());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->format(), QImage::Format_RGB888);
  ExpectNear(g->pixel(8, 8), qRgb(200, 200, 200), "grey");

  const Bytes cmyk = RawJpeg(Raw::AdobeCmyk, 16, 16);
  ASSERT_EQ(jpeg::ReadHeader(cmyk.data(), cmyk.size())->components, 4);
  const auto c = jpeg::Decode(cmyk.data(), cmyk.size(), 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->size(), QSize(8, 8));
  ExpectNear(c->pixel(4, 4), qRgb(255, 0, 0), "cmyk red");

  const Bytes progressive = RawJpeg(Raw::Progressive, 40, 24);
  ASSERT_TRUE(jpeg::ReadHeader(progressive.data(), progressive.size())->progressive);
  const auto p = jpeg::Decode(progressive.data(), progressive.size(), 1, true);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->size(), QSize(40, 24));
  ExpectNear(p->pixel(20, 12), qRgb(0, 0, 255), "progressive blue");
}

TEST(JpegDecode, BrokenPictures) {
  const Bytes good = Encoded(Quadrants(32, 32));
  const Bytes noise = {0x12, 0x34, 0x56, 0x78, 0x9a};
  EXPECT_FALSE(jpeg::Decode(nullptr, 10));
  EXPECT_FALSE(jpeg::Decode(good.data(), 0));
  EXPECT_FALSE(jpeg::Decode(noise.data(), noise.size()));
  // Ends just before the scan marker 0xDA: the header segments are complete, but there is no image
  // data at all.
  const Bytes beforeScan(good.begin(), good.begin() + static_cast<long>(MarkerAt(good, 0xDA)));
  EXPECT_FALSE(jpeg::Decode(beforeScan.data(), beforeScan.size()));
  // Scan data cut short: libjpeg fills the rest and only warns.
  const Bytes halfScan(good.begin(), good.begin() + static_cast<long>((MarkerAt(good, 0xDA) + good.size()) / 2));
  const auto cut = jpeg::Decode(halfScan.data(), halfScan.size());
  ASSERT_TRUE(cut);
  // The size is stated in the header, so it survives the loss of half the scan.
  EXPECT_EQ(cut->size(), QSize(32, 32));
}

struct HeaderCase {
  const char* name;
  Bytes bytes;
  bool valid;
};

std::vector<HeaderCase> HeaderCases() {
  const Bytes good = Encoded(Quadrants(32, 24));
  const std::size_t sos = MarkerAt(good, 0xDA);
  // The two bytes after the marker hold the segment length, high byte first, counting themselves
  // but not the marker. Three components give 00 0C, or 12, so the header ends at sos + 2 + 12.
  const std::size_t sosLength = (std::size_t{good[sos + 2]} << 8) | good[sos + 3];
  // 0xC0 marks the baseline frame header, which carries size and components; cutting before it
  // leaves no image description.
  Bytes tablesOnly(good.begin(), good.begin() + static_cast<long>(MarkerAt(good, 0xC0)));  // SOI and tables
  // The end marker closes the stream properly, so this case is refused for its missing image and
  // not for being cut short.
  tablesOnly.insert(tablesOnly.end(), {0xFF, 0xD9});
  Bytes trailing = good;
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
  return {
      {"whole picture", good, true},
      {"cut right after the scan header", Bytes(good.begin(), good.begin() + static_cast<long>(sos + 2 + sosLength)), true},
      {"junk after the end", trailing, true},
      {"cut before the first scan", Bytes(good.begin(), good.begin() + static_cast<long>(sos)), false},
      {"tables without an image", tablesOnly, false},
      {"start marker only", {0xFF, 0xD8}, false},
      {"empty", {}, false},
      {"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, false},
      {"text", {'h', 'e', 'l', 'l', 'o'}, false},
      {"start marker then noise", {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37}, false},
  };
}

TEST(JpegHeader, ReadsUpToTheFirstScan) {
  for (const auto& c : HeaderCases()) {
    EXPECT_EQ(jpeg::IsValidHeader(c.bytes.data(), c.bytes.size()), c.valid) << c.name;
    EXPECT_EQ(jpeg::ReadHeader(c.bytes.data(), c.bytes.size()).has_value(), c.valid) << c.name;
  }
  const Bytes good = Encoded(Quadrants(32, 24));
  const auto info = jpeg::ReadHeader(good.data(), good.size());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 32);
  EXPECT_EQ(info->height, 24);
  EXPECT_EQ(info->components, 3);
  EXPECT_FALSE(info->progressive);
  EXPECT_FALSE(jpeg::IsValidHeader(nullptr, 4));
}

TEST(JpegEncode, QualityAndRefusals) {
  // Filled beforehand so that the later successful encode can show that the old bytes are gone.
  std::vector<std::uint8_t> out = {1, 2, 3};
  EXPECT_FALSE(jpeg::Encode(QImage(), 90, out));
  const QImage image = Quadrants(48, 48);
  Bytes low, high;
  ASSERT_TRUE(jpeg::Encode(image, -5, low));    // clamped to 1
  ASSERT_TRUE(jpeg::Encode(image, 500, high));  // clamped to 100
  // Both calls succeed whatever the clamping does, so the sizes show that the two ends of the
  // quality range really differ.
  EXPECT_LT(low.size(), high.size());
  ASSERT_TRUE(jpeg::Encode(image, 90, out));  // replaces what out held
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xD8);
  EXPECT_TRUE(jpeg::Decode(out.data(), out.size()));
  // Large enough to grow the output buffer several times.
  QImage big(1024, 768, QImage::Format_RGB32);
  // The channels wrap at 256, for example x = 40 gives 280 & 255 = 24 in red; such jumps compress
  // poorly and push the result past 128 KiB.
  for (int y = 0; y < big.height(); ++y)
    for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255));
  Bytes bigBytes;
  ASSERT_TRUE(jpeg::Encode(big, 100, bigBytes));
  EXPECT_GT(bigBytes.size(), 128u * 1024u);
  const auto decoded = jpeg::Decode(bigBytes.data(), bigBytes.size(), 8);
  ASSERT_TRUE(decoded);
  // 1024 / 8 = 128 and 768 / 8 = 96, without rounding.
  EXPECT_EQ(decoded->size(), QSize(128, 96));
}

} // namespace
