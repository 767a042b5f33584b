#include "tools/swfgen/swfgen.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace swfgen {
namespace {

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutText(Bytes& b, std::string_view s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

Bytes Record(std::uint8_t code, const Bytes& payload) {
  Bytes b{code};
  if (code >= 0x80) {
    if (payload.size() > 0xFFFF) throw std::invalid_argument("swfgen: action payload too long");
    Put16(b, static_cast<std::uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
  }
  return b;
}

// Writes signed values into the header's RECT with the fewest bits.
class BitWriter {
public:
  void Put(std::uint32_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (bit_ % 8 == 0) bytes_.push_back(0);
      if ((v >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bit_ % 8));
      ++bit_;
    }
  }
  Bytes Take() { return std::move(bytes_); }

private:
  Bytes bytes_;
  std::size_t bit_ = 0;
};

Bytes Rect(std::int32_t xMax, std::int32_t yMax) {
  unsigned nbits = 1;
  for (std::int32_t v : {xMax, yMax})
    while (nbits < 31 && (v >= (1 << (nbits - 1)) || v < -(1 << (nbits - 1)))) ++nbits;
  BitWriter w;
  w.Put(nbits, 5);
  for (std::int32_t v : {0, xMax, 0, yMax}) w.Put(static_cast<std::uint32_t>(v), nbits);
  return w.Take();
}

Bytes Deflate(const std::uint8_t* p, std::size_t n) {
  uLongf size = compressBound(static_cast<uLong>(n));
  Bytes out(size);
  if (compress2(out.data(), &size, p, static_cast<uLong>(n), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("swfgen: zlib failed");
  out.resize(size);
  return out;
}

// Raw LZMA1 data and its 5 property bytes, as ZWS files hold them.
Bytes Lzma(const std::uint8_t* p, std::size_t n, Bytes& props) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("swfgen: lzma preset");
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  props.assign(5, 0);
  if (lzma_properties_encode(&filters[0], props.data()) != LZMA_OK) throw std::runtime_error("swfgen: lzma props");
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("swfgen: lzma encoder");
  Bytes out(n + n / 2 + 1024);
  s.next_in = p;
  s.avail_in = n;
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret rc;
  while ((rc = lzma_code(&s, LZMA_FINISH)) == LZMA_OK) {
    const std::size_t used = out.size() - s.avail_out;
    out.resize(out.size() * 2);
    s.next_out = out.data() + used;
    s.avail_out = out.size() - used;
  }
  const std::size_t used = out.size() - s.avail_out;
  lzma_end(&s);
  if (rc != LZMA_STREAM_END) throw std::runtime_error("swfgen: lzma failed");
  out.resize(used);
  return out;
}

} // namespace

// --- Script ----------------------------------------------------------------

Script& Script::push(std::string_view text) {
  Bytes p{0};
  PutText(p, text);
  return action(0x96, p);
}
Script& Script::push(double number) {
  std::uint64_t bits;
  std::memcpy(&bits, &number, 8);
  Bytes p{6};
  Put32(p, static_cast<std::uint32_t>(bits >> 32));  // the high word first
  Put32(p, static_cast<std::uint32_t>(bits));
  return action(0x96, p);
}
Script& Script::pushInt(std::int32_t number) {
  Bytes p{7};
  Put32(p, static_cast<std::uint32_t>(number));
  return action(0x96, p);
}
Script& Script::pushFloat(float number) {
  std::uint32_t bits;
  std::memcpy(&bits, &number, 4);
  Bytes p{1};
  Put32(p, bits);
  return action(0x96, p);
}
Script& Script::pushBool(bool value) { return action(0x96, {5, static_cast<std::uint8_t>(value ? 1 : 0)}); }
Script& Script::pushNull() { return action(0x96, {2}); }
Script& Script::pushUndefined() { return action(0x96, {3}); }
Script& Script::pushRegister(std::uint8_t index) { return action(0x96, {4, index}); }
Script& Script::pushConstant(std::uint16_t index) {
  if (index < 256) return action(0x96, {8, static_cast<std::uint8_t>(index)});
  return pushConstant16(index);
}
Script& Script::pushConstant16(std::uint16_t index) {
  Bytes p{9};
  Put16(p, index);
  return action(0x96, p);
}
Script& Script::constantPool(const std::vector<std::string>& texts) {
  Bytes p;
  Put16(p, static_cast<std::uint32_t>(texts.size()));
  for (const auto& t : texts) PutText(p, t);
  return action(0x88, p);
}

Script& Script::pop() { return action(0x17); }
Script& Script::getVariable() { return action(0x1C); }
Script& Script::setVariable() { return action(0x1D); }
Script& Script::storeRegister(std::uint8_t index) { return action(0x87, {index}); }

Script& Script::getURL(std::string_view url, std::string_view target) {
  Bytes p;
  PutText(p, url);
  PutText(p, target);
  return action(0x83, p);
}
Script& Script::getURL2(std::uint8_t flags) { return action(0x9A, {flags}); }

Script& Script::stop() { return action(0x07); }
Script& Script::play() { return action(0x06); }
Script& Script::gotoFrame(std::uint16_t frame) {
  if (frame == 0) throw std::invalid_argument("swfgen: frames count from 1");
  Bytes p;
  Put16(p, frame - 1u);
  return action(0x81, p);
}
Script& Script::nextFrame() { return action(0x04); }
Script& Script::previousFrame() { return action(0x05); }

Script& Script::label(const std::string& name) {
  Item item;
  item.isLabel = true;
  item.label = name;
  items_.push_back(std::move(item));
  return *this;
}
Script& Script::jump(const std::string& target) {
  Item item;
  item.isBranch = true;
  item.label = target;
  item.bytes = {0x99, 2, 0};
  items_.push_back(std::move(item));
  return *this;
}
Script& Script::ifTrue(const std::string& target) {
  jump(target);
  items_.back().bytes[0] = 0x9D;
  return *this;
}

Script& Script::not_() { return action(0x12); }
Script& Script::equals2() { return action(0x49); }
Script& Script::less2() { return action(0x48); }
Script& Script::add2() { return action(0x47); }
Script& Script::subtract() { return action(0x0B); }
Script& Script::multiply() { return action(0x0C); }
Script& Script::divide() { return action(0x0D); }
Script& Script::stringAdd() { return action(0x21); }
Script& Script::stringEquals() { return action(0x13); }
Script& Script::stringLength() { return action(0x14); }
Script& Script::toNumber() { return action(0x4A); }
Script& Script::toString() { return action(0x4B); }
Script& Script::trace() { return action(0x26); }

Script& Script::action(std::uint8_t code, const Bytes& payload) {
  Item item;
  item.bytes = Record(code, payload);
  items_.push_back(std::move(item));
  return *this;
}
Script& Script::raw(const Bytes& bytes) {
  Item item;
  item.bytes = bytes;
  items_.push_back(std::move(item));
  return *this;
}

Bytes Script::assemble() const {
  // Every record has its final size already (a branch is 5 bytes), so one
  // pass finds the labels and a second fills in the offsets.
  std::map<std::string, std::size_t> labels;
  std::size_t pos = 0;
  for (const auto& item : items_) {
    if (item.isLabel) {
      if (!labels.emplace(item.label, pos).second) throw std::invalid_argument("swfgen: label twice: " + item.label);
    } else {
      pos += item.bytes.size() + (item.isBranch ? 2 : 0);
    }
  }
  Bytes out;
  for (const auto& item : items_) {
    if (item.isLabel) continue;
    out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    if (!item.isBranch) continue;
    const auto it = labels.find(item.label);
    if (it == labels.end()) throw std::invalid_argument("swfgen: no label " + item.label);
    const long offset = static_cast<long>(it->second) - static_cast<long>(out.size() + 2);
    if (offset < -32768 || offset > 32767) throw std::invalid_argument("swfgen: jump too far");
    Put16(out, static_cast<std::uint32_t>(offset) & 0xFFFF);
  }
  out.push_back(0);  // End
  return out;
}

// --- Movie -----------------------------------------------------------------

Movie& Movie::version(int v) {
  version_ = v;
  return *this;
}
Movie& Movie::stage(int widthPx, int heightPx) {
  width_ = widthPx;
  height_ = heightPx;
  return *this;
}
Movie& Movie::frameRate(double fps) {
  rate_ = fps;
  return *this;
}
Movie& Movie::background(std::uint32_t rgb) {
  hasBackground_ = true;
  background_ = rgb & 0xFFFFFF;
  return *this;
}
Movie& Movie::frameCount(int n) {
  frameCount_ = n;
  return *this;
}

Script& Movie::frame() {
  frames_.emplace_back();
  frames_.back().entries.emplace_back();
  return frames_.back().entries.back().script;
}

Script& Movie::script() {
  if (frames_.empty()) frames_.emplace_back();
  frames_.back().entries.emplace_back();
  return frames_.back().entries.back().script;
}

Movie& Movie::frames(int n) {
  for (int i = 0; i < n; ++i) frames_.emplace_back();
  return *this;
}

Movie& Movie::tag(std::uint16_t code, const Bytes& body) {
  if (frames_.empty()) frames_.emplace_back();
  Entry e;
  e.isScript = false;
  e.code = code;
  e.body = body;
  frames_.back().entries.push_back(std::move(e));
  return *this;
}

Bytes TagHeader(std::uint16_t code, std::size_t length) {
  Bytes b;
  if (length < 0x3F) {
    Put16(b, static_cast<std::uint32_t>(code) << 6 | static_cast<std::uint32_t>(length));
  } else {
    Put16(b, static_cast<std::uint32_t>(code) << 6 | 0x3F);
    Put32(b, static_cast<std::uint32_t>(length));
  }
  return b;
}

Bytes Movie::build(Compression c) const {
  Bytes body = Rect(width_ * 20, height_ * 20);
  const double rate = std::clamp(rate_, 0.0, 255.0);
  const auto fixed = static_cast<std::uint32_t>(std::lround(rate * 256));
  Put16(body, std::min<std::uint32_t>(fixed, 0xFFFF));
  Put16(body, static_cast<std::uint32_t>(frameCount_ >= 0 ? frameCount_ : static_cast<int>(frames_.size())) & 0xFFFF);
  auto addTag = [&body](std::uint16_t code, const Bytes& data) {
    const Bytes head = TagHeader(code, data.size());
    body.insert(body.end(), head.begin(), head.end());
    body.insert(body.end(), data.begin(), data.end());
  };
  if (hasBackground_)
    addTag(9, {static_cast<std::uint8_t>(background_ >> 16), static_cast<std::uint8_t>(background_ >> 8),
               static_cast<std::uint8_t>(background_)});
  for (const auto& frame : frames_) {
    for (const auto& e : frame.entries) addTag(e.isScript ? 12 : e.code, e.isScript ? e.script.assemble() : e.body);
    addTag(1, {});
  }
  addTag(0, {});

  Bytes file{'F', 'W', 'S', static_cast<std::uint8_t>(version_)};
  Put32(file, static_cast<std::uint32_t>(8 + body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return Compress(file, c);
}

Bytes Compress(const Bytes& plainFile, Compression c) {
  if (c == Compression::None || plainFile.size() < 8) return plainFile;
  Bytes out(plainFile.begin(), plainFile.begin() + 8);
  const std::uint8_t* body = plainFile.data() + 8;
  const std::size_t n = plainFile.size() - 8;
  if (c == Compression::Zlib) {
    out[0] = 'C';
    const Bytes packed = Deflate(body, n);
    out.insert(out.end(), packed.begin(), packed.end());
  } else {
    out[0] = 'Z';
    Bytes props;
    const Bytes packed = Lzma(body, n, props);
    Put32(out, static_cast<std::uint32_t>(packed.size()));
    out.insert(out.end(), props.begin(), props.end());
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

void Movie::writeFile(const std::string& path, Compression c) const {
  const Bytes bytes = build(c);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("swfgen: cannot write " + path);
}

} // namespace swfgen
