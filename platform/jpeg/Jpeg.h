// Our layer over libjpeg: the picture test of the media deciphering, the
// decoding of pictures (at the scales the picture window zooms with) and the
// encoding that the tools use. libjpeg's errors come back to these routines
// and become their answers: nothing here ends the program or prints.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace jpeg {

struct HeaderInfo {
  int width = 0;
  int height = 0;
  int components = 0;  // 1 grey, 3 colour, 4 CMYK/YCCK
  bool progressive = false;
};

// Reads the picture's header up to its first scan (an image is required).
// nullopt when libjpeg rejects it; an empty buffer holds no header.
std::optional<HeaderInfo> ReadHeader(const std::uint8_t* data, std::size_t size);
bool IsValidHeader(const std::uint8_t* data, std::size_t size);

// Decodes the picture at 1/scaleDenom of its size (1, 2, 4 or 8; any other
// scale answers nullopt). Colour and grey pictures give Format_RGB888, CMYK
// pictures Format_RGB32. blockSmoothing smooths the blocks of a progressive
// picture (print quality). nullopt for anything libjpeg cannot decode or a
// picture too large to hold at that scale (more than 2^26 pixels decoded,
// or more decoder memory than one picture may take).
std::optional<QImage> Decode(const std::uint8_t* data, std::size_t size, int scaleDenom = 1,
                             bool blockSmoothing = false);

// Encodes the image as a baseline colour JPEG of the quality (clamped to
// 1..100) into out, replacing its content. false for a null image or a
// failure of libjpeg.
bool Encode(const QImage& image, int quality, std::vector<std::uint8_t>& out);

} // namespace jpeg
