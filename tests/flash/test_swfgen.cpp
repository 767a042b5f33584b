// The movies swfgen writes, read back by a small decoder of the file format
// of its own: shapes, placements, buttons, text fields, sprites and the
// records of function definitions must be what a player reads.
#include "tools/swfgen/swfgen.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using swfgen::Bytes;

namespace {

// Bit fields, the high bit first.
struct BitReader {
  // A reference, so the buffer must outlive the reader; the same holds for ByteReader.
  const Bytes& b;
  // Counted from the start of the buffer and not from a byte, so a reader begins at byte pos with
  // pos * 8.
  std::size_t bit;

  // Collects n bits, at most 32, by shifting each new one in from the right: U(3) on the byte 0xA0
  // gives binary 101, which is 5. The bound is checked for each bit, so a field that is cut off
  // throws and is not padded.
  std::uint32_t U(unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit) {
      if (bit / 8 >= b.size()) throw std::out_of_range("bits past the end");
      v = v << 1 | ((b[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return v;
  }
  // Reads two's complement by filling the bits above the field with its sign bit. For n = 5, the
  // bits 11101 are 29 and become -3. The case n == 32 is apart because shifting a 32-bit value by
  // 32 is undefined.
  std::int32_t S(unsigned n) {
    // A field of no bits means 0, and without this return n - 1 would wrap and make the shift
    // below invalid.
    if (n == 0) return 0;
    const std::uint32_t v = U(n);
    return (v >> (n - 1)) & 1u ? static_cast<std::int32_t>(v | ~((n == 32 ? 0u : (1u << n)) - 1)) : static_cast<std::int32_t>(v);
  }
  bool Flag() { return U(1) != 0; }
  // Rounds up to the next whole byte, where the format resumes after bit fields: bit 9 gives 2,
  // and bit 16 gives 2 as well.
  std::size_t AlignedByte() { return (bit + 7) / 8; }
};

// Bytes, little-endian.
struct ByteReader {
  const Bytes& b;
  std::size_t pos = 0;

  std::uint8_t U8() {
    if (pos >= b.size()) throw std::out_of_range("bytes past the end");
    return b[pos++];
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() { return U16() | std::uint32_t{U16()} << 16; }
  // Reads up to a zero byte, which is consumed but not stored. Text without its terminator ends in
  // the exception from U8.
  std::string Text() {
    std::string s;
    while (const char c = static_cast<char>(U8())) s.push_back(c);
    return s;
  }
  bool AtEnd() const { return pos == b.size(); }
};

// The members stand in the order of the file's rectangle record, both x values before the y
// values, and the brace initialisers below depend on it.
struct Rect {
  std::int32_t xMin, xMax, yMin, yMax;
  bool operator==(const Rect&) const = default;
};

// Five bits give the width of the four signed fields that follow, then pos moves to the next whole
// byte. With a width of 15 that is 5 + 60 = 65 bits, so pos advances by 9.
Rect ReadRect(const Bytes& b, std::size_t& pos) {
  BitReader bits{b, pos * 8};
  const unsigned n = bits.U(5);
  Rect r{};
  r.xMin = bits.S(n);
  r.xMax = bits.S(n);
  r.yMin = bits.S(n);
  r.yMax = bits.S(n);
  pos = bits.AlignedByte();
  return r;
}

struct Tag {
  std::uint16_t code;
  Bytes body;
};

std::vector<Tag> ReadTags(const Bytes& b, std::size_t pos) {
  std::vector<Tag> tags;
  ByteReader r{b, pos};
  while (!r.AtEnd()) {
    const std::uint16_t head = r.U16();
    // The low six bits of the head are the length and the upper ten the code: 0x0243 is code 9
    // with 3 bytes. The value 0x3F says that a 32-bit length follows.
    std::size_t length = head & 0x3F;
    if (length == 0x3F) length = r.U32();
    // Compares with what is left rather than adding to pos, so a huge length cannot overflow. U16
    // and U32 never move pos past the end, so the subtraction does not wrap.
    if (length > b.size() - r.pos) throw std::out_of_range("tag past the end");
    tags.push_back({static_cast<std::uint16_t>(head >> 6), Bytes(b.begin() + r.pos, b.begin() + r.pos + length)});
    r.pos += length;
    // The End tag is kept in the result before the loop stops, which is why the expected code
    // lists below finish with 0.
    if (tags.back().code == 0) break;
  }
  return tags;
}

// The tags of a plain movie, after its header.
std::vector<Tag> MovieTags(const swfgen::Movie& m) {
  const Bytes file = m.build();
  // Skips the signature, the version and the length, which together take 8 bytes; the stage
  // rectangle comes next and has a variable size.
  std::size_t pos = 8;
  ReadRect(file, pos);
  // The 4 bytes after the rectangle are the frame rate and the frame count, 2 bytes each.
  return ReadTags(file, pos + 4);
}

std::vector<Tag> TagsWithCode(const std::vector<Tag>& tags, std::uint16_t code) {
  std::vector<Tag> out;
  for (const auto& t : tags)
    if (t.code == code) out.push_back(t);
  return out;
}

// Counts top-level tags only, since MovieTags leaves a sprite's tags inside the sprite's body. It
// throws on any other count because it has to return a tag.
Tag OnlyTag(const swfgen::Movie& m, std::uint16_t code) {
  const auto tags = TagsWithCode(MovieTags(m), code);
  if (tags.size() != 1) throw std::runtime_error("not one tag of code " + std::to_string(code));
  return tags[0];
}

// --- Shapes ----------------------------------------------------------------

// A shape read back: its fill colours and the outline of every path, each
// path checked to be closed and to run along the axes.
struct Outline {
  // Counts from 1, as in the file, where 0 means no fill; the colour is therefore colours[fill -
  // 1].
  std::uint32_t fill;  // index into the fill styles
  Rect box;            // twips
};
struct ShapeRead {
  std::uint16_t id;
  Rect bounds;
  std::vector<std::uint32_t> colours;  // 0xRRGGBBAA
  std::vector<Outline> paths;
};

// Reads the byte-sized part with r and the shape records with a bit reader, following the pen to
// rebuild each outline's box. The helpers here use EXPECT or throw, since GoogleTest's ASSERT
// macros only work in functions that return void.
ShapeRead ReadShape(const Tag& tag) {
  ShapeRead s{};
  ByteReader r{tag.body};
  s.id = r.U16();
  s.bounds = ReadRect(tag.body, r.pos);
  const unsigned fills = r.U8();
  for (unsigned i = 0; i < fills; ++i) {
    EXPECT_EQ(r.U8(), 0x00) << "solid fill";
    std::uint32_t c = std::uint32_t{r.U8()} << 24;
    c |= std::uint32_t{r.U8()} << 16;
    c |= std::uint32_t{r.U8()} << 8;
    // Only tag 32 stores an alpha byte. Colours of tag 2 get 0xFF, so both kinds compare in the
    // same 0xRRGGBBAA form.
    c |= tag.code == 32 ? r.U8() : 0xFF;
    s.colours.push_back(c);
  }
  EXPECT_EQ(r.U8(), 0) << "line styles";
  const std::uint8_t nbits = r.U8();
  // One byte holds both index widths, and each fill or line number in the records below is read
  // with the matching one.
  const unsigned fillBits = nbits >> 4, lineBits = nbits & 0x0F;
  // From here on the data is not byte-aligned, so r stays where it is and only bits moves.
  BitReader bits{tag.body, r.pos * 8};
  // The pen position and the start of the current path, in twips. Edges are stored as differences,
  // so the pen has to be carried from record to record.
  std::int32_t x = 0, y = 0, startX = 0, startY = 0;
  std::uint32_t fill1 = 0;
  std::optional<Outline> path;
  // Runs before each move and once after the last record, and does nothing while no path is open.
  // A path counts as closed when the pen is back at its start.
  auto closePath = [&] {
    if (!path) return;
    EXPECT_EQ(x, startX) << "path not closed";
    EXPECT_EQ(y, startY) << "path not closed";
    s.paths.push_back(*path);
    path.reset();
  };
  for (;;) {
    if (bits.Flag()) {
      EXPECT_TRUE(bits.Flag()) << "a curve";
      // The file stores the width less two, so the four bits reach at most 17. A signed field of
      // 17 bits ends at 65535 twips, a little under 3277 pixels.
      const unsigned n = bits.U(4) + 2;
      if (bits.Flag()) {
        // Reports the slope but still reads both differences, so that the records after it are not
        // misread.
        ADD_FAILURE() << "a sloped line";
        x += bits.S(n);
        y += bits.S(n);
      } else if (bits.Flag()) {
        // The second flag is set for a vertical line. Vertical and horizontal edges store just the
        // one difference that changes.
        y += bits.S(n);
      } else {
        x += bits.S(n);
      }
      if (!path) throw std::runtime_error("an edge before any move");
      path->box.xMin = std::min(path->box.xMin, x);
      path->box.xMax = std::max(path->box.xMax, x);
      path->box.yMin = std::min(path->box.yMin, y);
      path->box.yMax = std::max(path->box.yMax, y);
      continue;
    }
    // These five bits say which fields follow, and the fields come in the order tested below:
    // move, fill 0, fill 1, line. No bits at all mark the end of the shape.
    const unsigned flags = bits.U(5);
    if (flags == 0) break;
    EXPECT_EQ(flags & 0x10, 0u) << "new styles";
    if (flags & 0x01) {
      // Must come before the move is read, because it compares the pen with the old start and both
      // are about to be overwritten.
      closePath();
      const unsigned n = bits.U(5);
      // Unlike an edge, a move gives a position from the shape's origin and not a step from the
      // pen.
      x = startX = bits.S(n);
      y = startY = bits.S(n);
    }
    if (flags & 0x02) {
      // The boxes are filled through fill style 1 alone, so the other side of each edge must say
      // 0.
      EXPECT_EQ(bits.U(fillBits), 0u) << "fill style 0";
    }
    if (flags & 0x04) fill1 = bits.U(fillBits);
    if (flags & 0x08) bits.U(lineBits);
    // The path opens only after fill1 has been read, so a style in the same record as the move
    // belongs to the new path. Without one the earlier style carries over. The box starts as the
    // single point under the pen.
    if (flags & 0x01) path = Outline{fill1, {x, x, y, y}};
    else if (path) path->fill = fill1;
  }
  closePath();
  // Padding bits up to a whole byte are allowed, whole bytes are not.
  EXPECT_EQ(bits.AlignedByte(), tag.body.size()) << "bytes after the end record";
  return s;
}

struct ShapeCase {
  const char* name;
  std::vector<swfgen::Box> boxes;
  // The tag expected: 2 when all boxes are opaque, 32 as soon as one of them has an alpha below
  // 0xFF.
  std::uint16_t code;
};

// Several rows sit at field widths. The 3000-pixel edge is 60000 twips, 16 bits plus a sign; four
// fills need the indices 0 to 4, hence three bits.
const ShapeCase kShapeCases[] = {
    {"one_box", {{0, 0, 10, 10, 0xFF0000}}, 2},
    {"offset_box", {{5, 7, 100, 40, 0x00FF00}}, 2},
    {"negative_corner", {{-20, -30, 40, 60, 0x0000FF}}, 2},
    {"one_pixel", {{1, 1, 1, 1, 0x123456}}, 2},
    {"stage_size", {{0, 0, 3000, 2000, 0xABCDEF}}, 2},  // edges of 17 bits
    {"three_colours", {{0, 0, 10, 10, 0xFF0000}, {20, 0, 10, 10, 0x00FF00}, {40, 40, 5, 5, 0x0000FF}}, 2},
    {"four_fills_need_three_bits",
     {{0, 0, 1, 1, 1}, {1, 0, 1, 1, 2}, {2, 0, 1, 1, 3}, {3, 0, 1, 1, 4}},
     2},
    {"alpha_makes_shape3", {{10, 10, 50, 50, 0x336699, 0x80}}, 32},
    {"alpha_in_one_of_two", {{0, 0, 10, 10, 0xFF0000}, {0, 20, 10, 10, 0x00FF00, 0}}, 32},
};

class ShapeTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTable, ReadsBackAsTheBoxesInTwips) {
  const auto& c = GetParam();
  swfgen::Movie m;
  const std::uint16_t id = m.shape(c.boxes);
  const auto tags = MovieTags(m);
  const auto shapes = TagsWithCode(tags, c.code);
  ASSERT_EQ(shapes.size(), 1u);
  const ShapeRead s = ReadShape(shapes[0]);
  EXPECT_EQ(s.id, id);
  ASSERT_EQ(s.colours.size(), c.boxes.size());
  ASSERT_EQ(s.paths.size(), c.boxes.size());
  // Starts inside out, so the first box replaces all four limits.
  Rect bounds{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    const auto& box = c.boxes[i];
    // A box gives a corner and a size while the file gives edges in twips: 5, 7, 100, 40 becomes x
    // from 100 to 2100 and y from 140 to 940.
    const Rect twips{box.x * 20, (box.x + box.width) * 20, box.y * 20, (box.y + box.height) * 20};
    EXPECT_EQ(s.paths[i].box, twips) << "box " << i;
    // Together with the next check this guards the index below; a fill of 0 would wrap, as the
    // type is unsigned.
    ASSERT_GE(s.paths[i].fill, 1u);
    ASSERT_LE(s.paths[i].fill, s.colours.size());
    EXPECT_EQ(s.colours[s.paths[i].fill - 1], (box.rgb << 8) | box.alpha) << "box " << i;
    bounds = {std::min(bounds.xMin, twips.xMin), std::max(bounds.xMax, twips.xMax),
              std::min(bounds.yMin, twips.yMin), std::max(bounds.yMax, twips.yMax)};
  }
  EXPECT_EQ(s.bounds, bounds);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTable, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwfgenShape, RefusesWhatCannotBeDrawn) {
  // No box at all, a width of zero, a negative height, 80000 twips where 17 bits end at 65535, and
  // 256 fills where the count is a single byte.
  const std::vector<std::vector<swfgen::Box>> bad = {
      {},
      {{0, 0, 0, 10, 0}},
      {{0, 0, 10, -1, 0}},
      {{0, 0, 4000, 10, 0}},  // an edge longer than 17 bits of twips
      std::vector<swfgen::Box>(256, swfgen::Box{0, 0, 1, 1, 0}),
  };
  for (const auto& boxes : bad) {
    swfgen::Movie m;
    EXPECT_THROW(m.shape(boxes), std::invalid_argument) << boxes.size() << " boxes";
  }
}

TEST(SwfgenShape, CharacterIdsCountUpAcrossKinds) {
  swfgen::Movie m;
  const auto a = m.shape({{0, 0, 1, 1, 0}});
  // A font takes a number from the same counter as shapes and buttons, so the shape after it must
  // get 3 and not 2.
  const auto f = m.font();
  const auto b = m.shape({{0, 0, 1, 1, 0}});
  swfgen::Button button;
  button.state(a);
  const auto c = m.button(button);
  EXPECT_EQ(std::vector<int>({a, f, b, c}), std::vector<int>({1, 2, 3, 4}));
}

// --- Placing ---------------------------------------------------------------

struct PlaceRead {
  bool move = false, hasCharacter = false, hasMatrix = false, hasName = false;
  std::uint16_t depth = 0, character = 0;
  bool hasScale = false;
  // These stay 0 when the record has no scale, so in the cases below a scale of 0 stands for an
  // absent field.
  std::int32_t scaleX = 0, scaleY = 0, x = 0, y = 0;  // 16.16 and twips
  std::string name;
};

// MATRIX at r.pos; the reader moves past it.
void ReadMatrix(ByteReader& r, PlaceRead& p) {
  BitReader bits{r.b, r.pos * 8};
  p.hasScale = bits.Flag();
  if (p.hasScale) {
    const unsigned n = bits.U(5);
    p.scaleX = bits.S(n);
    p.scaleY = bits.S(n);
  }
  // No rotation terms are read below, so the flag has to be clear for the translation to be found
  // in the right place.
  EXPECT_FALSE(bits.Flag()) << "rotation";
  // The translation has no flag and is present in each matrix. A width of 0 is valid and makes
  // both values 0, through the early return in S.
  const unsigned n = bits.U(5);
  p.x = bits.S(n);
  p.y = bits.S(n);
  r.pos = bits.AlignedByte();
}

PlaceRead ReadPlace(const Tag& tag) {
  EXPECT_EQ(tag.code, 26);
  ByteReader r{tag.body};
  PlaceRead p;
  const std::uint8_t flags = r.U8();
  // The mask is 0x80 | 0x40 | 0x10 | 0x08. None of those fields is parsed here, so one of them
  // would shift what follows.
  EXPECT_EQ(flags & 0xD8, 0) << "clip actions, clip depth, ratio, colour transform";
  p.move = flags & 0x01;
  p.hasCharacter = flags & 0x02;
  p.hasMatrix = flags & 0x04;
  p.hasName = flags & 0x20;
  // The optional fields follow the depth in the file's fixed order, character, matrix, name, which
  // is not an order to rearrange. AtEnd at the bottom then shows that the flags named each field
  // present.
  p.depth = r.U16();
  if (p.hasCharacter) p.character = r.U16();
  if (p.hasMatrix) ReadMatrix(r, p);
  if (p.hasName) p.name = r.Text();
  EXPECT_TRUE(r.AtEnd());
  return p;
}

struct PlaceCase {
  const char* name;
  std::uint16_t character, depth;
  swfgen::Place at;
  // This and the fields below are the expected record: scales in 16.16, so 0.5 is 0x8000, and
  // positions in twips, so 10.5 pixels is 210.
  bool hasMatrix;
  std::int32_t scaleX, scaleY, x, y;
};

// A character of 0 means that none is written. In the mirrored row only scaleX is given, yet both
// scales are stored, the other as 1, which is 0x10000.
const PlaceCase kPlaceCases[] = {
    {"plain", 1, 1, {}, false, 0, 0, 0, 0},
    {"translated", 3, 7, {.x = 10.5, .y = -3}, true, 0, 0, 210, -60},
    {"scaled", 2, 2, {.scaleX = 2, .scaleY = 0.5}, true, 0x20000, 0x8000, 0, 0},
    {"shrunk_and_moved", 2, 2, {.x = 400, .y = 300, .scaleX = 0.25, .scaleY = 3}, true, 0x4000, 0x30000, 8000, 6000},
    {"mirrored", 2, 2, {.scaleX = -1}, true, -0x10000, 0x10000, 0, 0},
    {"named", 4, 65535, {.name = "answerField"}, false, 0, 0, 0, 0},
    {"move_only", 0, 3, {.x = 1, .move = true}, true, 0, 0, 20, 0},
};

class PlaceTable : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTable, PlaceObject2Fields) {
  const auto& c = GetParam();
  swfgen::Movie m;
  m.place(c.character, c.depth, c.at);
  const PlaceRead p = ReadPlace(OnlyTag(m, 26));
  EXPECT_EQ(p.depth, c.depth);
  EXPECT_EQ(p.hasCharacter, c.character != 0);
  EXPECT_EQ(p.character, c.character);
  EXPECT_EQ(p.move, c.at.move);
  EXPECT_EQ(p.hasName, !c.at.name.empty());
  EXPECT_EQ(p.name, c.at.name);
  EXPECT_EQ(p.hasMatrix, c.hasMatrix);
  EXPECT_EQ(p.hasScale, c.scaleX != 0);
  EXPECT_EQ(p.scaleX, c.scaleX);
  EXPECT_EQ(p.scaleY, c.scaleY);
  EXPECT_EQ(p.x, c.x);
  EXPECT_EQ(p.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Places, PlaceTable, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwfgenPlace, RemoveAndFrameLabelGoIntoTheirFrames) {
  swfgen::Movie m;
  m.frame().stop();
  m.frameLabel("start");
  m.frame();
  m.remove(513).frameLabel("end");
  const auto tags = MovieTags(m);
  std::vector<std::uint16_t> codes;
  for (const auto& t : tags) codes.push_back(t.code);
  // The attributes, then script, label and show for the first frame, then script, removal, label
  // and show for the second, then End. The second frame() writes its script tag although no action
  // was added.
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{69, 12, 43, 1, 12, 28, 43, 1, 0}));
  const auto labels = TagsWithCode(tags, 43);
  EXPECT_EQ(labels[0].body, Bytes({'s', 't', 'a', 'r', 't', 0}));
  EXPECT_EQ(labels[1].body, Bytes({'e', 'n', 'd', 0}));
  // The depth 513 is 0x0201, so its two bytes differ and a swapped order would be noticed.
  EXPECT_EQ(TagsWithCode(tags, 28)[0].body, Bytes({0x01, 0x02}));
}

// --- Action records --------------------------------------------------------

struct Action {
  std::size_t offset;  // from the start of the records
  std::uint8_t code;
  Bytes payload;
};

// The action records of bytes up to the End action (or the end of the
// bytes); a function's body stays inside its definition's payload.
std::vector<Action> ReadActions(const Bytes& b) {
  std::vector<Action> out;
  ByteReader r{b};
  while (!r.AtEnd()) {
    // The braces evaluate their entries from left to right, so offset is taken before U8 moves
    // past the code byte.
    Action a{r.pos, r.U8(), {}};
    if (a.code == 0) break;
    // Codes from 0x80 up carry a 16-bit length and a payload; the ones below are a single byte.
    if (a.code >= 0x80) {
      const std::size_t n = r.U16();
      if (n > b.size() - r.pos) throw std::out_of_range("action past the end");
      a.payload.assign(b.begin() + r.pos, b.begin() + r.pos + n);
      r.pos += n;
    }
    // Both kinds of function definition. Appending the body to the payload gives one entry per
    // function in the outer list, while pos still passes over the body, so later offsets stay true
    // for Target.
    if (a.code == 0x9B || a.code == 0x8E) {
      // The body follows the record; its size is the last field.
      const std::size_t size = a.payload[a.payload.size() - 2] | a.payload[a.payload.size() - 1] << 8;
      if (size > b.size() - r.pos) throw std::out_of_range("function body past the end");
      a.payload.insert(a.payload.end(), b.begin() + r.pos, b.begin() + r.pos + size);
      r.pos += size;
    }
    out.push_back(std::move(a));
  }
  return out;
}

// Where a jump or branch at `a` goes, as an offset from the records' start.
std::size_t Target(const Action& a) {
  const auto delta = static_cast<std::int16_t>(a.payload[0] | a.payload[1] << 8);
  return a.offset + 5 + delta;
}

struct FunctionRead {
  std::string name;
  std::vector<std::string> params;
  // This, flags and paramRegisters are filled for code 0x8E only; a plain definition leaves them
  // at zero or empty.
  std::uint8_t registers = 0;
  Bytes flags;
  std::vector<std::uint8_t> paramRegisters;
  Bytes body;
};

// Expects an action from ReadActions, whose payload already has the body at its end. The size
// field is then compared with what remains after the header.
FunctionRead ReadFunction(const Action& a) {
  FunctionRead f;
  ByteReader r{a.payload};
  f.name = r.Text();
  const unsigned n = r.U16();
  if (a.code == 0x8E) {
    f.registers = r.U8();
    f.flags = {r.U8(), r.U8()};
  }
  for (unsigned i = 0; i < n; ++i) {
    // In the newer form each parameter is preceded by its register number, so the two lists have
    // equal length.
    if (a.code == 0x8E) f.paramRegisters.push_back(r.U8());
    f.params.push_back(r.Text());
  }
  const std::size_t size = r.U16();
  f.body.assign(a.payload.begin() + r.pos, a.payload.end());
  EXPECT_EQ(f.body.size(), size);
  return f;
}

TEST(SwfgenScript, DefineFunctionCarriesItsBodyAndJumpsStepOverIt) {
  swfgen::Script body;
  // The body jumps both ways, to "top" behind it and to "out" ahead, so distances of both signs
  // are checked.
  body.label("top").pushRegister(1).ifTrue("out").jump("top").label("out").getVariable("a").return_();
  swfgen::Script s;
  s.jump("after").defineFunction("twice", {"a", "b"}, body).label("after").pushInt(2).push("twice").callFunction().stop();
  const auto actions = ReadActions(s.assemble());
  ASSERT_EQ(actions.size(), 6u);
  EXPECT_EQ(actions[0].code, 0x99);
  EXPECT_EQ(actions[1].code, 0x9B);
  EXPECT_EQ(Target(actions[0]), actions[2].offset) << "the jump lands after the body";
  EXPECT_EQ(actions[4].code, 0x3D);
  EXPECT_EQ(actions[5].code, 0x07);

  const FunctionRead f = ReadFunction(actions[1]);
  EXPECT_EQ(f.name, "twice");
  EXPECT_EQ(f.params, (std::vector<std::string>{"a", "b"}));
  const auto inner = ReadActions(f.body);
  // A push, the branch, the jump, a push and a lookup for getVariable, and the return. Index 3,
  // the push, is therefore where "out" lies.
  ASSERT_EQ(inner.size(), 6u) << "no End action inside the body";
  EXPECT_EQ(inner[1].code, 0x9D);
  EXPECT_EQ(Target(inner[1]), inner[3].offset) << "labels of the body count from the body";
  EXPECT_EQ(Target(inner[2]), 0u);
  EXPECT_EQ(inner[5].code, 0x3E);
}

TEST(SwfgenScript, LabelsOfABodyAreItsOwn) {
  swfgen::Script body;
  body.label("x").jump("x");
  swfgen::Script s;
  // The outer script and the body both define "x", each at its own offset 0, and each jump must
  // find the one in its own script.
  s.label("x").defineFunction("", {}, body).jump("x");
  const auto actions = ReadActions(s.assemble());
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(Target(actions[1]), 0u);
  const auto inner = ReadActions(ReadFunction(actions[0]).body);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(Target(inner[0]), 0u);

  swfgen::Script unresolved;
  unresolved.jump("nowhere");
  swfgen::Script outer;
  outer.label("nowhere");
  // The outer script does have the label, but a body must resolve its jumps alone, so defining the
  // function already throws.
  EXPECT_THROW(outer.defineFunction("f", {}, unresolved), std::invalid_argument);
}

TEST(SwfgenScript, DefineFunction2RegistersAndFlags) {
  swfgen::Script body;
  body.pushRegister(2).return_();
  swfgen::Script s;
  s.defineFunction2("f", 3, swfgen::kPreloadThis | swfgen::kSuppressArguments | swfgen::kPreloadGlobal,
                    {{2, "a"}, {0, "b"}}, body);
  const auto actions = ReadActions(s.assemble());
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].code, 0x8E);
  const FunctionRead f = ReadFunction(actions[0]);
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.registers, 3);
  // The first byte joins preload this, 0x01, and suppress arguments, 0x08. Preload global is the
  // lowest bit of the second byte.
  EXPECT_EQ(f.flags, Bytes({0x09, 0x01}));
  EXPECT_EQ(f.params, (std::vector<std::string>{"a", "b"}));
  // Register 0 means that the parameter is not put into a register but stays a named variable.
  EXPECT_EQ(f.paramRegisters, (std::vector<std::uint8_t>{2, 0}));
  EXPECT_EQ(f.body, body.assembleBody());
}

