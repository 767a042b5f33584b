/*
 * Builds SWF movies in memory, from single ActionScript bytes up to the finished file. A Script
 * collects actions, a Timeline keeps the scripts and tags of its frames in call order, and a Movie
 * adds definitions whose returned ids go to place() and Button::state(); a character is therefore
 * defined before it is used. Shapes, fonts, text fields, buttons and sprites become bytes at the
 * call, while scripts on the movie's own timeline are assembled only in build(), so a bad label
 * there shows up late. build() puts the header before the tags, and Compress() packs the result.
 */
#include "tools/swfgen/swfgen.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace swfgen {
namespace {

// The low byte goes first, as SWF stores its whole-byte numbers. Higher bits are dropped silently,
// so callers check ranges where they matter.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Strings end at their zero byte, so a zero inside s would cut the text short for the reader and
// shift the fields after it.
void PutText(Bytes& b, std::string_view s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// Codes from 0x80 carry a 16-bit length and a payload, the lower ones are a single byte. For a
// lower code the payload is ignored: action(0x17) gives just 17.
Bytes Record(std::uint8_t code, const Bytes& payload) {
  Bytes b{code};
  if (code >= 0x80) {
    if (payload.size() > 0xFFFF) throw std::invalid_argument("swfgen: action payload too long");
    Put16(b, static_cast<std::uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
  }
  return b;
}

// Writes bit fields, the high bit first, as RECT, MATRIX and shape records
// hold them; Take() pads the last byte with zeros.
class BitWriter {
public:
  // Appends the low n bits of v, opening a new zero byte at each multiple of eight. Put(5, 3) on
  // an empty writer sets 101 at the top of the first byte, 0xA0. With n = 0 nothing is written.
  void Put(std::uint32_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (bit_ % 8 == 0) bytes_.push_back(0);
      if ((v >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bit_ % 8));
      ++bit_;
    }
  }
  // The cast keeps two's complement, so the low n bits are right as long as n came from
  // SignedBits() for this value.
  void PutSigned(std::int32_t v, unsigned n) { Put(static_cast<std::uint32_t>(v), n); }
  void Flag(bool on) { Put(on ? 1 : 0, 1); }
  // Hands the bytes over and starts again at bit 0, so the next record begins on a byte boundary.
  Bytes Take() {
    bit_ = 0;
    return std::move(bytes_);
  }

private:
  Bytes bytes_;
  // Bits written since the last Take(); its remainder by 8 is the place in the last byte.
  std::size_t bit_ = 0;
};

// The fewest bits that hold every value as a signed field, at least `least` (1 or more).
unsigned SignedBits(std::initializer_list<std::int32_t> values, unsigned least) {
  // A signed field of n bits holds -2^(n-1) up to 2^(n-1)-1. For 11000 (550 pixels) 14 bits reach
  // only 8191, so the answer is 15. The comparison is done in 64 bits so that the shift by up to
  // 30 places and its negation cannot overflow.
  unsigned nbits = least;
  for (std::int32_t v : values) {
    const std::int64_t x = v;
    while (nbits < 32 && (x >= (std::int64_t{1} << (nbits - 1)) || x < -(std::int64_t{1} << (nbits - 1)))) ++nbits;
  }
  return nbits;
}

// Counts the bits up to the highest one set: 0 gives 0, 3 gives 2, 4 gives 3 and 255 gives 8.
unsigned UnsignedBits(std::uint32_t v) {
  unsigned n = 0;
  while (n < 32 && (v >> n) != 0) ++n;
  return n;
}

// RECT: a 5-bit field width, then the four values in that one width. A stage of 550 by 400 has
// 11000 as its largest value, so 15 bits each: 5 + 60 = 65 bits, padded to 9 bytes.
Bytes Rect(std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax) {
  const unsigned nbits = SignedBits({xMin, xMax, yMin, yMax}, 1);
  BitWriter w;
  w.Put(nbits, 5);
  for (std::int32_t v : {xMin, xMax, yMin, yMax}) w.PutSigned(v, nbits);
  return w.Take();
}

// A twip is a twentieth of a pixel. The limit of 1e9 lies below 2^30, so each result fits in 31
// signed bits, the most a 5-bit width field can announce. The condition is written negated so that
// NaN is refused too.
std::int32_t Twips(double px) {
  const double t = std::round(px * 20);
  if (!(t >= -1e9 && t <= 1e9)) throw std::invalid_argument("swfgen: coordinate out of range");
  return static_cast<std::int32_t>(t);
}

// 16.16 fixed point: 1.5 becomes 98304. NaN fails the negated test as in Twips().
std::int32_t Fixed16(double f) {
  const double v = std::round(f * 65536);
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) throw std::invalid_argument("swfgen: scale out of range");
  return static_cast<std::int32_t>(v);
}

// MATRIX: scale (16.16) if not 1, no rotation, translation in twips.
Bytes Matrix(const Place& at) {
  BitWriter w;
  const bool scaled = at.scaleX != 1 || at.scaleY != 1;
  w.Flag(scaled);
  if (scaled) {
    const std::int32_t sx = Fixed16(at.scaleX), sy = Fixed16(at.scaleY);
    const unsigned n = SignedBits({sx, sy}, 1);
    w.Put(n, 5);
    w.PutSigned(sx, n);
    w.PutSigned(sy, n);
  }
  w.Flag(false);  // rotation
  const std::int32_t tx = Twips(at.x), ty = Twips(at.y);
  // A translation of zero takes no bits at all. An unscaled matrix at the origin is then 1 + 1 + 5
  // = 7 bits, a single zero byte.
  const unsigned n = tx == 0 && ty == 0 ? 0 : SignedBits({tx, ty}, 1);
  w.Put(n, 5);
  w.PutSigned(tx, n);
  w.PutSigned(ty, n);
  return w.Take();
}

// Lets place() leave out a matrix that would change nothing. Button records have no such flag and
// write theirs in any case.
bool HasMatrix(const Place& at) { return at.x != 0 || at.y != 0 || at.scaleX != 1 || at.scaleY != 1; }

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Red, green, blue, in this order and unlike Put32(). An alpha byte, where the record has one, is
// added by the caller.
void PutColour(Bytes& b, std::uint32_t rgb) {
  b.push_back(static_cast<std::uint8_t>(rgb >> 16));
  b.push_back(static_cast<std::uint8_t>(rgb >> 8));
  b.push_back(static_cast<std::uint8_t>(rgb));
}

// A straight edge along one axis, delta in twips.
void Edge(BitWriter& w, bool vertical, std::int32_t delta) {
  // The file stores the width less 2 in 4 bits, hence the least width of 2 and the limit of 17. An
  // edge of 100 pixels is 2000 twips: 12 bits, stored as 10. The longest positive edge is 65535
  // twips, a little under 3277 pixels.
  const unsigned n = SignedBits({delta}, 2);
  if (n > 17) throw std::invalid_argument("swfgen: edge too long");
  w.Put(0b11, 2);  // edge, straight
  w.Put(n - 2, 4);
  w.Flag(false);   // not a general line
  w.Flag(vertical);
  w.PutSigned(delta, n);
}

Bytes Deflate(const std::uint8_t* p, std::size_t n) {
  // size goes in as the room available and comes back as the length used. compressBound() gives
  // the worst case, so one call is enough.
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
  // The preset function returns true on failure, unlike the calls below, which return LZMA_OK on
  // success.
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("swfgen: lzma preset");
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  props.assign(5, 0);
  // The properties (literal and position settings and the dictionary size) are stored apart,
  // because a raw stream has no header from which a decoder could learn them.
  if (lzma_properties_encode(&filters[0], props.data()) != LZMA_OK) throw std::runtime_error("swfgen: lzma props");
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("swfgen: lzma encoder");
  Bytes out(n + n / 2 + 1024);
  s.next_in = p;
  s.avail_in = n;
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret rc;
  // All input is there from the start, so LZMA_FINISH is used at once. LZMA_OK means that the
  // output is full and more is to come. Resizing may move the buffer, so next_out is set again
  // from the count of bytes used.
  while ((rc = lzma_code(&s, LZMA_FINISH)) == LZMA_OK) {
    const std::size_t used = out.size() - s.avail_out;
    out.resize(out.size() * 2);
    s.next_out = out.data() + used;
    s.avail_out = out.size() - used;
  }
  const std::size_t used = out.size() - s.avail_out;
  // Frees the encoder before the result is tested, so that the throw below does not leak it.
  lzma_end(&s);
  if (rc != LZMA_STREAM_END) throw std::runtime_error("swfgen: lzma failed");
  out.resize(used);
  return out;
}

} // namespace

