// Deciphering a 64 MiB movie against copying it with memcpy, in one run;
// prints the ratio of the medians of several runs at the end (deciphering should reach more than
// half of memcpy's speed).
#include "content/uDecryptor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSize = 64u << 20;

const std::vector<std::uint8_t>& Source() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> d(kSize);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = std::uint8_t(i * 2654435761u >> 13);
    return d;
  }();
  return data;
}

void BM_Memcpy(benchmark::State& state) {
  const auto& src = Source();
  std::vector<std::uint8_t> dst(kSize);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kSize);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}

// The cipher over the buffer into a second one, as memcpy does.
void BM_Decipher(benchmark::State& state) {
  const auto& src = Source();
  std::vector<std::uint8_t> dst(kSize);
  const AnsiString key = state.range(0) == 1 ? AnsiString("\x5a") : AnsiString("q7#");
  for (auto _ : state) {
    XorBytes(src.data(), dst.data(), kSize, key);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}

// The decryptor's step as a whole: a new stream of the same size, filled
// with the deciphered bytes, replacing the old one.
void BM_XorStream(benchmark::State& state) {
  TDecryptor d;
  d.Key = AnsiString(1, char(0x5a));
  d.Stream->Data = Source();
  for (auto _ : state) {
    d.XorStream();
    benchmark::DoNotOptimize(d.Stream->Memory());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}

// The same with memcpy: a new buffer of the same size, copied into.
void BM_MemcpyIntoNewBuffer(benchmark::State& state) {
  auto held = std::make_unique<std::vector<std::uint8_t>>(Source());
  for (auto _ : state) {
    auto fresh = std::make_unique<std::vector<std::uint8_t>>(held->size());
    std::memcpy(fresh->data(), held->data(), held->size());
    held = std::move(fresh);
    benchmark::DoNotOptimize(held->data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}

// Several runs of each, on a machine that others share: the median counts.
constexpr int kRuns = 7;
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Repetitions(kRuns);
BENCHMARK(BM_Decipher)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Repetitions(kRuns);
BENCHMARK(BM_MemcpyIntoNewBuffer)->Unit(benchmark::kMillisecond)->Repetitions(kRuns);
BENCHMARK(BM_XorStream)->Unit(benchmark::kMillisecond)->Repetitions(kRuns);

// Keeps the median time per iteration of each benchmark to compare them at
// the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
        times[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void PrintRatio(const RatioReporter& r, const char* cipher, const char* copy) {
  const auto a = r.times.find(cipher), b = r.times.find(copy);
  if (a == r.times.end() || b == r.times.end() || a->second <= 0) return;
  std::printf("%-24s at %.2f of the speed of %s\n", cipher, b->second / a->second, copy);
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  PrintRatio(reporter, "BM_Decipher/1", "BM_Memcpy");
  PrintRatio(reporter, "BM_Decipher/3", "BM_Memcpy");
  PrintRatio(reporter, "BM_XorStream", "BM_MemcpyIntoNewBuffer");
  benchmark::Shutdown();
  return 0;
}