TEST(SwfgenScript, ObjectAndStackActionCodes) {
  const std::pair<std::function<void(swfgen::Script&)>, std::uint8_t> cases[] = {
      {[](swfgen::Script& s) { s.callFunction(); }, 0x3D},  {[](swfgen::Script& s) { s.callMethod(); }, 0x52},
      {[](swfgen::Script& s) { s.getMember(); }, 0x4E},     {[](swfgen::Script& s) { s.setMember(); }, 0x4F},
      {[](swfgen::Script& s) { s.initObject(); }, 0x43},    {[](swfgen::Script& s) { s.initArray(); }, 0x42},
      {[](swfgen::Script& s) { s.newObject(); }, 0x40},     {[](swfgen::Script& s) { s.newMethod(); }, 0x53},
      {[](swfgen::Script& s) { s.pushDuplicate(); }, 0x4C}, {[](swfgen::Script& s) { s.stackSwap(); }, 0x4D},
      {[](swfgen::Script& s) { s.typeOf(); }, 0x44},        {[](swfgen::Script& s) { s.return_(); }, 0x3E},
      {[](swfgen::Script& s) { s.defineLocal(); }, 0x3C},   {[](swfgen::Script& s) { s.defineLocal2(); }, 0x41},
      {[](swfgen::Script& s) { s.delete_(); }, 0x3A},       {[](swfgen::Script& s) { s.delete2(); }, 0x3B},
      {[](swfgen::Script& s) { s.increment(); }, 0x50},     {[](swfgen::Script& s) { s.decrement(); }, 0x51},
      {[](swfgen::Script& s) { s.strictEquals(); }, 0x66},  {[](swfgen::Script& s) { s.greater(); }, 0x67},
      {[](swfgen::Script& s) { s.instanceOf(); }, 0x54},    {[](swfgen::Script& s) { s.getProperty(); }, 0x22},
      {[](swfgen::Script& s) { s.setProperty(); }, 0x23},   {[](swfgen::Script& s) { s.getTime(); }, 0x34},
  };
  for (const auto& [make, code] : cases) {
    swfgen::Script s;
    make(s);
    // Each of these actions is its code alone, and the 0 after it is the End action that
    // assemble() adds.
    EXPECT_EQ(s.assemble(), Bytes({code, 0})) << int(code);
  }
  swfgen::Script s;
  s.callFunction("show", 2).setTarget("clip").gotoLabel("end");
  const auto actions = ReadActions(s.assemble());
  // The short form of callFunction expands to three records: a push of the count, a push of the
  // name and the call.
  ASSERT_EQ(actions.size(), 5u);
  // A leading 7 marks a 32-bit integer, low byte first; in the next check a leading 0 marks a
  // string with its terminator.
  EXPECT_EQ(actions[0].payload, Bytes({7, 2, 0, 0, 0})) << "the count as an integer";
  EXPECT_EQ(actions[1].payload, Bytes({0, 's', 'h', 'o', 'w', 0}));
  EXPECT_EQ(actions[2].code, 0x3D);
  EXPECT_EQ(actions[3].code, 0x8B);
  EXPECT_EQ(actions[3].payload, Bytes({'c', 'l', 'i', 'p', 0}));
  EXPECT_EQ(actions[4].code, 0x8C);
  EXPECT_EQ(actions[4].payload, Bytes({'e', 'n', 'd', 0}));
}

