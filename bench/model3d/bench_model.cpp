// Reading a model of the largest size an object may have, and the cost of
// one turn or zoom step (one 4x4 product).
#include "model3d/uMesh.h"
#include "model3d/uMeshView.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string LargestModel() {
  std::string rows;
  for (int i = 0; i < MaxMeshElements; ++i)
    rows += std::to_string(i % 101) + ".25 -" + std::to_string(i % 37) + ".5 " + std::to_string(i % 13) + "e-1\n";
  std::string faces;
  for (int i = 0; i < MaxMeshElements; ++i)
    faces += std::to_string(i + 1) + " " + std::to_string((i + 1) % MaxMeshElements + 1) + " " +
             std::to_string((i + 2) % MaxMeshElements + 1) + "\n";
  return "New object\nnumverts numfaces\n65536 65536\nvertices\n" + rows + "\nfaces\n" + faces +
         "\nface normals\n" + rows + "\nvertex normals\n" + rows;
}

void BM_ReadLargestObject(benchmark::State& state) {
  const std::string text = LargestModel();
  for (auto _ : state) {
    TGLMultyMesh model;
    model.LoadFromText(text);
    benchmark::DoNotOptimize(model.Meshes.front()->NormScale);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadLargestObject)->Unit(benchmark::kMillisecond);

void BM_TurnStep(benchmark::State& state) {
  meshmath::TMatrix4 m = meshmath::Identity();
  for (auto _ : state) {
    m = meshmath::Multiply(meshmath::Rotation(4.0f, 0, 1, 0), m);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_TurnStep);

} // namespace

BENCHMARK_MAIN();
