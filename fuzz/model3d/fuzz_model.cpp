// The model file reader over arbitrary bytes: it reads or raises the
// program's error, and no object claims more rows than it may hold.
#include "model3d/uMesh.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TGLMultyMesh model;
  try {
    model.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
  }
  for (const auto& mesh : model.Meshes) {
    if (mesh->Vertices.size() > MaxMeshElements || mesh->Faces.size() > MaxMeshElements) std::abort();
    if (mesh->Vertices.size() != mesh->VertexNormals.size() || mesh->Faces.size() != mesh->FaceNormals.size())
      std::abort();
  }
  return 0;
}