// --- Buttons ---------------------------------------------------------------

struct ButtonRead {
  bool menu = false;
  struct Record {
    // One bit per state, up 0x01, over 0x02, down 0x04 and hit test 0x08, so one record can serve
    // several states.
    std::uint8_t states;
    std::uint16_t character, depth;
    PlaceRead at;
  };
  std::vector<Record> records;
  struct Condition {
    Bytes flags;  // the two bytes as written
    std::vector<Action> actions;
  };
  std::vector<Condition> conditions;
};

// Reads the records up to a zero byte and then the conditions. The offset to the conditions counts
// from its own field, so that position is kept in offsetField and checked against where the
// records really end.
ButtonRead ReadButton(const Tag& tag) {
  EXPECT_EQ(tag.code, 34);
  ByteReader r{tag.body};
  ButtonRead b;
  r.U16();  // id
  b.menu = r.U8() & 1;
  const std::size_t offsetField = r.pos;
  const std::size_t actionOffset = r.U16();
  for (;;) {
    const std::uint8_t flags = r.U8();
    if (flags == 0) break;
    EXPECT_EQ(flags & 0xF0, 0) << "blend mode, filters";
    // The braces fix the order of the two reads, so the character comes before the depth, as in
    // the file.
    ButtonRead::Record rec{flags, r.U16(), r.U16(), {}};
    ReadMatrix(r, rec.at);
    // The top two bits announce terms to add or multiply. With both clear no terms follow, and the
    // whole colour transform is this one byte.
    EXPECT_EQ(r.U8() & 0xC0, 0) << "colour transform terms";
    b.records.push_back(rec);
  }
  if (actionOffset == 0) {
    EXPECT_TRUE(r.AtEnd()) << "actions without an offset";
    return b;
  }
  EXPECT_EQ(offsetField + actionOffset, r.pos) << "ActionOffset";
  r.pos = offsetField + actionOffset;
  for (;;) {
    // The size of a condition counts from its own size field, so the start is noted before that
    // field is read.
    const std::size_t start = r.pos;
    const std::size_t size = r.U16();
    ButtonRead::Condition c;
    c.flags = {r.U8(), r.U8()};
    // A size of 0 marks the last condition, which runs to the end of the tag.
    const std::size_t end = size ? start + size : tag.body.size();
    EXPECT_LE(end, tag.body.size());
    c.actions = ReadActions(Bytes(tag.body.begin() + r.pos, tag.body.begin() + end));
    EXPECT_EQ(tag.body[end - 1], 0) << "the End action closes each condition";
    b.conditions.push_back(std::move(c));
    if (size == 0) break;
    r.pos = end;
  }
  return b;
}

