// The media deciphering: kinds and keys, the cipher itself, files written
// from it, and exhausted memory.
#include "JpegFixture.h"
#include "content/uDecryptor.h"
#include "content/uMisc.h"
#include "platform/Errors.h"
#include "platform/flash/FlashPlayer.h"
#include "platform/jpeg/Jpeg.h"
#include "tools/swfgen/swfgen.h"

#include "FlashTestUtil.h"
#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

// The player engine is started the way the shell starts it, from the
// program's resource.
class FlashEngine : public ::testing::Environment {
public:
  void SetUp() override {
    flashtest::StartEngine();
    UseTestSettings();
  }
  void TearDown() override { flash::ResetEngine(); }
};
// The test library owns and deletes the object; the pointer is kept so that a test can start the
// engine again.
auto* const kEngine = ::testing::AddGlobalTestEnvironment(new FlashEngine);

// A movie of the given number of frames, plain or compressed.
Bytes Movie(int frames, swfgen::Compression compression = swfgen::Compression::None) {
  swfgen::Movie movie;
  movie.background(0x336699).frames(frames).frameCount(frames);
  return movie.build(compression);
}

Bytes Picture() { return testing_support::SolidJpeg(24, 16, qRgb(10, 120, 230), 85); }

Bytes Document() {
  const std::string text = "{\\rtf1 Урок 1}";
  return Bytes(text.begin(), text.end());
}

Bytes Enciphered(const Bytes& plain, const AnsiString& key) {
  Bytes out(plain.size());
  XorBytes(plain.data(), out.data(), plain.size(), key);
  return out;
}

// The key that Decrypt is expected to fall back on when it is given an empty one, as
// DeliversByKind checks.
AnsiString MediaKey() { return AnsiString(1, char(TestSettings().defaultMediaKey)); }

// ---- The cipher -----------------------------------------------------------

Bytes NaiveXor(const Bytes& in, const AnsiString& key) {
  // The reference for XorBytes, one byte at a time. Counting i from 1 is what starts the key at
  // its second character; with a one-character key, i % 1 is 0 for every byte. The key must not be
  // empty, since a remainder by 0 is undefined.
  Bytes out(in.size());
  for (std::size_t i = 1; i <= in.size(); ++i) out[i - 1] = in[i - 1] ^ std::uint8_t(key[i % key.size()]);
  return out;
}

TEST(MediaCipher, KeyPositions) {
  const Bytes zeros(4, 0);
  EXPECT_EQ(Enciphered(zeros, "Z"), Bytes(4, 'Z'));
  // Byte 1 uses key character 2, byte 2 character 3, byte 3 character 1.
  EXPECT_EQ(Enciphered(zeros, "ABC"), (Bytes{'B', 'C', 'A', 'B'}));
  EXPECT_EQ(Enciphered(Bytes{1, 2, 3}, ""), (Bytes{1, 2, 3}));  // no key: unchanged
}

TEST(MediaCipher, WordsAgreeWithBytesAcrossPeriods) {
  Bytes data(70000);
  // The step 131 is odd, so the pattern runs through all 256 byte values before it repeats (7,
  // 138, 13, ...), and a byte taken from a nearby wrong place shows up.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 131 + 7);
  // Keys of 1, 2 and 8 characters fit evenly into eight bytes; those of 3, 7, 9 and 301 do not, so
  // their position shifts from one group of eight to the next. The longest key differs in its last
  // character alone, which shows where it wraps.
  for (const AnsiString& key : {AnsiString("\x5a"), AnsiString("ab"), AnsiString("xyz"), AnsiString("1234567"),
                                AnsiString("12345678"), AnsiString("123456789"), AnsiString(300, 'q') + "r"}) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{257},
                             std::size_t{2305}, std::size_t{70000}}) {
      const Bytes part(data.begin(), data.begin() + long(size));
      ASSERT_EQ(Enciphered(part, key), NaiveXor(part, key)) << key.size() << " " << size;
    }
  }
  Bytes inPlace(data);
  // Source and target are the same buffer here, so written bytes must not feed later ones.
  XorBytes(inPlace.data(), inPlace.data(), inPlace.size(), "xyz");
  EXPECT_EQ(inPlace, NaiveXor(data, "xyz"));
  EXPECT_EQ(Enciphered(Enciphered(data, "xyz"), "xyz"), data);  // its own inverse
}