// --- Script ----------------------------------------------------------------

Script& Script::push(std::string_view text) {
  // The first payload byte of a push (0x96) names the type of the value: 0 is a string, and the
  // overloads below use the other type numbers.
  Bytes p{0};
  PutText(p, text);
  return action(0x96, p);
}
Script& Script::push(double number) {
  std::uint64_t bits;
  std::memcpy(&bits, &number, 8);
  Bytes p{6};
  // A double is stored as two little-endian words with the upper one in front. 1.0, which is
  // 0x3FF0000000000000, becomes 00 00 F0 3F 00 00 00 00.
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
  // Type 8 has a one-byte index and type 9 a two-byte one: 255 still takes the short form, 256 the
  // long one.
  if (index < 256) return action(0x96, {8, static_cast<std::uint8_t>(index)});
  return pushConstant16(index);
}
Script& Script::pushConstant16(std::uint16_t index) {
  Bytes p{9};
  Put16(p, index);
  return action(0x96, p);
}
// Replaces the list that pushConstant() indexes, counted from 0 in the order of texts. It has to
// run before those pushes. Too many texts cannot wrap the count unnoticed, since each takes at
// least its zero byte and Record() then refuses the payload.
Script& Script::constantPool(const std::vector<std::string>& texts) {
  Bytes p;
  Put16(p, static_cast<std::uint32_t>(texts.size()));
  for (const auto& t : texts) PutText(p, t);
  return action(0x88, p);
}