// A host command travels as a GetURL action: the command follows "FSCommand:" in the address, and
// its argument takes the place of the window name.
std::pair<std::string, std::string> UrlOf(const Action& a) {
  EXPECT_EQ(a.code, 0x83);
  ByteReader r{a.payload};
  std::string url = r.Text();
  return {url, r.Text()};
}

TEST(SwfgenButton, StatesAndClicks) {
  struct ConditionCase {
    std::uint16_t conditions;
    Bytes flags;
  };
  // Expected flag bytes in file order. The key code sits in the upper seven bits of the second
  // byte, so 13 becomes 26, or 0x1A, and the lowest bit is left to the menu's drag out.
  const std::vector<ConditionCase> conditions = {
      {swfgen::kRelease, {0x08, 0x00}},
      {swfgen::kPress, {0x04, 0x00}},
      {swfgen::kRollOver | swfgen::kRollOut, {0x03, 0x00}},
      {swfgen::kReleaseOutside | swfgen::kDragOut, {0x50, 0x00}},
      {swfgen::kMenuDragOut, {0x00, 0x01}},
      {swfgen::KeyPress(13), {0x00, 0x1A}},
  };
  swfgen::Movie m;
  const auto up = m.shape({{0, 0, 100, 40, 0xFF0000}});
  const auto down = m.shape({{0, 0, 100, 40, 0x00FF00}});
  swfgen::Button b;
  b.state(up, swfgen::kUp | swfgen::kOver | swfgen::kHitTest)
      .state(down, swfgen::kDown, {.x = 2, .y = 2})
      .trackAsMenu();
  // Each condition reports its own index, so a handler attached to the wrong condition would be
  // found by its argument.
  for (std::size_t i = 0; i < conditions.size(); ++i)
    b.on(conditions[i].conditions).fscommand("clicked", std::to_string(i));
  const auto id = m.button(b);
  const Tag tag = OnlyTag(m, 34);
  EXPECT_EQ(tag.body[0] | tag.body[1] << 8, id);
  const ButtonRead read = ReadButton(tag);
  EXPECT_TRUE(read.menu);
  ASSERT_EQ(read.records.size(), 2u);
  // Up, over and hit test: 0x01 + 0x02 + 0x08.
  EXPECT_EQ(read.records[0].states, 0x0B);
  EXPECT_EQ(read.records[0].character, up);
  EXPECT_EQ(read.records[1].states, 0x04);
  EXPECT_EQ(read.records[1].character, down);
  // Two characters cannot share a depth, so the button must give each state its own without being
  // told.
  EXPECT_NE(read.records[0].depth, read.records[1].depth);
  EXPECT_EQ(read.records[1].at.x, 40);
  EXPECT_EQ(read.records[1].at.y, 40);
  ASSERT_EQ(read.conditions.size(), conditions.size());
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    EXPECT_EQ(read.conditions[i].flags, conditions[i].flags) << i;
    ASSERT_EQ(read.conditions[i].actions.size(), 1u);
    EXPECT_EQ(UrlOf(read.conditions[i].actions[0]),
              std::make_pair(std::string("FSCommand:clicked"), std::to_string(i)));
  }
}

