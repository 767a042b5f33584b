#include "platform/jpeg/Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace jpeg {
namespace {

// Decoded images above this many pixels are refused: the image is held
// whole. The limit is on what is decoded, so a large photograph still
// decodes at a reduced scale.
constexpr unsigned long long kMaxPixels = 1ull << 26;
// What libjpeg may allocate for one picture; the coefficient buffers of a
// progressive picture grow with its full size, whatever the scale.
constexpr long kMaxDecoderMemory = 1024L * 1024 * 1024;

// libjpeg reports a fatal error through error_exit, which must not return.
// Ours jumps back to the routine that started the work; that routine holds
// only plain C data between its setjmp and the library's calls, so nothing
// with a destructor is skipped. Warnings and messages are dropped.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void OutputMessage(j_common_ptr) {}
void EmitMessage(j_common_ptr, int) {}

jpeg_error_mgr* InstallErrorManager(ErrorManager& em) {
  jpeg_std_error(&em.pub);
  em.pub.error_exit = ErrorExit;
  em.pub.output_message = OutputMessage;
  em.pub.emit_message = EmitMessage;
  return &em.pub;
}

[[noreturn]] void Fail(j_common_ptr cinfo, int code) {
  cinfo->err->msg_code = code;
  (*cinfo->err->error_exit)(cinfo);
  std::abort();  // error_exit never returns
}

// Reads the header up to the first scan (an image required; tables only is
// an error), then lets work go on with the decompressor. Any error of
// libjpeg, in the header or in work, jumps back here: work holds nothing
// with a destructor either.
template <class Work>
bool Decompress(const std::uint8_t* data, std::size_t size, Work&& work) {
  jpeg_decompress_struct cinfo;
  ErrorManager em;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = InstallErrorManager(em);
  if (setjmp(em.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  work(cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// One CMYK row to RGB32. Adobe's pictures store the inks inverted (255 = no ink).
void CmykRowToRgb(const JSAMPLE* in, QRgb* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4) {
    int c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
  }
}

void DecodeInto(jpeg_decompress_struct& cinfo, int scaleDenom, bool blockSmoothing, QImage* out) {
  j_common_ptr common = reinterpret_cast<j_common_ptr>(&cinfo);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned int>(scaleDenom);
  cinfo.do_block_smoothing = blockSmoothing ? TRUE : FALSE;
  // Beyond the limit libjpeg ends with an error (it has no backing store).
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_calc_output_dimensions(&cinfo);
  if (static_cast<unsigned long long>(cinfo.output_width) * cinfo.output_height > kMaxPixels)
    Fail(common, JERR_IMAGE_TOO_BIG);
  jpeg_start_decompress(&cinfo);

  *out = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                cmyk ? QImage::Format_RGB32 : QImage::Format_RGB888);
  if (out->isNull()) Fail(common, JERR_OUT_OF_MEMORY);

  JSAMPARRAY cmykRow = cmyk ? (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, cinfo.output_width * 4, 1) : nullptr;
  while (cinfo.output_scanline < cinfo.output_height) {
    uchar* line = out->scanLine(static_cast<int>(cinfo.output_scanline));
    if (cmyk) {
      jpeg_read_scanlines(&cinfo, cmykRow, 1);
      CmykRowToRgb(cmykRow[0], reinterpret_cast<QRgb*>(line), cinfo.output_width, cinfo.saw_Adobe_marker);
    } else {
      JSAMPROW row = line;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
  }
  jpeg_finish_decompress(&cinfo);
}

// A destination that grows one malloc'd buffer; the caller frees it on
// every outcome (libjpeg's own memory destination loses its buffer when
// an error ends the compression).
struct GrowingDestination {
  jpeg_destination_mgr pub;
  unsigned char* buffer;
  std::size_t capacity;
  std::size_t used;
};

GrowingDestination* DestOf(j_compress_ptr cinfo) { return reinterpret_cast<GrowingDestination*>(cinfo->dest); }

void InitDestination(j_compress_ptr cinfo) {
  GrowingDestination* d = DestOf(cinfo);
  d->capacity = 64 * 1024;
  d->buffer = static_cast<unsigned char*>(std::malloc(d->capacity));
  if (!d->buffer) Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_OUT_OF_MEMORY);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = d->capacity;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  GrowingDestination* d = DestOf(cinfo);
  const std::size_t grown = d->capacity * 2;
  auto* bigger = static_cast<unsigned char*>(std::realloc(d->buffer, grown));
  if (!bigger) Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_OUT_OF_MEMORY);
  d->buffer = bigger;
  d->pub.next_output_byte = d->buffer + d->capacity;
  d->pub.free_in_buffer = grown - d->capacity;
  d->capacity = grown;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  GrowingDestination* d = DestOf(cinfo);
  d->used = d->capacity - d->pub.free_in_buffer;
}

bool EncodeInto(const QImage& rgb, int quality, GrowingDestination* dest) {
  jpeg_compress_struct cinfo;
  ErrorManager em;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = InstallErrorManager(em);
  if (setjmp(em.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  cinfo.dest = &dest->pub;
  cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
  cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

} // namespace

std::optional<HeaderInfo> ReadHeader(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return std::nullopt;
  HeaderInfo info;
  const bool read = Decompress(data, size, [&info](jpeg_decompress_struct& cinfo) {
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    info.components = cinfo.num_components;
    info.progressive = cinfo.progressive_mode != FALSE;
  });
  if (!read) return std::nullopt;
  return info;
}

bool IsValidHeader(const std::uint8_t* data, std::size_t size) { return ReadHeader(data, size).has_value(); }

std::optional<QImage> Decode(const std::uint8_t* data, std::size_t size, int scaleDenom, bool blockSmoothing) {
  if (!data || size == 0) return std::nullopt;
  if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8) return std::nullopt;
  QImage image;
  const bool decoded = Decompress(data, size, [&](jpeg_decompress_struct& cinfo) {
    DecodeInto(cinfo, scaleDenom, blockSmoothing, &image);
  });
  if (!decoded) return std::nullopt;
  return image;
}

bool Encode(const QImage& image, int quality, std::vector<std::uint8_t>& out) {
  if (image.isNull()) return false;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return false;

  GrowingDestination dest;
  std::memset(&dest, 0, sizeof dest);
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;

  bool ok = EncodeInto(rgb, quality < 1 ? 1 : (quality > 100 ? 100 : quality), &dest);
  if (ok) {
    try {
      out.assign(dest.buffer, dest.buffer + dest.used);
    } catch (...) {
      ok = false;
    }
  }
  std::free(dest.buffer);
  return ok;
}

} // namespace jpeg