Script& Script::pop() { return action(0x17); }
Script& Script::getVariable() { return action(0x1C); }
Script& Script::setVariable() { return action(0x1D); }
// Copies the top of the stack into the register and leaves it there; a pop() follows if the value
// is not needed further.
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
// Frames count from 1 here but from 0 in the file, so gotoFrame(5) stores 4. Frame 0 is refused
// because it would wrap to 65535.
Script& Script::gotoFrame(std::uint16_t frame) {
  if (frame == 0) throw std::invalid_argument("swfgen: frames count from 1");
  Bytes p;
  Put16(p, frame - 1u);
  return action(0x81, p);
}
Script& Script::nextFrame() { return action(0x04); }
Script& Script::previousFrame() { return action(0x05); }
Script& Script::gotoLabel(std::string_view frameLabel) {
  Bytes p;
  PutText(p, frameLabel);
  return action(0x8C, p);
}

// A label makes no bytes. It marks the place between two items, and assembleBody() resolves it, so
// jumps may name labels that come later.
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
  // The code and its fixed payload length of 2. The two offset bytes are missing here and are
  // added in assembleBody().
  item.bytes = {0x99, 2, 0};
  items_.push_back(std::move(item));
  return *this;
}
Script& Script::ifTrue(const std::string& target) {
  jump(target);
  // Same layout as a jump, only the code differs. This one pops a condition and goes on with the
  // next action if it is false.
  items_.back().bytes[0] = 0x9D;
  return *this;
}

// These actions have no payload and take their operands from the stack. The left operand is pushed
// first: a, b, less2() tests a < b, and a, b, subtract() gives a - b.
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