TEST(SwfgenButton, WithoutActionsTheOffsetIsZero) {
  swfgen::Movie m;
  swfgen::Button b;
  b.state(m.shape({{0, 0, 1, 1, 0}}));
  m.button(b);
  const ButtonRead read = ReadButton(OnlyTag(m, 34));
  EXPECT_FALSE(read.menu);
  ASSERT_EQ(read.records.size(), 1u);
  // A state given without flags covers all four, 0x01 to 0x08 together.
  EXPECT_EQ(read.records[0].states, 0x0F);
  EXPECT_TRUE(read.conditions.empty());
}

TEST(SwfgenButton, ALongScriptGetsALongTag) {
  swfgen::Movie m;
  swfgen::Button b;
  b.state(m.shape({{0, 0, 1, 1, 0}}));
  // The 300 letters push the tag past the 62 bytes of a short head, and the first condition past
  // 255, so both bytes of its size are needed to find the second one.
  b.on(swfgen::kRelease).setVariable("text", std::string(300, 'x'));
  b.on(swfgen::kPress).stop();
  m.button(b);
  const ButtonRead read = ReadButton(OnlyTag(m, 34));
  ASSERT_EQ(read.conditions.size(), 2u);
  EXPECT_EQ(read.conditions[0].actions.size(), 3u);
  ASSERT_EQ(read.conditions[1].actions.size(), 1u);
  EXPECT_EQ(read.conditions[1].actions[0].code, 0x07);
}

