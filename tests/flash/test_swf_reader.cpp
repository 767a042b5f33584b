// The SWF reader through the throw-away player: which bytes are a movie and
// what their header says.
#include "FlashTestUtil.h"

#include "TestSupport.h"
#include "platform/flash/SwfReader.h"

#include <functional>

using namespace flashtest;
using swfgen::Bytes;
using swfgen::Compression;

namespace {

// Overwrites bytes 4 to 7, the header's 32-bit length, low byte first, and leaves the size of the
// file alone, so the file must already hold 8 bytes. For example 200u << 20 is 0x0C800000 and is
// stored as 00 00 80 0C.
void PutLength(Bytes& file, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
}

// One scripted frame plus two empty ones gives the count of 3 that the tables below expect.
// Changing the number of frames here means changing those rows too.
Bytes ThreeFrames(Compression c) {
  swfgen::Movie m;
  m.frame().setVariable("a", "1");
  m.frames(2);
  return m.build(c);
}

// The three-frame movie whose header states a length off by delta.
Bytes LengthOff(Compression c, int delta) {
  // The header states the length of the uncompressed movie under each compression, so the plain
  // build is measured even when b is packed.
  const Bytes plain = ThreeFrames(Compression::None);
  Bytes b = ThreeFrames(c);
  // The sum is made in signed arithmetic so that a delta of -1 works, and only the result is
  // turned into the unsigned field.
  PutLength(b, static_cast<std::uint32_t>(static_cast<int>(plain.size()) + delta));
  return b;
}

// Two frames with everything a drawn movie holds: shapes, a button, a text
// field and its font, a sprite with frames of its own, placements, labels.
swfgen::Movie DrawnMovie() {
  swfgen::Movie m;
  m.background(0x204060);
  m.frame().setVariable("a", "1");
  const auto box = m.shape({{10, 10, 100, 40, 0xFF0000}, {10, 60, 100, 40, 0x00FF00, 0x80}});
  swfgen::Button button;
  button.state(box);
  button.on(swfgen::kRelease).fscommand("clicked", "ok");
  m.place(m.button(button), 1, {.x = 5, .name = "button"});
  m.place(m.editText({.variable = "answer"}), 2);
  swfgen::Sprite clip;
  // With the frames(3) below, the clip has four frames against the movie's two, so a reader that
  // counted the nested frames as the movie's own would show it.
  clip.frame().stop();
  clip.place(box, 1).frames(3);
  m.place(m.sprite(clip), 3, {.name = "clip"}).frameLabel("first");
  m.frame().setVariable("b", "2").stop();
  // Takes the button at depth 1 away again in the second frame, so the movie holds a removal as
  // well as placements.
  m.remove(1);
  return m;
}

struct HeaderCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* name;
  // A function rather than ready bytes, so a movie is built when its test runs and not while the
  // program's static data is set up.
  std::function<Bytes()> bytes;
  // What TotalFrames() must return; 0 stands both for a refused file and for a movie whose header
  // counts no frames.
  int frames;
};