// For a call the arguments are pushed last one first, then their count, then the function's name;
// callMethod() wants the object between count and name. setMember() takes object, name and value,
// pushed in that order.
Script& Script::callFunction() { return action(0x3D); }
Script& Script::callMethod() { return action(0x52); }
Script& Script::newObject() { return action(0x40); }
Script& Script::newMethod() { return action(0x53); }
Script& Script::getMember() { return action(0x4E); }
Script& Script::setMember() { return action(0x4F); }
Script& Script::initObject() { return action(0x43); }
Script& Script::initArray() { return action(0x42); }
Script& Script::defineLocal() { return action(0x3C); }
Script& Script::defineLocal2() { return action(0x41); }
Script& Script::delete_() { return action(0x3A); }
Script& Script::delete2() { return action(0x3B); }
Script& Script::pushDuplicate() { return action(0x4C); }
Script& Script::stackSwap() { return action(0x4D); }
Script& Script::typeOf() { return action(0x44); }
Script& Script::instanceOf() { return action(0x54); }
Script& Script::return_() { return action(0x3E); }
Script& Script::increment() { return action(0x50); }
Script& Script::decrement() { return action(0x51); }
Script& Script::strictEquals() { return action(0x66); }
Script& Script::greater() { return action(0x67); }
Script& Script::getProperty() { return action(0x22); }
Script& Script::setProperty() { return action(0x23); }
Script& Script::getTime() { return action(0x34); }
Script& Script::setTarget(std::string_view target) {
  Bytes p;
  PutText(p, target);
  return action(0x8B, p);
}

// The definition record, its last field the body's size, and the body right
// after it: one item of its final size, so jumps around it stay right.
Script& Script::function(std::uint8_t code, Bytes head, const Script& body) {
  // assembleBody() rather than assemble(): the size field ends the body, so no End byte belongs
  // there. The body is assembled by itself, so its labels are its own and a jump cannot cross into
  // or out of it.
  const Bytes code_ = body.assembleBody();
  if (code_.size() > 0xFFFF) throw std::invalid_argument("swfgen: function body too long");
  Put16(head, static_cast<std::uint32_t>(code_.size()));
  Item item;
  // Record() counts only the head in the action's length; the body follows outside that length.
  item.bytes = Record(code, head);
  Append(item.bytes, code_);
  items_.push_back(std::move(item));
  return *this;
}

Script& Script::defineFunction(std::string_view name, const std::vector<std::string>& params, const Script& body) {
  Bytes head;
  PutText(head, name);
  Put16(head, static_cast<std::uint32_t>(params.size()));
  for (const auto& p : params) PutText(head, p);
  return function(0x9B, std::move(head), body);
}

Script& Script::defineFunction2(std::string_view name, std::uint8_t registerCount, std::uint16_t flags,
                                const std::vector<RegisterParam>& params, const Script& body) {
  Bytes head;
  PutText(head, name);
  Put16(head, static_cast<std::uint32_t>(params.size()));
  head.push_back(registerCount);
  Put16(head, flags);
  for (const auto& p : params) {
    // Each parameter has its register before its name. Register 0 means that the argument is
    // passed as a variable of that name instead.
    head.push_back(p.reg);
    PutText(head, p.name);
  }
  return function(0x8E, std::move(head), body);
}

Script& Script::action(std::uint8_t code, const Bytes& payload) {
  Item item;
  item.bytes = Record(code, payload);
  items_.push_back(std::move(item));
  return *this;
}
// The bytes go in unchecked. They must be whole actions, as the offsets of jumps across them rely
// only on their size.
Script& Script::raw(const Bytes& bytes) {
  Item item;
  item.bytes = bytes;
  items_.push_back(std::move(item));
  return *this;
}

Bytes Script::assemble() const {
  Bytes out = assembleBody();
  out.push_back(0);  // End
  return out;
}

