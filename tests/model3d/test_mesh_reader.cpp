// Reading model files: the layout of objects, the number rules, the limits
// of one object, and that malformed or hostile texts fail the read cleanly.
#include "ModelText.h"
#include "TestSupport.h"
#include "model3d/uMesh.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using modeltext::ModelText;
using modeltext::Object;
using modeltext::Pyramid;
using testing_support::TempDir;

namespace {

// An exception from the load passes through to the caller, so this also works inside EXPECT_THROW.
TGLMultyMesh Read(const std::string& text) {
  TGLMultyMesh m;
  m.LoadFromText(text);
  return m;
}

// The skeleton of one object with the given rows after each table's title
// (each table closed by an empty line).
std::string OneObject(const std::string& counts, const std::string& vertices, const std::string& faces = "",
                      const std::string& faceNormals = "", const std::string& vertexNormals = "") {
  // Ends the last row with a line break only if it lacks one. The break in front of the next title
  // then makes the empty line: "1 2 3" becomes the row, an empty line, "faces". Empty rows stay
  // empty, leaving just that empty line under the title.
  auto table = [](const std::string& rows) { return rows.empty() || rows.back() == '\n' ? rows : rows + "\n"; };
  return "New object\nnumverts numfaces\n" + counts + "\nvertices\n" + table(vertices) + "\nfaces\n" +
         table(faces) + "\nface normals\n" + table(faceNormals) + "\nvertex normals\n" + table(vertexNormals);
}

TEST(ModelReader, ReadsEveryTableOfAnObjectInFileOrder) {
  const TGLMultyMesh m = Read(ModelText({Pyramid()}));
  // An assertion rather than an expectation, because the next line indexes the list and must not
  // run when it is empty.
  ASSERT_EQ(m.Meshes.size(), 1u);
  const TGLMesh& o = *m.Meshes[0];
  const Object p = Pyramid();
  EXPECT_EQ(o.NumVerts, 4);
  EXPECT_EQ(o.NumFaces, 4);
  EXPECT_EQ(o.Vertices, p.vertices);
  EXPECT_EQ(o.FaceNormals, p.faceNormals);
  EXPECT_EQ(o.VertexNormals, p.vertexNormals);
  // vertex numbers count from 1 in the file, indices from 0 in memory
  EXPECT_EQ(o.Faces, (std::vector<TGLFace>{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}));
  EXPECT_FLOAT_EQ(o.NormScale, 1.0f);
}

TEST(ModelReader, KeepsEveryObjectAndIgnoresTextAroundThem) {
  Object second = Pyramid();
  for (TGLVector& v : second.vertices) v = {v[0] * 4, v[1] * 4, v[2] * 4};
  // The marker must be the whole line, with the same case: a trailing space, a small "n" or an
  // added "s" does not start an object. Without that rule the count below would exceed 2.
  const std::string text = "junk before\nNew object \nnew object\n" + ModelText({Pyramid(), second}) +
                           "trailing text\nNew objects\n";
  const TGLMultyMesh m = Read(text);
  ASSERT_EQ(m.Meshes.size(), 2u);
  EXPECT_FLOAT_EQ(m.Meshes[0]->NormScale, 1.0f);
  // The second solid reaches 4 on each positive axis, so its scale is 1/4, worked out apart from
  // the first object's.
  EXPECT_FLOAT_EQ(m.Meshes[1]->NormScale, 0.25f);
}

struct GoodCase {
  const char* name;
  std::string text;
  // The counts as the file states them. They can differ from the table sizes: a count of -3 is
  // kept as -3 while the tables stay empty, so loops over rows should go by the table sizes.
  std::int32_t verts, faces;
  std::vector<TGLVector> vertices;
  // File numbers less 1, with no check against the vertex count: "+1 -1 0" gives 0, -2, -1. Code
  // that uses these as indices cannot take their range for granted.
  std::vector<TGLFace> faceIndices;
  std::vector<TGLVector> vertexNormals;
};

class GoodText : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodText, Reads) {
  const GoodCase& c = GetParam();
  const TGLMultyMesh m = Read(c.text);
  ASSERT_EQ(m.Meshes.size(), 1u);
  const TGLMesh& o = *m.Meshes[0];
  EXPECT_EQ(o.NumVerts, c.verts);
  EXPECT_EQ(o.NumFaces, c.faces);
  EXPECT_EQ(o.Vertices, c.vertices);
  EXPECT_EQ(o.Faces, c.faceIndices);
  EXPECT_EQ(o.VertexNormals, c.vertexNormals);
}