// --- Text fields -----------------------------------------------------------

struct EditTextRead {
  std::uint16_t id;
  Rect bounds;
  std::uint8_t flags1, flags2;
  std::uint16_t font = 0, height = 0;
  std::uint32_t colour = 0;  // 0xRRGGBBAA
  // Means that the field is absent, and matches the value of a text field without a limit.
  int maxLength = -1;
  std::string variable, text;
};

// The flags decide which fields exist, and the reads must keep the file's order: font, height,
// colour, limit, variable, text. The variable's name has no flag and is read even when empty.
EditTextRead ReadEditText(const Tag& tag) {
  EXPECT_EQ(tag.code, 37);
  ByteReader r{tag.body};
  EditTextRead t{};
  t.id = r.U16();
  t.bounds = ReadRect(tag.body, r.pos);
  t.flags1 = r.U8();
  t.flags2 = r.U8();
  if (t.flags1 & 0x01) t.font = r.U16();
  EXPECT_FALSE(t.flags2 & 0x80) << "font class";
  // The height hangs on the same flag as the font number, although a font class could stand
  // between them.
  if (t.flags1 & 0x01) t.height = r.U16();
  if (t.flags1 & 0x04)
    for (int i = 0; i < 4; ++i) t.colour = t.colour << 8 | r.U8();
  if (t.flags1 & 0x02) t.maxLength = r.U16();
  EXPECT_FALSE(t.flags2 & 0x20) << "layout";
  t.variable = r.Text();
  if (t.flags1 & 0x80) t.text = r.Text();
  EXPECT_TRUE(r.AtEnd());
  return t;
}