Bytes Script::assembleBody() const {
  // Every record has its final size already (a branch is 5 bytes), so one
  // pass finds the labels and a second fills in the offsets.
  std::map<std::string, std::size_t> labels;
  std::size_t pos = 0;
  for (const auto& item : items_) {
    if (item.isLabel) {
      if (!labels.emplace(item.label, pos).second) throw std::invalid_argument("swfgen: label twice: " + item.label);
    } else {
      // A branch item holds 3 bytes so far; the 2 of its offset are counted here so that the
      // labels behind it are right.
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
    // Offsets count from the end of the branch. With ifTrue("x"), stop(), label("x") the label is
    // at 6 and the branch ends at 5, so the offset is 1. A jump straight back to a label just
    // before itself gets -5.
    const long offset = static_cast<long>(it->second) - static_cast<long>(out.size() + 2);
    if (offset < -32768 || offset > 32767) throw std::invalid_argument("swfgen: jump too far");
    Put16(out, static_cast<std::uint32_t>(offset) & 0xFFFF);
  }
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

// Overrides the choice that build() otherwise makes from the version: 1 writes the tag, 0 leaves
// it out.
Movie& Movie::fileAttributes(bool on) {
  attributes_ = on ? 1 : 0;
  return *this;
}

// --- Timeline --------------------------------------------------------------

template <class Self>
Script& Timeline<Self>::frame() {
  // Starts a new frame with an empty script in it and returns that script. script() below adds a
  // further one to the last frame instead.
  frames_.emplace_back();
  frames_.back().entries.emplace_back();
  return frames_.back().entries.back().script;
}

template <class Self>
Script& Timeline<Self>::script() {
  if (frames_.empty()) frames_.emplace_back();
  frames_.back().entries.emplace_back();
  return frames_.back().entries.back().script;
}

template <class Self>
Self& Timeline<Self>::frames(int n) {
  for (int i = 0; i < n; ++i) frames_.emplace_back();
  return self();
}

template <class Self>
Self& Timeline<Self>::waitUntilTrue(const std::string& variable, const std::function<void(Script&)>& then) {
  // Makes a loop of two frames. The first tests the variable: if it equals "true", it runs the
  // actions of then and stops; if not, it jumps to its end and the timeline moves on to the second
  // frame, which goes back and plays. The label "wait" is taken, so then must not define it again,
  // or assembly throws.
  Script& check = frame();
  const auto at = static_cast<std::uint16_t>(frameTotal());
  check.getVariable(variable).push("true").equals2().not_().ifTrue("wait");
  then(check);
  check.stop().label("wait");
  frame().gotoFrame(at).play();
  return self();
}

template <class Self>
Self& Timeline<Self>::tag(std::uint16_t code, const Bytes& body) {
  // Appends to the last frame, making one if there is none, so tags and scripts stay in call
  // order.
  if (frames_.empty()) frames_.emplace_back();
  Entry e;
  e.isScript = false;
  e.code = code;
  e.body = body;
  frames_.back().entries.push_back(std::move(e));
  return self();
}

template <class Self>
Self& Timeline<Self>::place(std::uint16_t character, std::uint16_t depth, const Place& at) {
  // The flags announce which optional fields follow, and those must come in this order: character,
  // matrix, name. Character 0 stands for none; with move set, the object already at this depth is
  // then changed instead of replaced.
  const bool matrix = HasMatrix(at);
  std::uint8_t flags = 0;
  if (!at.name.empty()) flags |= 0x20;
  if (matrix) flags |= 0x04;
  if (character != 0) flags |= 0x02;
  if (at.move) flags |= 0x01;
  Bytes b{flags};
  Put16(b, depth);
  if (character != 0) Put16(b, character);
  if (matrix) Append(b, Matrix(at));
  if (!at.name.empty()) PutText(b, at.name);
  return tag(26, b);
}

template <class Self>
Self& Timeline<Self>::remove(std::uint16_t depth) {
  Bytes b;
  Put16(b, depth);
  return tag(28, b);
}

template <class Self>
Self& Timeline<Self>::frameLabel(std::string_view name) {
  Bytes b;
  PutText(b, name);
  return tag(43, b);
}

template <class Self>
Bytes Timeline<Self>::tags() const {
  Bytes out;
  for (const auto& frame : frames_) {
    for (const auto& e : frame.entries) {
      // Scripts are assembled here, on each call, so label errors are thrown from this place. Code
      // 12 holds actions, code 1 shows the frame and ends it, and code 0 ends the whole list, for
      // a movie and for a sprite alike.
      const Bytes body = e.isScript ? e.script.assemble() : e.body;
      Append(out, TagHeader(e.isScript ? 12 : e.code, body.size()));
      Append(out, body);
    }
    Append(out, TagHeader(1, 0));
  }
  Append(out, TagHeader(0, 0));
  return out;
}

// The templates are defined in this source file, so they are instantiated here for the two classes
// that use them; another class would need its own line.
template class Timeline<Movie>;
template class Timeline<Sprite>;

// --- Button ----------------------------------------------------------------

Button& Button::state(std::uint16_t character, std::uint8_t states, const Place& at) {
  // The mask keeps bits that are no button states out of the byte, where they would announce
  // further fields that body() does not write.
  records_.push_back({character, static_cast<std::uint8_t>(states & kAllStates), at});
  return *this;
}

Script& Button::on(std::uint16_t conditions) { return actions_.emplace_back(conditions, Script()).second; }

Button& Button::trackAsMenu(bool menu) {
  menu_ = menu;
  return *this;
}

Bytes Button::body() const {
  Bytes b{static_cast<std::uint8_t>(menu_ ? 1 : 0)};
  Bytes records;
  std::uint16_t depth = 0;
  for (const auto& r : records_) {
    records.push_back(r.states);
    Put16(records, r.character);
    // Depths follow the order of the state() calls, so a later character is drawn above an earlier
    // one.
    Put16(records, ++depth);
    Append(records, Matrix(r.at));
    records.push_back(0);  // colour transform without terms
  }
  records.push_back(0);  // end of the characters
  // ActionOffset counts from its own first byte to the first condition.
  Put16(b, actions_.empty() ? 0 : static_cast<std::uint32_t>(2 + records.size()));
  Append(b, records);
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const Bytes code = actions_[i].second.assemble();
    const std::size_t size = 4 + code.size();  // the size field counts itself
    if (size > 0xFFFF) throw std::invalid_argument("swfgen: button action too long");
    // The size leads to the next condition; 0 marks the last one. The 4 added above are this field
    // and the conditions, two bytes each.
    Put16(b, i + 1 < actions_.size() ? static_cast<std::uint32_t>(size) : 0);
    Put16(b, actions_[i].first);
    Append(b, code);
  }
  return b;
}

// --- Movie definitions -----------------------------------------------------

std::uint16_t Movie::define(std::uint16_t code, const Bytes& bodyAfterId) {
  // Ids are 16 bits wide and 0 means no character, so a counter that has wrapped to 0 means that
  // they are used up. The tag joins the last frame, ahead of anything placed there afterwards.
  if (nextId_ == 0) throw std::invalid_argument("swfgen: too many characters");
  const std::uint16_t id = nextId_++;
  Bytes b;
  Put16(b, id);
  Append(b, bodyAfterId);
  tag(code, b);
  return id;
}

std::uint16_t Movie::shape(const std::vector<Box>& boxes) {
  if (boxes.empty() || boxes.size() > 255) throw std::invalid_argument("swfgen: a shape has 1 to 255 boxes");
  // A single translucent box switches the shape to the tag with alpha, and then each fill style
  // needs the extra byte, opaque ones included.
  const bool alpha = std::any_of(boxes.begin(), boxes.end(), [](const Box& x) { return x.alpha != 255; });
  std::int32_t xMin = INT32_MAX, xMax = INT32_MIN, yMin = INT32_MAX, yMax = INT32_MIN;
  Bytes styles{static_cast<std::uint8_t>(boxes.size())};
  for (const Box& box : boxes) {
    if (box.width <= 0 || box.height <= 0) throw std::invalid_argument("swfgen: an empty box");
    xMin = std::min(xMin, Twips(box.x));
    yMin = std::min(yMin, Twips(box.y));
    // Adding as double avoids an int overflow for large positions; Twips() then checks the range.
    xMax = std::max(xMax, Twips(box.x + static_cast<double>(box.width)));
    yMax = std::max(yMax, Twips(box.y + static_cast<double>(box.height)));
    styles.push_back(0x00);  // solid fill
    PutColour(styles, box.rgb);
    if (alpha) styles.push_back(box.alpha);
  }
  styles.push_back(0);  // no line styles
  const unsigned fillBits = UnsignedBits(static_cast<std::uint32_t>(boxes.size()));
  styles.push_back(static_cast<std::uint8_t>(fillBits << 4));  // fill bits, no line bits

  BitWriter w;
  std::uint32_t style = 0;
  for (const Box& box : boxes) {
    // Move to the top left corner with the box's fill on the right of the
    // path, then round it clockwise.
    const std::int32_t x = Twips(box.x), y = Twips(box.y);
    const std::int32_t width = Twips(box.width), height = Twips(box.height);
    w.Put(0b00101, 6);  // not an edge; fill style 1; move to
    const unsigned n = SignedBits({x, y}, 1);
    w.Put(n, 5);
    w.PutSigned(x, n);
    w.PutSigned(y, n);
    // Fill styles count from 1 in the order of the boxes, matching the list written above; 0 would
    // mean no fill.
    w.Put(++style, fillBits);
    // Right, down, left, up: with y growing downwards this is clockwise and ends at the starting
    // corner.
    Edge(w, false, width);
    Edge(w, true, height);
    Edge(w, false, -width);
    Edge(w, true, -height);
  }
  w.Put(0, 6);  // end of the shape
  Bytes b = Rect(xMin, xMax, yMin, yMax);
  Append(b, styles);
  Append(b, w.Take());
  return define(alpha ? 32 : 2, b);
}

std::uint16_t Movie::font(std::string_view name, bool bold, bool italic) {
  if (name.size() > 255) throw std::invalid_argument("swfgen: font name too long");
  std::uint8_t flags = 0;
  // The version is read at this call, so version() has to come before the first font, including
  // the one editText() makes by itself.
  if (version_ >= 6) flags |= 0x04;  // wide codes
  if (italic) flags |= 0x02;
  if (bold) flags |= 0x01;
  Bytes b{flags, 0, static_cast<std::uint8_t>(name.size())};  // no language
  b.insert(b.end(), name.begin(), name.end());
  Put16(b, 0);  // no glyphs
  Put16(b, 0);  // the code table's offset
  return define(48, b);
}

std::uint16_t Movie::editText(const EditText& t) {
  std::uint16_t font = t.font;
  if (font == 0) {
    // The default device font is defined once, at the first text field without a font of its own,
    // and shared by the later ones.
    if (sans_ == 0) sans_ = this->font("_sans");
    font = sans_;
  }
  const bool maxLength = t.maxLength >= 0;
  // The flag bits decide which of the fields below the reader expects, so each condition here must
  // match the one under which its field is written.
  std::uint8_t first = 0x04 | 0x01;  // text colour, font
  if (!t.text.empty()) first |= 0x80;
  if (t.wordWrap) first |= 0x40;
  if (t.multiline) first |= 0x20;
  if (t.password) first |= 0x10;
  if (t.readOnly) first |= 0x08;
  if (maxLength) first |= 0x02;
  std::uint8_t second = 0;  // a device font: no outlines
  if (t.autoSize) second |= 0x40;
  if (t.noSelect) second |= 0x10;
  if (t.border) second |= 0x08;
  if (t.html) second |= 0x02;
  // The position goes into the bounds themselves, so the field appears at x, y when it is placed
  // without an offset.
  Bytes b = Rect(Twips(t.x), Twips(t.x + static_cast<double>(t.width)), Twips(t.y),
                 Twips(t.y + static_cast<double>(t.height)));
  b.push_back(first);
  b.push_back(second);
  Put16(b, font);
  const std::int32_t height = Twips(t.size);
  if (height < 0 || height > 0xFFFF) throw std::invalid_argument("swfgen: font size out of range");
  Put16(b, static_cast<std::uint32_t>(height));
  PutColour(b, t.rgb);
  b.push_back(t.alpha);
  if (maxLength) Put16(b, static_cast<std::uint32_t>(std::min(t.maxLength, 0xFFFF)));
  PutText(b, t.variable);
  if (!t.text.empty()) PutText(b, t.text);
  return define(37, b);
}

std::uint16_t Movie::button(const Button& button) {
  return define(34, button.body());
}

std::uint16_t Movie::sprite(const Sprite& sprite) {
  Bytes b;
  // The sprite is turned into bytes now, so frames or scripts added to it later do not reach this
  // definition.
  Put16(b, static_cast<std::uint32_t>(sprite.frameTotal()) & 0xFFFF);
  Append(b, sprite.tags());
  return define(39, b);
}

Bytes TagHeader(std::uint16_t code, std::size_t length) {
  Bytes b;
  // A short header packs code and length into 16 bits: code 9 with 3 bytes is 9 * 64 + 3 = 0x0243.
  // The length 0x3F announces a 32-bit length after it, so a body of exactly 63 bytes already
  // needs the long form.
  if (length < 0x3F) {
    Put16(b, static_cast<std::uint32_t>(code) << 6 | static_cast<std::uint32_t>(length));
  } else {
    Put16(b, static_cast<std::uint32_t>(code) << 6 | 0x3F);
    Put32(b, static_cast<std::uint32_t>(length));
  }
  return b;
}

Bytes Movie::build(Compression c) const {
  Bytes body = Rect(0, width_ * 20, 0, height_ * 20);
  const double rate = std::clamp(rate_, 0.0, 255.0);
  // The rate is 8.8 fixed point: 12 frames a second become 0x0C00.
  const auto fixed = static_cast<std::uint32_t>(std::lround(rate * 256));
  Put16(body, std::min<std::uint32_t>(fixed, 0xFFFF));
  // A count set by frameCount() wins over the real number of frames; a negative one means that
  // none was set.
  Put16(body, static_cast<std::uint32_t>(frameCount_ >= 0 ? frameCount_ : static_cast<int>(frames_.size())) & 0xFFFF);
  auto addTag = [&body](std::uint16_t code, const Bytes& data) {
    Append(body, TagHeader(code, data.size()));
    Append(body, data);
  };
  // A negative attributes_ leaves the choice to the version, with the tag written from 8 on. It
  // has to be the first tag of the file.
  if (attributes_ > 0 || (attributes_ < 0 && version_ >= 8)) addTag(69, {0, 0, 0, 0});
  if (hasBackground_) {
    Bytes colour;
    PutColour(colour, background_);
    addTag(9, colour);
  }
  Append(body, tags());

  Bytes file{'F', 'W', 'S', static_cast<std::uint8_t>(version_)};
  // The length of the whole uncompressed file, these 8 bytes included. Compress() keeps it as it
  // is, since readers expect the unpacked size there.
  Put32(file, static_cast<std::uint32_t>(8 + body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return Compress(file, c);
}

Bytes Compress(const Bytes& plainFile, Compression c) {
  if (c == Compression::None || plainFile.size() < 8) return plainFile;
  // Signature, version and length stay readable; only what follows is packed, and the first letter
  // tells how. The input has to be a plain file, as its signature is not checked.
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
    // The LZMA form has the packed size, without the 5 property bytes, between the header and
    // those properties.
    Put32(out, static_cast<std::uint32_t>(packed.size()));
    out.insert(out.end(), props.begin(), props.end());
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

void Movie::writeFile(const std::string& path, Compression c) const {
  // Built before the file is opened, so a movie that fails to assemble does not truncate an
  // existing file.
  const Bytes bytes = build(c);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("swfgen: cannot write " + path);
}

} // namespace swfgen