// ---- Kinds and keys -------------------------------------------------------

struct DecryptCase {
  const char* name;
  Bytes stored;
  const char* kind;
  AnsiString key;                  // given to Decrypt; empty for the default
  std::optional<Bytes> delivered;  // nullopt: no stream
};

// The rule behind the rows: stored bytes that pass the test of their kind come as they are,
// otherwise the deciphered bytes are tried, and if these fail too there is no stream. This holds
// for "swf" and "jpg" in lower case; "avi" gives no stream in either row, and the other kinds here
// come as stored. An empty file passes as a picture but not as a movie.
std::vector<DecryptCase> DecryptCases() {
  const Bytes movie = Movie(3), picture = Picture(), doc = Document();
  const AnsiString k = MediaKey();
  const Bytes noise = {'n', 'o', 't', ' ', 'm', 'e', 'd', 'i', 'a'};
  return {
      {"plain movie", movie, "swf", "", movie},
      {"enciphered movie", Enciphered(movie, k), "swf", "", movie},
      {"enciphered compressed movie", Enciphered(Movie(2, swfgen::Compression::Zlib), k), "swf", "",
       Movie(2, swfgen::Compression::Zlib)},
      {"movie enciphered with a three-byte key", Enciphered(movie, "q7#"), "swf", "q7#", movie},
      {"movie of no frames", Movie(0), "swf", "", std::nullopt},
      {"zero-byte movie", {}, "swf", "", std::nullopt},
      {"no movie either way", noise, "swf", "", std::nullopt},
      {"movie enciphered with another key", Enciphered(movie, "w"), "swf", "", std::nullopt},
      {"plain picture", picture, "jpg", "", picture},
      {"enciphered picture", Enciphered(picture, k), "jpg", "", picture},
      {"picture enciphered with a three-byte key", Enciphered(picture, "abc"), "jpg", "abc", picture},
      {"zero-byte picture", {}, "jpg", "", Bytes{}},
      {"no picture either way", noise, "jpg", "", std::nullopt},
      {"enciphered document", Enciphered(doc, k), "doc", "", Enciphered(doc, k)},
      {"upper-case SWF is no movie kind", Enciphered(movie, k), "SWF", "", Enciphered(movie, k)},
      {"disguised extension as kind", Enciphered(movie, k), "dfg", "", Enciphered(movie, k)},
      {"empty kind", noise, "", "", noise},
      {"zero-byte document", {}, "doc", "", Bytes{}},
      {"video", Enciphered(movie, k), "avi", "", std::nullopt},
      {"zero-byte video", {}, "avi", "", std::nullopt},
  };
}

TEST(TDecryptor, DeliversByKind) {
  TempDir dir;
  for (const auto& c : DecryptCases()) {
    WriteFile(dir.file("media.bin"), c.stored);
    TDecryptor d;
    const auto stream = d.Decrypt(dir.ansi() + "media.bin", c.key, c.kind);
    ASSERT_EQ(stream != nullptr, c.delivered.has_value()) << c.name;
    if (!stream) continue;
    EXPECT_EQ(stream->Data, *c.delivered) << c.name;
    EXPECT_EQ(stream->Position, 0u) << c.name;
    EXPECT_EQ(d.Key, c.key.empty() ? MediaKey() : c.key) << c.name;
    EXPECT_EQ(d.Kind, c.kind) << c.name;
  }
}