const HeaderCase kHeaderCases[] = {
    {"plain", [] { return ThreeFrames(Compression::None); }, 3},
    {"zlib", [] { return ThreeFrames(Compression::Zlib); }, 3},
    {"lzma", [] { return ThreeFrames(Compression::Lzma); }, 3},
    {"drawn", [] { return DrawnMovie().build(Compression::Zlib); }, 2},
    {"header_count_wins", [] { swfgen::Movie m; m.frames(2).frameCount(5); return m.build(); }, 5},
    {"version_4", [] { swfgen::Movie m; m.version(4).frames(1); return m.build(); }, 1},
    {"no_end_tag",
     [] {
       Bytes b = ThreeFrames(Compression::None);
       // Drops the End tag, which is two zero bytes. The length is then set to the new size, so
       // the missing tag is the only thing unusual about the file.
       b.resize(b.size() - 2);
       PutLength(b, static_cast<std::uint32_t>(b.size()));
       return b;
     },
     3},
    {"zero_frames", [] { swfgen::Movie m; m.frameCount(0); return m.build(); }, 0},
    {"empty", [] { return Bytes{}; }, 0},
    {"header_only", [] { return Bytes{'F', 'W', 'S', 8, 8, 0, 0, 0}; }, 0},
    {"truncated_plain", [] { Bytes b = ThreeFrames(Compression::None); b.resize(b.size() - 5); return b; }, 0},
    {"truncated_zlib", [] { Bytes b = ThreeFrames(Compression::Zlib); b.resize(b.size() - 6); return b; }, 0},
    {"truncated_lzma", [] { Bytes b = ThreeFrames(Compression::Lzma); b.resize(b.size() - 6); return b; }, 0},
    {"wrong_signature", [] { Bytes b = ThreeFrames(Compression::None); b[0] = 'X'; return b; }, 0},
    {"lower_case_signature", [] { Bytes b = ThreeFrames(Compression::None); b[0] = 'f'; return b; }, 0},
    {"not_ws", [] { Bytes b = ThreeFrames(Compression::None); b[2] = 'X'; return b; }, 0},
    {"text_file", [] { const std::string s = "this is no movie at all"; return Bytes(s.begin(), s.end()); }, 0},
    {"broken_zlib",
     [] {
       Bytes b = ThreeFrames(Compression::Zlib);
       // Starting at 10 spares the 8-byte movie header and the two bytes of the zlib header, so
       // the damage lies in the compressed data itself.
       for (std::size_t i = 10; i < b.size(); ++i) b[i] ^= 0x5A;
       return b;
     },
     0},
    {"broken_lzma_properties", [] { Bytes b = ThreeFrames(Compression::Lzma); b[12] = 0xFF; return b; }, 0},
    {"broken_lzma_data",
     [] {
       Bytes b = ThreeFrames(Compression::Lzma);
       // The LZMA data starts at 17: 8 bytes of movie header, 4 of packed length and 5 of
       // properties. Those stay intact here; the row above breaks the first property byte, at 12.
       for (std::size_t i = 17; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xA5 + i);
       return b;
     },
     0},
    {"lzma_packed_length_too_long",
     [] {
       Bytes b = ThreeFrames(Compression::Lzma);
       // Bytes 8 to 11 hold the packed length, low byte first. Filling the lower two claims at
       // least 65535 bytes, far more than this small file has.
       b[8] = 0xFF;
       b[9] = 0xFF;
       return b;
     },
     0},
    {"plain_length_too_long", [] { return LengthOff(Compression::None, +1); }, 0},
    {"plain_length_too_short", [] { return LengthOff(Compression::None, -1); }, 0},
    {"plain_trailing_bytes", [] { Bytes b = ThreeFrames(Compression::None); b.push_back(0); return b; }, 0},
    {"zlib_length_too_long", [] { return LengthOff(Compression::Zlib, +1); }, 0},
    {"zlib_length_too_short", [] { return LengthOff(Compression::Zlib, -1); }, 0},
    {"lzma_length_too_long", [] { return LengthOff(Compression::Lzma, +1); }, 0},
    {"lzma_length_too_short", [] { return LengthOff(Compression::Lzma, -1); }, 0},
    // A few bytes that claim 200 MiB: refused without inflating that much.
    {"zlib_claims_huge_length",
     [] { Bytes b = ThreeFrames(Compression::Zlib); PutLength(b, 200u << 20); return b; },
     0},
    {"lzma_claims_huge_length",
     [] { Bytes b = ThreeFrames(Compression::Lzma); PutLength(b, 200u << 20); return b; },
     0},
    {"length_over_the_cap", [] { Bytes b = ThreeFrames(Compression::Zlib); PutLength(b, 0xFFFFFFF0u); return b; }, 0},
    {"tag_past_the_end",
     [] {
       Bytes b = ThreeFrames(Compression::None);
       b.resize(b.size() - 2);  // the End tag
       // The header promises 100 bytes of body but only 10 follow. The length field is corrected
       // afterwards, so the file can only be refused for the tag.
       const Bytes head = swfgen::TagHeader(2, 100);
       b.insert(b.end(), head.begin(), head.end());
       b.insert(b.end(), 10, 0);
       PutLength(b, static_cast<std::uint32_t>(b.size()));
       return b;
     },
     0},
    {"half_a_tag_head",
     [] {
       Bytes b = ThreeFrames(Compression::None);
       // Leaves one byte of the End tag, too little for the 16-bit tag head, while the corrected
       // length still agrees with the file.
       b.resize(b.size() - 1);
       PutLength(b, static_cast<std::uint32_t>(b.size()));
       return b;
     },
     0},
};