// A row is three numbers, wherever the line breaks fall; the rest of the line after the third is
// dropped, so "4 5 6 7 8" reads as 4, 5, 6. When the text ends early, the missing numbers count as
// 0: "2 2" becomes {2, 2, 0}, and a face never reached becomes 0 - 1 = -1 in each place. Reals too
// small for a single, such as 1e-50, read as 0 and are no error.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GoodText,
    ::testing::Values(
        GoodCase{"CrLfLines",
                 "New object\r\nheader search text\r\nnumverts numfaces\r\n1 1\r\nv\r\n1 2 3\r\n\r\nf\r\n1 1 1\r\n\r\n"
                 "fn\r\n0 0 1\r\n\r\nvn\r\n0 1 0\r\n",
                 1, 1, {{1, 2, 3}}, {{0, 0, 0}}, {{0, 1, 0}}},
        GoodCase{"NewObjectInsideTheHeaderSearchIsPassedOver",
                 "New object\nNew object\nnumverts numfaces\n1 0\nv\n5 6 7\n\nf\n\nfn\n\nvn\n1 0 0\n", 1, 0,
                 {{5, 6, 7}}, {}, {{1, 0, 0}}},
        GoodCase{"RowSplitOverLinesAndTextBehindTheNumbers",
                 OneObject("2 1 counts", "1\n\t2\n 3 trailing words\n4 5 6 7 8", "1 2\n2 junk", "0 0 1",
                           "1 0 0 x\n0 1 0 y"),
                 2, 1, {{1, 2, 3}, {4, 5, 6}}, {{0, 1, 1}}, {{1, 0, 0}, {0, 1, 0}}},
        GoodCase{"RealForms",
                 OneObject("2 0", "-1.5 +2.25e1 3E-1\n.5 7. -0e5", "", "", "1e-50 0 1e-400\n0 0 0"), 2, 0,
                 {{-1.5f, 22.5f, 0.3f}, {0.5f, 7.0f, -0.0f}}, {}, {{0, 0, 0}, {0, 0, 0}}},
        GoodCase{"SignedVertexNumbers", OneObject("1 1", "0 0 0", "+1 -1 0", "0 0 1", "0 0 0"), 1, 1, {{0, 0, 0}}, {{0, -2, -1}},
                 {{0, 0, 0}}},
        GoodCase{"FileEndsInTheVertexRows", "New object\nnumverts numfaces\n3 1\nv\n1 1 1\n2 2", 3, 1,
                 {{1, 1, 1}, {2, 2, 0}, {0, 0, 0}}, {{-1, -1, -1}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        GoodCase{"NoHeaderLineBeforeTheEnd", "New object\nsomething\n", 0, 0, {}, {}, {}},
        GoodCase{"CountsBelowOneReadNoRows", OneObject("-3 0", "", "", "", ""), -3, 0, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts without a marker before them are not read, and a marker in capitals or behind a space is
// not recognised. Finding no object is a valid result, not a failure.
TEST(ModelReader, WithoutAnObjectMarkerHoldsNoObject) {
  for (const char* text : {"", "\n\n", "numverts numfaces\n1 1\n", "NEW OBJECT\n", " New object\n"})
    EXPECT_TRUE(Read(text).Meshes.empty()) << text;
}

struct BadCase {
  const char* name;
  std::string text;
};

class MalformedText : public ::testing::TestWithParam<BadCase> {};

// Expects the base class, so a case may fail with any error derived from it.
TEST_P(MalformedText, FailsTheRead) {
  TGLMultyMesh m;
  EXPECT_THROW(m.LoadFromText(GetParam().text), Exception);
}

// The count cases carry no rows, and a text that ends early is otherwise accepted, so the count
// itself must cause the failure. 4294967297 is 2^32 + 1 and would pass as 1 if it were cut to 32
// bits. 1e39 fits a double but not a single, whose limit is about 3.4e38. In the last case a good
// first object does not save the read.
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedText,
    ::testing::Values(BadCase{"DecimalComma", OneObject("1 0", "1,5 0 0")},
                      BadCase{"WordForACount", OneObject("many 1", "")},
                      BadCase{"RealForACount", OneObject("1.0 1", "0 0 0")},
                      BadCase{"RealForAVertexNumber", OneObject("1 1", "0 0 0", "1 1.5 1")},
                      BadCase{"CountBeyond32Bits", OneObject("4294967297 0", "")},
                      BadCase{"SignAlone", OneObject("1 0", "- 0 0")},
                      BadCase{"ExponentWithoutDigits", OneObject("1 0", "1e 0 0")},
                      BadCase{"InfinityText", OneObject("1 0", "inf 0 0")},
                      BadCase{"NanText", OneObject("1 0", "nan 0 0")},
                      BadCase{"HexReal", OneObject("1 0", "0x10 0 0")},
                      BadCase{"BeyondASingle", OneObject("1 0", "1e39 0 0")},
                      BadCase{"BeyondADouble", OneObject("1 0", "1e400 0 0")},
                      BadCase{"EndlessNumber", OneObject("1 0", std::string(100000, '7'))},
                      BadCase{"TooManyVertices", OneObject("65537 0", "")},
                      BadCase{"TooManyFaces", OneObject("0 65537", "")},
                      BadCase{"HugeCounts", OneObject("2147483647 2147483647", "")},
                      BadCase{"DamagedSecondObject", ModelText({Pyramid()}) + OneObject("1 0", "x y z")}),
    [](const auto& info) { return std::string(info.param.name); });

// An object may hold 65,536 vertices and faces, not one more.
TEST(ModelReader, LargestObject) {
  std::string rows;
  // The same row serves all four tables: as a face, "1 2 3" becomes the indices 0, 1, 2.
  for (int i = 0; i < MaxMeshElements; ++i) rows += "1 2 3\n";
  const std::string text = OneObject("65536 65536", rows, rows, rows, rows);
  const TGLMultyMesh m = Read(text);
  ASSERT_EQ(m.Meshes.size(), 1u);
  EXPECT_EQ(m.Meshes[0]->Vertices.size(), 65536u);
  EXPECT_EQ(m.Meshes[0]->Faces.back(), (TGLFace{0, 1, 2}));
  EXPECT_EQ(m.Meshes[0]->VertexNormals.back(), (TGLVector{1, 2, 3}));
  // One row more is supplied as well, so only the limit can make this fail, not a shortage of
  // rows.
  EXPECT_THROW(Read(OneObject("65537 0", rows + "1 2 3\n")), ERangeError);
}

// The largest coordinate counts with its sign, one for all three axes.
TEST(ModelReader, NormalisingScale) {
  struct Case {
    std::vector<TGLVector> vertices;
    float scale;
  };
  // The scale is 1 divided by the largest signed coordinate. In the first case that is 2, giving
  // 0.5; the -7 does not count although it is larger in size.
  const std::vector<Case> cases = {
      {{{-4, 0, 1}, {2, -7, 0.5f}, {0, 1.5f, -3}}, 0.5f},
      {{{0, 0, 8}}, 0.125f},
      {{{0.25f, 0.1f, 0}}, 4.0f},
      // nothing above 0: the model keeps its own size
      {{{-1, -2, -3}, {0, 0, 0}}, 1.0f},
      {{}, 1.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(NormalisingScale(c.vertices), c.scale) << c.vertices.size();
  Object o = Pyramid();
  // The origin is added to keep four vertices for the pyramid's four vertex normals; it leaves the
  // largest coordinate at 2.
  o.vertices = {{-4, 0, 1}, {2, -7, 0.5f}, {0, 1.5f, -3}, {0, 0, 0}};
  EXPECT_FLOAT_EQ(Read(ModelText({o})).Meshes[0]->NormScale, 0.5f);
}

TEST(ModelReader, ReadsAFileAndRefusesAMissingOne) {
  TempDir dir;
  // The name goes beyond ASCII to show that the reader opens the same file the helper writes
  // below.
  const AnsiString path = dir.ansi() + "Модель.gms"_cp;
  testing_support::WriteFile(dir.file("Модель.gms"), ModelText({Pyramid(), Pyramid()}));
  TGLMultyMesh m;
  m.LoadFromFile(path);
  EXPECT_EQ(m.Meshes.size(), 2u);
  EXPECT_EQ(m.Meshes[1]->Vertices, Pyramid().vertices);

  TGLMultyMesh missing;
  EXPECT_THROW(missing.LoadFromFile(dir.ansi() + "absent.gms"), EInOutError);
  // The path exists here, but a folder must give the same error as a missing file.
  EXPECT_THROW(missing.LoadFromFile(dir.ansi()), EInOutError);  // a folder
}

// A file read in chunks gives the same objects as the text at once, also
// when rows and lines cross the chunk boundaries.
TEST(ModelReader, FileOfManyChunksReadsLikeTheText) {
  Object big;
  for (int i = 0; i < 20000; ++i) {
    // The periods 97, 13 and 7 differ, so a row lost or shifted at a chunk boundary shows up as a
    // difference. Whole and half values survive the trip through text exactly, which the plain
    // equality at the end relies on.
    big.vertices.push_back({float(i % 97), float(i % 13) * 0.5f, -float(i % 7)});
    big.vertexNormals.push_back({0, 0, 1});
  }
  for (int i = 0; i < 20000; ++i) {
    // The remainder wraps the numbers round, keeping them within 1 to 20000: the last face is
    // 20000, 1, 2.
    big.faces.push_back({i + 1, (i + 1) % 20000 + 1, (i + 2) % 20000 + 1});
    big.faceNormals.push_back({1, 0, 0});
  }
  // Two-byte line ends can themselves be split between chunks. The pyramid keeps single ones, so
  // the file mixes both.
  big.eol = "\r\n";
  const std::string text = ModelText({big, Pyramid()});
  TempDir dir;
  testing_support::WriteFile(dir.file("big.gms"), text);
  TGLMultyMesh fromFile;
  fromFile.LoadFromFile(dir.ansi() + "big.gms");
  const TGLMultyMesh fromText = Read(text);
  ASSERT_EQ(fromFile.Meshes.size(), 2u);
  ASSERT_EQ(fromText.Meshes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(fromFile.Meshes[i]->Vertices, fromText.Meshes[i]->Vertices);
    EXPECT_EQ(fromFile.Meshes[i]->Faces, fromText.Meshes[i]->Faces);
    EXPECT_EQ(fromFile.Meshes[i]->VertexNormals, fromText.Meshes[i]->VertexNormals);
  }
  // Comparing with the source as well catches a mistake that both ways of reading share.
  EXPECT_EQ(fromFile.Meshes[0]->Vertices, big.vertices);
}

// Arbitrary bytes either read or fail with the program's error, never more;
// the objects never claim more rows than an object may hold.
TEST(ModelReader, SurvivesGarbage) {
  // The fixed seed repeats the same texts on each run, so a failing round can be reproduced.
  std::mt19937 rng(20240611);
  const std::string base = ModelText({Pyramid()});
  for (int round = 0; round < 2000; ++round) {
    std::string text = base;
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
      case 0: text[at] = static_cast<char>(rng() % 256); break;
      case 1: text.erase(at, 1 + rng() % 5); break;
      default: text.insert(at, 1, static_cast<char>(rng() % 256)); break;
      }
      // Erasing can empty the text, and the next edit would then take a remainder by 0.
      if (text.empty()) text = "x";
    }
    // Declared outside the try block so that whatever a failed read leaves behind is checked too.
    // An exception of another type is not caught and fails the test.
    TGLMultyMesh m;
    try {
      m.LoadFromText(text);
    } catch (const Exception&) {
    }
    for (const auto& o : m.Meshes) {
      EXPECT_LE(o->Vertices.size(), 65536u);
      // The tables must match in size even after a failed read, so that code walking vertices or
      // faces can use the same index for their normals.
      EXPECT_EQ(o->Vertices.size(), o->VertexNormals.size());
      EXPECT_EQ(o->Faces.size(), o->FaceNormals.size());
    }
  }
}

} // namespace