// One object must survive failed requests: a missing file and a wrong kind come before a success,
// and neither may spoil the next answer.
TEST(TDecryptor, ServesRequestsOneAfterAnother) {
  TempDir dir;
  WriteFile(dir.file("a.dfg"), Enciphered(Movie(2), MediaKey()));
  WriteFile(dir.file("b.vcx"), Picture());
  TDecryptor d;
  TMemoryStream* held = d.Stream.get();
  EXPECT_EQ(d.Decrypt(dir.ansi() + "missing.dfg", "", "swf"), nullptr);
  EXPECT_EQ(d.Decrypt(dir.ansi() + "a.dfg", "", "jpg"), nullptr);  // a movie is no picture
  EXPECT_EQ(d.Decrypt(dir.ansi() + "a.dfg", "", "swf")->Data, Movie(2));
  // Stored bytes that pass come in the stream the decryptor held; it takes
  // a new, empty one.
  held = d.Stream.get();
  const auto picture = d.Decrypt(dir.ansi() + "b.vcx", "", "jpg");
  // The same address shows that the stream itself was handed over, without a copy of its bytes.
  EXPECT_EQ(picture.get(), held);
  ASSERT_NE(d.Stream, nullptr);
  EXPECT_EQ(d.Stream->Size(), 0u);
  EXPECT_EQ(d.Decrypt(dir.ansi(), "", "doc"), nullptr);  // a folder is no file
}

TEST(TDecryptor, TestsExamineTheStreamFromItsStart) {
  TDecryptor d;
  d.Stream->Data = Picture();
  // At the end of the data, a test that read on from Position would see nothing and fail.
  d.Stream->Position = d.Stream->Size();
  EXPECT_TRUE(d.IsValidJpeg());
  d.Stream->Data = Movie(1);
  d.Stream->Position = 5;
  EXPECT_TRUE(d.IsValidSwf());
  d.Stream->Data.clear();
  d.Stream->Position = 0;
  // An empty stream counts as a valid picture, which is why DeliversByKind expects a zero-byte
  // picture to be delivered.
  EXPECT_TRUE(d.IsValidJpeg());
  EXPECT_FALSE(d.IsValidSwf());
  EXPECT_FALSE(d.IsValidAvi());

  d.Key = "xyz";
  d.Stream->Data = Bytes{0, 0, 0, 0};
  d.Stream->Position = 3;
  // The key must be applied from the first byte and not from Position 3; over zeros, "xyz" then
  // shows as y, z, x, y.
  d.XorStream();
  EXPECT_EQ(d.Stream->Data, (Bytes{'y', 'z', 'x', 'y'}));
}

TEST(TDecryptor, MovieTestNeedsTheEngine) {
  // The engine is shared by the whole test program, so this test has to start it again before it
  // ends.
  flash::ResetEngine();
  TDecryptor d;
  d.Stream->Data = Movie(1);
  EXPECT_FALSE(d.IsValidSwf());  // the player raises; the test answers false
  kEngine->SetUp();
  EXPECT_TRUE(d.IsValidSwf());
}

// ---- Writing the delivered bytes to a file --------------------------------

TEST(TDecryptor, DecryptToFile) {
  TempDir dir;
  WriteFile(dir.file("p.vcx"), Enciphered(Picture(), MediaKey()));
  WriteFile(dir.file("noise.vcx"), std::string("noise"));
  WriteFile(dir.file("old.jpg"), std::string("older and longer content than a picture of this size?"));
  TDecryptor d;

  EXPECT_TRUE(d.DecryptToFile(dir.ansi() + "p.vcx", dir.ansi() + "old.jpg", "", "jpg"));
  const Bytes picture = Picture();
  EXPECT_EQ(ReadFile(dir.file("old.jpg")), std::string(picture.begin(), picture.end()));  // replaced

  EXPECT_FALSE(d.DecryptToFile(dir.ansi() + "p.vcx", dir.ansi() + "no\\such\\folder.jpg", "", "jpg"));
  EXPECT_FALSE(d.DecryptToFile(dir.ansi() + "missing.vcx", dir.ansi() + "new.jpg", "", "jpg"));
  EXPECT_FALSE(Exists(dir.file("new.jpg")));
  WriteFile(dir.file("kept.jpg"), std::string("kept"));
  // The bytes must be tested before the target is opened for writing, or the older file would be
  // lost.
  EXPECT_FALSE(d.DecryptToFile(dir.ansi() + "noise.vcx", dir.ansi() + "kept.jpg", "", "jpg"));
  EXPECT_EQ(ReadFile(dir.file("kept.jpg")), "kept");  // not touched
  EXPECT_TRUE(d.DecryptToFile(dir.ansi() + "noise.vcx", dir.ansi() + "copy.doc", "", "doc"));
  EXPECT_EQ(ReadFile(dir.file("copy.doc")), "noise");
}