// Takes Load from PlayerTest and one row of the table from WithParamInterface, so each row runs as
// a test with a player of its own.
class HeaderTable : public PlayerTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTable, TotalFramesIsTheHeadersCountOrZero) {
  flash::TFlashPlayerControl player;
  Load(player, GetParam().bytes());
  EXPECT_EQ(player.TotalFrames(), GetParam().frames);
  // Frames count from 1, so a loaded movie stands on frame 1 and 0 is left to mean that there is
  // no frame to stand on.
  EXPECT_EQ(player.CurrentFrame(), GetParam().frames > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, HeaderTable, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwfReader, HeaderFields) {
  swfgen::Movie m;
  m.version(6).stage(640, 480).frameRate(24.5).background(0x102030);
  m.frame().stop();
  // Adds a frame without a script, which must come back as an empty list and not shift the scripts
  // of the frame after it.
  m.frames(1);
  m.frame().play();
  // Adds a second script to the frame just made, so the third frame must report two scripts rather
  // than one joined script.
  m.script().stop();
  for (Compression c : {Compression::None, Compression::Zlib, Compression::Lzma}) {
    const Bytes bytes = m.build(c);
    const auto movie = flash::swf::ParseMovie(bytes.data(), bytes.size());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->version, 6);
    // The header holds twips, 20 to a pixel, so 640 by 480 pixels read back as 12800 by 9600.
    EXPECT_EQ(movie->xMax, 640 * 20);
    EXPECT_EQ(movie->yMax, 480 * 20);
    EXPECT_DOUBLE_EQ(movie->frameRate, 24.5);
    EXPECT_EQ(movie->frameCount, 3);
    // The default build is uncompressed, and its size is what the header must state for all three
    // compressions.
    EXPECT_EQ(movie->fileLength, m.build().size());
    // Has to stop the test on a mismatch, because the lines below index the frames.
    ASSERT_EQ(movie->frames.size(), 3u);
    EXPECT_EQ(movie->frames[0].scripts.size(), 1u);
    EXPECT_EQ(movie->frames[1].scripts.size(), 0u);
    EXPECT_EQ(movie->frames[2].scripts.size(), 2u);
  }
}

TEST(SwfReader, ADrawnMovieKeepsItsFramesAndScripts) {
  const Bytes bytes = DrawnMovie().build();
  const auto movie = flash::swf::ParseMovie(bytes.data(), bytes.size());
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->background, 0x204060u) << "after the file attributes";
  ASSERT_EQ(movie->frames.size(), 2u) << "the sprite's frames are its own";
  EXPECT_EQ(movie->frames[0].scripts.size(), 1u);
  EXPECT_EQ(movie->frames[1].scripts.size(), 1u);
}

TEST_F(PlayerTest, ADrawnMoviePlaysItsScripts) {
  flash::TFlashPlayerControl player;
  Load(player, DrawnMovie());
  player.Tick();
  player.Tick();
  // The value a comes from the first frame's script and b from the second's, so both must have run
  // within the two ticks.
  EXPECT_EQ(U(player.GetVariable(u"a")), "1");
  EXPECT_EQ(U(player.GetVariable(u"b")), "2");
}

