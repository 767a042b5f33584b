// Model files for the tests, written the way the book's exporter lays them
// out: a marker line, the header line, the counts, then the element tables,
// each introduced by its skipped lines.
#pragma once

#include "model3d/uMesh.h"

#include <sstream>
#include <string>
#include <vector>

namespace modeltext {

struct Object {
  std::vector<TGLVector> vertices;
  std::vector<TGLFace> faces;  // vertex numbers counted from 1, as in the file
  std::vector<TGLVector> faceNormals;
  std::vector<TGLVector> vertexNormals;
  std::string eol = "\n";
};

inline std::string Row(const TGLVector& v) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << v[0] << ' ' << v[1] << ' ' << v[2];
  return s.str();
}

inline std::string ObjectText(const Object& o) {
  const std::string& n = o.eol;
  std::ostringstream s;
  s << "New object" << n << "name: part" << n << "numverts numfaces" << n;
  s << o.vertices.size() << ' ' << o.faces.size() << n << "vertices:" << n;
  for (const TGLVector& v : o.vertices) s << Row(v) << n;
  s << n << "faces:" << n;
  for (const TGLFace& f : o.faces) s << f[0] << ' ' << f[1] << ' ' << f[2] << n;
  s << n << "face normals:" << n;
  for (const TGLVector& v : o.faceNormals) s << Row(v) << n;
  s << n << "vertex normals:" << n;
  for (const TGLVector& v : o.vertexNormals) s << Row(v) << n;
  return s.str();
}

inline std::string ModelText(const std::vector<Object>& objects) {
  std::string text = "model exported for the book\n";
  for (const Object& o : objects) text += ObjectText(o) + "end of object\n";
  return text;
}

// A tetrahedron-like solid around the origin: one triangle in each
// coordinate plane and a slanted one, reaching 1 on each positive axis.
inline Object Pyramid() {
  Object o;
  o.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  o.faces = {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}};
  o.faceNormals = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 1, 1}};
  o.vertexNormals = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return o;
}

// A flat square in the model's XZ plane, facing -Y (the viewer at the start),
// from x = -s..s and z = z0..z1.
inline Object Panel(float s, float z0, float z1) {
  Object o;
  o.vertices = {{-s, 0, z0}, {s, 0, z0}, {s, 0, z1}, {-s, 0, z1}};
  o.faces = {{1, 2, 3}, {1, 3, 4}};
  o.faceNormals = {{0, -1, 0}, {0, -1, 0}};
  o.vertexNormals = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
  return o;
}

} // namespace modeltext