struct FontRead {
  std::uint16_t id;
  std::uint8_t flags;
  std::string name;
  std::uint16_t glyphs;
};

// The name has a length byte in front and no terminator, so it is not read with Text. With no
// glyphs, only the table offset remains after the count.
FontRead ReadFont(const Tag& tag) {
  EXPECT_EQ(tag.code, 48);
  ByteReader r{tag.body};
  FontRead f{};
  f.id = r.U16();
  f.flags = r.U8();
  r.U8();  // language
  const unsigned n = r.U8();
  for (unsigned i = 0; i < n; ++i) f.name.push_back(static_cast<char>(r.U8()));
  f.glyphs = r.U16();
  r.U16();  // the code table's offset
  EXPECT_TRUE(r.AtEnd());
  return f;
}

struct EditTextCase {
  const char* name;
  swfgen::EditText text;
  std::uint8_t flags1, flags2;
};

// The first row's 0x0D is read-only 0x08, colour 0x04 and font 0x01. An initial text adds 0x80 and
// a length limit 0x02. In the last row 0x52 is auto size 0x40, no selection 0x10 and HTML 0x02.
const EditTextCase kEditTextCases[] = {
    {"shows_a_variable", {.x = 10, .y = 60, .width = 200, .height = 30, .variable = "answer"}, 0x0D, 0x10},
    {"initial_text", {.text = "Привет", .variable = "", .size = 20, .rgb = 0x112233}, 0x8D, 0x10},
    {"editable_with_border",
     {.text = "x", .alpha = 0x80, .readOnly = false, .noSelect = false, .border = true, .maxLength = 10},
     0x87,
     0x08},
    {"multiline_html",
     {.multiline = true, .wordWrap = true, .password = true, .html = true, .autoSize = true},
     0x7D,
     0x52},
};