TEST_F(PlayerTest, MovieFromAFile) {
  testing_support::TempDir dir;
  swfgen::Movie m;
  m.frames(4);
  // The name lies outside ASCII on purpose. It reaches the disk as a plain literal and the player
  // through the _cp literal and AnsiToWide, and both must name the same file.
  m.writeFile(dir.file("фильм.swf"), Compression::Zlib);
  flash::TFlashPlayerControl player;
  player.SetMovie(text::AnsiToWide(dir.ansi() + "фильм.swf"_cp));
  EXPECT_EQ(player.TotalFrames(), 4);
  EXPECT_EQ(player.Movie(), text::AnsiToWide(dir.ansi() + "фильм.swf"_cp));
  // A file that is not there must also drop the movie already loaded, so the count falls from 4 to
  // 0.
  player.SetMovie(text::AnsiToWide(dir.ansi() + "missing.swf"));
  EXPECT_EQ(player.TotalFrames(), 0);
}

TEST_F(PlayerTest, OnlyLayerZeroPlays) {
  flash::TFlashPlayerControl player;
  // The bytes are a good movie of three frames, so a count of 0 can only come from the layer
  // number.
  player.LoadLayerFromStream(1, TMemoryStream(ThreeFrames(Compression::None)));
  EXPECT_EQ(player.TotalFrames(), 0);
}

TEST_F(PlayerTest, LoadReadsTheWholeStreamFromItsStart) {
  TMemoryStream stream(ThreeFrames(Compression::Zlib));
  stream.Position = stream.Size();  // where a writer left it
  flash::TFlashPlayerControl player;
  player.LoadLayerFromStream(0, stream);
  EXPECT_EQ(player.TotalFrames(), 3);
}

struct ColourCase {
  const char* name;
  std::function<Bytes()> bytes;
  // Packed as 0xRRGGBB. Rows without a usable background tag expect white, 0xFFFFFF.
  std::uint32_t colour;
};

const ColourCase kColourCases[] = {
    {"tag", [] { swfgen::Movie m; m.background(0x336699).frames(1); return m.build(); }, 0x336699},
    {"tag_zlib", [] { swfgen::Movie m; m.background(0x000000).frames(1); return m.build(Compression::Zlib); }, 0},
    {"no_tag", [] { swfgen::Movie m; m.frames(1); return m.build(); }, 0xFFFFFF},
    {"first_tag_counts",
     [] {
       swfgen::Movie m;
       // Tag 9 sets the background, so this movie has two such tags, and the one written by
       // background() comes first and must win.
       m.background(0x112233).frames(1).tag(9, {0xAA, 0xBB, 0xCC});
       return m.build();
     },
     0x112233},
    {"short_tag_ignored", [] { swfgen::Movie m; m.frames(1).tag(9, {0xAA}); return m.build(); }, 0xFFFFFF},
    {"no_movie", [] { return Bytes{'F', 'W', 'S'}; }, 0xFFFFFF},
};

class ColourTable : public PlayerTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTable, BackgroundColor) {
  flash::TFlashPlayerControl player;
  Load(player, GetParam().bytes());
  EXPECT_EQ(player.BackgroundColor(), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Movies, ColourTable, ::testing::ValuesIn(kColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, AFailedLoadLeavesNoMovie) {
  flash::TFlashPlayerControl player;
  swfgen::Movie m;
  m.background(0x123456).frame().setVariable("x", "1");
  Load(player, m);
  ASSERT_EQ(player.TotalFrames(), 1);
  // The signature and version are right and the length reads 256, but 1, 2, 3 is no zlib stream,
  // so the load fails after the header looked good.
  Load(player, Bytes{'C', 'W', 'S', 8, 0, 1, 0, 0, 1, 2, 3});
  EXPECT_EQ(player.TotalFrames(), 0);
  EXPECT_EQ(player.CurrentFrame(), 0);
  EXPECT_EQ(player.BackgroundColor(), 0xFFFFFFu);
  // The variable x was set up by the first movie, so the throw shows that the failed load did not
  // leave that movie running.
  EXPECT_THROW(player.GetVariable(u"x"), flash::EFlashError);
}

} // namespace
