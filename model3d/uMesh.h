// The book's three-dimensional models: a plain text format of objects, each
// with its vertices, triangles, face normals and vertex normals.
//
// A model file is a sequence of lines. Each object starts at a line
// "New object"; after it, the lines up to the header line
// "numverts numfaces" are ignored, then come the two counts, one skipped line,
// the vertex rows (x y z), two skipped lines, the face rows (three vertex
// numbers counted from 1), two skipped lines, the face normal rows, two
// skipped lines and the vertex normal rows. Text outside objects is ignored.
#pragma once

#include "platform/Text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

using TGLVector = std::array<float, 3>;
using TGLFace = std::array<std::int32_t, 3>;

// At most this many vertices and this many faces in one object.
inline constexpr std::int32_t MaxMeshElements = 65536;

// One object of a model file.
class TGLMesh {
public:
  std::vector<TGLVector> Vertices;       // positions, in file order
  std::vector<TGLFace> Faces;            // 0-based vertex indices a, b, c
  std::vector<TGLVector> FaceNormals;    // kept with the object, not drawn
  std::vector<TGLVector> VertexNormals;  // sent with every vertex
  std::int32_t NumVerts = 0;             // the counts as the file gives them
  std::int32_t NumFaces = 0;
  // 1 / the largest vertex coordinate (sign counted, all three axes); 1 when
  // no coordinate is above 0, so that such a model still shows.
  float NormScale = 1.0f;

  // Sends the triangles to OpenGL (a context must be current). A face that
  // names a vertex the object does not have is left out.
  void Draw() const;
};

// All objects of one model file, in file order.
class TGLMultyMesh {
public:
  std::vector<std::unique_ptr<TGLMesh>> Meshes;

  // Reads the whole file and appends one object for each "New object".
  // Raises (an Exception of platform/Errors.h) when the file cannot be
  // opened, a number is malformed, or an object has more than
  // MaxMeshElements vertices or faces; objects read before stay.
  void LoadFromFile(const AnsiString& fileName);
  // The same reading over a text in memory.
  void LoadFromText(std::string_view text);

  // Draws the first object, scaled by its NormScale (a context must be
  // current). Nothing when the file held no object.
  void Draw() const;
};

// The normalising scale of a set of vertices (see TGLMesh::NormScale).
float NormalisingScale(const std::vector<TGLVector>& vertices);
