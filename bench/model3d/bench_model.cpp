// Reading a model of the largest size an object may have, a million
// vertices (16 objects of 65,536) against the plain number parsers over the
// same numbers, and the cost of one turn or zoom step (one 4x4 product).
#include "model3d/uMesh.h"
#include "model3d/uMeshView.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

std::string Rows() {
  std::string rows;
  for (int i = 0; i < MaxMeshElements; ++i)
    rows += std::to_string(i % 101) + ".25 -" + std::to_string(i % 37) + ".5 " + std::to_string(i % 13) + "e-1\n";
  return rows;
}

std::string LargestModel() {
  const std::string rows = Rows();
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

constexpr int kObjects = 16;

// 16 objects of 65,536 vertices (and their vertex normals), no faces.
const std::string& MillionVertexModel() {
  static const std::string text = [] {
    const std::string rows = Rows();
    std::string t;
    for (int i = 0; i < kObjects; ++i)
      t += "New object\nnumverts numfaces\n65536 0\nvertices\n" + rows + "\nfaces\n\nface normals\n\nvertex normals\n" +
           rows;
    return t;
  }();
  return text;
}

// The same numbers without the model's lines around them.
const std::string& MillionVertexNumbers() {
  static const std::string text = [] {
    const std::string rows = Rows();
    std::string t;
    for (int i = 0; i < 2 * kObjects; ++i) t += rows;
    return t;
  }();
  return text;
}

void Count(benchmark::State& state) {
  state.counters["vertices"] = kObjects * MaxMeshElements;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(MillionVertexNumbers().size()));
}

void BM_ReadMillionVertices(benchmark::State& state) {
  const std::string& text = MillionVertexModel();
  for (auto _ : state) {
    TGLMultyMesh model;
    model.LoadFromText(text);
    benchmark::DoNotOptimize(model.Meshes.back()->NormScale);
  }
  Count(state);
}
BENCHMARK(BM_ReadMillionVertices)->Unit(benchmark::kMillisecond);

// Anchor: each number of the same text read by strtof.
void BM_StrtofMillionVertices(benchmark::State& state) {
  const std::string& text = MillionVertexNumbers();
  for (auto _ : state) {
    float sum = 0;
    const char* p = text.c_str();
    char* end = nullptr;
    for (;;) {
      const float v = std::strtof(p, &end);
      if (end == p) break;
      sum += v;
      p = end;
    }
    benchmark::DoNotOptimize(sum);
  }
  Count(state);
}
BENCHMARK(BM_StrtofMillionVertices)->Unit(benchmark::kMillisecond);

// Anchor: each number of the same text read by std::from_chars into a float.
void BM_FromCharsMillionVertices(benchmark::State& state) {
  const std::string& text = MillionVertexNumbers();
  for (auto _ : state) {
    float sum = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
      while (p != end && static_cast<unsigned char>(*p) <= 32) ++p;
      if (p == end) break;
      float v = 0;
      const auto r = std::from_chars(p, end, v);
      if (r.ec != std::errc()) break;
      sum += v;
      p = r.ptr;
    }
    benchmark::DoNotOptimize(sum);
  }
  Count(state);
}
BENCHMARK(BM_FromCharsMillionVertices)->Unit(benchmark::kMillisecond);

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