class EditTextTable : public ::testing::TestWithParam<EditTextCase> {};

TEST_P(EditTextTable, DeviceFontFieldFields) {
  const auto& c = GetParam();
  swfgen::Movie m;
  const auto id = m.editText(c.text);
  const auto tags = MovieTags(m);
  // Uses at(0), so a missing tag throws and is not read out of bounds.
  const EditTextRead t = ReadEditText(TagsWithCode(tags, 37).at(0));
  EXPECT_EQ(t.id, id);
  EXPECT_EQ(t.bounds, (Rect{c.text.x * 20, (c.text.x + c.text.width) * 20, c.text.y * 20,
                            (c.text.y + c.text.height) * 20}));
  EXPECT_EQ(t.flags1, c.flags1);
  EXPECT_EQ(t.flags2, c.flags2) << "no outlines: a device font";
  // The size is in pixels and the file's height in twips: 20 becomes 400.
  EXPECT_EQ(t.height, c.text.size * 20);
  EXPECT_EQ(t.colour, c.text.rgb << 8 | c.text.alpha);
  EXPECT_EQ(t.maxLength, c.text.maxLength);
  EXPECT_EQ(t.variable, c.text.variable);
  EXPECT_EQ(t.text, c.text.text);
  const auto fonts = TagsWithCode(tags, 48);
  ASSERT_EQ(fonts.size(), 1u);
  const FontRead f = ReadFont(fonts[0]);
  // The field must refer to the one font that was written for it; with no glyphs of its own, that
  // font leaves the drawing to the system's.
  EXPECT_EQ(f.id, t.font);
  EXPECT_EQ(f.name, "_sans");
  EXPECT_EQ(f.glyphs, 0);
}

INSTANTIATE_TEST_SUITE_P(Fields, EditTextTable, ::testing::ValuesIn(kEditTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwfgenEditText, FieldsShareTheDeviceFontOrUseTheirOwn) {
  swfgen::Movie m;
  const auto serif = m.font("_serif", true, true);
  m.editText({.variable = "a"});
  m.editText({.variable = "b"});
  m.editText({.variable = "c", .font = serif});
  const auto tags = MovieTags(m);
  const auto fonts = TagsWithCode(tags, 48);
  // Three fields but two fonts: the first field creates the default one, the second reuses it, and
  // the third brings its own.
  ASSERT_EQ(fonts.size(), 2u);
  const FontRead own = ReadFont(fonts[0]);
  EXPECT_EQ(own.name, "_serif");
  EXPECT_EQ(own.flags, 0x04 | 0x02 | 0x01) << "wide codes, italic, bold";
  const FontRead sans = ReadFont(fonts[1]);
  EXPECT_EQ(sans.name, "_sans");
  const auto fields = TagsWithCode(tags, 37);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(ReadEditText(fields[0]).font, sans.id);
  EXPECT_EQ(ReadEditText(fields[1]).font, sans.id);
  EXPECT_EQ(ReadEditText(fields[2]).font, serif);
}

// --- Sprites and the file ----------------------------------------------------

TEST(SwfgenSprite, FramesOfItsOwn) {
  swfgen::Movie m;
  const auto box = m.shape({{0, 0, 10, 10, 0}});
  swfgen::Sprite clip;
  clip.frame().stop();
  clip.place(box, 1).frameLabel("one");
  clip.frames(2).frame().play();
  const auto id = m.sprite(clip);
  m.place(id, 1, {.name = "clip"});
  const Tag tag = OnlyTag(m, 39);
  // A sprite's body is its id, its frame count and then a tag list like the movie's own, so
  // ReadTags can continue at r.pos.
  ByteReader r{tag.body};
  EXPECT_EQ(r.U16(), id);
  EXPECT_EQ(r.U16(), 4) << "frames";
  std::vector<std::uint16_t> codes;
  for (const auto& t : ReadTags(tag.body, r.pos)) codes.push_back(t.code);
  // The first frame has script, placement, label and show, the two empty frames one show each, the
  // last a script and a show. One plus two plus one makes the 4 frames counted above.
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{12, 26, 43, 1, 1, 1, 12, 1, 0}));
  // The sprite contains a placement as well, but only the movie's own is at the top level, so
  // OnlyTag finds exactly one.
  EXPECT_EQ(ReadPlace(OnlyTag(m, 26)).name, "clip");
}

TEST(SwfgenFile, AttributesComeFirstFromVersion8) {
  struct Case {
    int version;
    // Left empty, the version decides, and the tag is written from 8 on. A given value overrides
    // that in both directions, as the last two cases show.
    std::optional<bool> attributes;
    bool written;
  };
  const Case cases[] = {{8, {}, true}, {10, {}, true}, {6, {}, false}, {8, false, false}, {6, true, true}};
  for (const auto& c : cases) {
    swfgen::Movie m;
    m.version(c.version).background(0x123456).frame().stop();
    if (c.attributes) m.fileAttributes(*c.attributes);
    const auto tags = MovieTags(m);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags[0].code == 69, c.written) << c.version;
    EXPECT_EQ(TagsWithCode(tags, 69).size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(tags[0].body, Bytes({0, 0, 0, 0})) << "no AS3, no network";
    }
  }
}

TEST(SwfgenFile, FramesKeepTheirScriptsWhenMoreFramesAreMade) {
  swfgen::Movie m;
  // This reference must stay valid while 50 more frames are added, so the movie must not move its
  // scripts when it grows.
  swfgen::Script& first = m.frame();
  for (int i = 0; i < 50; ++i) m.frame();
  first.stop();  // still the first frame's script
  const auto tags = MovieTags(m);
  ASSERT_GE(tags.size(), 2u);
  // The attributes tag stands at index 0 for the default version, so the first frame's script is
  // the second tag.
  EXPECT_EQ(tags[1].code, 12);
  // The stop action and the End action. An empty script here would mean that the late call had
  // gone somewhere else.
  EXPECT_EQ(tags[1].body, Bytes({0x07, 0}));
}

} // namespace