// ---- Exhausted memory -----------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define VELMIRA_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Asked in a nested #if, because a compiler without __has_feature could not parse the call in the
// condition above.
#define VELMIRA_NO_ADDRESS_LIMIT 1
#endif
#endif

#ifndef VELMIRA_NO_ADDRESS_LIMIT
// Runs in a child whose address space is limited to what it uses now plus
// headroom, and tells what happened: "no stream", "stream", "out of memory",
// "copy refused", "copied", "other error".
enum class Request { Decrypt, Copy };

// The limit holds for the rest of the process, so this must run in a child, as EXPECT_EXIT
// provides.
[[noreturn]] void UnderAddressLimit(std::size_t headroom, const AnsiString& file, Request request) {
  long pages = 0;
  // The first number of statm is the size of the address space in pages. For example, 50000 pages
  // of 4096 bytes are 204800000 bytes; with 20971520 bytes of headroom the limit is 225771520.
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit rl{limit, limit};
  const char* outcome = "no limit";
  // If the limit cannot be set, the text stays "no limit", which matches none of the expected
  // outcomes, so the test fails instead of passing untried.
  if (setrlimit(RLIMIT_AS, &rl) == 0) {
    try {
      if (request == Request::Copy) {
        const auto slash = file.rfind('\\');
        outcome = SaveToPath(file.substr(0, slash), file.substr(slash + 1), file + ".copy", "jpg") ? "copied"
                                                                                                 : "copy refused";
      } else {
        TDecryptor d;
        outcome = d.Decrypt(file, "", "jpg") ? "stream" : "no stream";
      }
    } catch (const EOutOfMemory&) {
      outcome = "out of memory";
    } catch (...) {
      outcome = "other error";
    }
  }
  // The test library matches its pattern against stderr, which is not buffered, so the text is out
  // before _exit.
  std::fprintf(stderr, "outcome: %s.\n", outcome);
  // Skips exit handlers and static destructors, which were set up for the parent and might need
  // memory that is no longer to be had.
  _exit(0);
}
#endif

TEST(TDecryptorMemory, ExhaustedMemoryIsAnErrorNotACrash) {
#ifdef VELMIRA_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "the address sanitizer reserves the address space that the limit would cut";
#else
  // The fast style forks without starting the program anew, so the child uses the directory and
  // file made below.
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  // Above malloc's largest mmap threshold, so every buffer of this size is
  // mapped afresh and returned when freed: free heap cannot serve it.
  constexpr std::size_t kSize = 40u << 20;
  // The file takes 40 MiB. Headroom of 20 MiB cannot hold it once; 60 MiB holds it once, but not
  // together with the second 40 MiB that a deciphered copy needs.
  WriteFile(dir.file("big.vcx"), Bytes(kSize, 0x33));  // no picture either way
  const AnsiString big = dir.ansi() + "big.vcx";
  // Too large to be read: no stream.
  EXPECT_EXIT(UnderAddressLimit(kSize / 2, big, Request::Decrypt), ::testing::ExitedWithCode(0),
              "outcome: no stream\\.");
  // Read, but no room for the deciphered copy: the error, which the copy
  // routines turn into a refusal.
  EXPECT_EXIT(UnderAddressLimit(kSize + kSize / 2, big, Request::Decrypt), ::testing::ExitedWithCode(0),
              "outcome: out of memory\\.");
  EXPECT_EXIT(UnderAddressLimit(kSize + kSize / 2, big, Request::Copy), ::testing::ExitedWithCode(0),
              "outcome: copy refused\\.");
#endif
}

} // namespace
