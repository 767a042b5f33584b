// The engine's start from its pack, loading movies (each compression),
// running frame scripts, and rewriting a movie's fscommands for the web
// player.
#include "platform/flash/Engine.h"
#include "platform/flash/FlashPlayer.h"
#include "platform/flash/SwfRewrite.h"
#include "ScriptEngine.h"
#include "tools/swfgen/swfgen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// The program's engine pack, as the build embeds it.
const std::vector<std::uint8_t>& PackBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream f(VELMIRA_FLASHOCX, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// The players run on the tests' script engine (ScriptEngine.h).
void StartEngine() {
  static const bool started = [] {
    flash::SetEngineFactory(flash::ScriptEngineFactory());
    flash::SetFlashCodeStream(TMemoryStream(PackBytes()));
    return true;
  }();
  (void)started;
}

// The engine's start as the program makes it: the pack checked and its
// files put into a runtime folder of the benchmark's own, either an empty
// one each time (the first start) or the one of the last start (every later
// start: all files read back and checked).
void BM_EngineStart(benchmark::State& state) {
  const bool fresh = state.range(0) == 0;
  char pattern[] = "/tmp/velmira-bench-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
  const std::string run = pattern;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  const TMemoryStream stream(PackBytes());
  flash::SetFlashCodeStream(stream);
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      std::filesystem::remove_all(flash::EngineFolder());
      state.ResumeTiming();
    }
    flash::SetFlashCodeStream(stream);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.Size()));
  flash::ResetEngine();
  std::filesystem::remove_all(run);
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}
BENCHMARK(BM_EngineStart)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A movie of many frames with a script each, like a page of the book.
swfgen::Bytes BookLikeMovie(swfgen::Compression c) {
  swfgen::Movie m;
  m.background(0xF0F0E0);
  for (int i = 0; i < 2000; ++i)
    m.frame().setVariable("page", std::to_string(i)).getVariable("page").push(" of 2000").stringAdd().pop();
  return m.build(c);
}

void BM_Load(benchmark::State& state) {
  StartEngine();
  const auto c = static_cast<swfgen::Compression>(state.range(0));
  const TMemoryStream stream(BookLikeMovie(c));
  for (auto _ : state) {
    flash::TFlashPlayerControl player;
    player.LoadLayerFromStream(0, stream);
    benchmark::DoNotOptimize(player.TotalFrames());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.Size()));
}
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Arg(2);

// A counting loop of ~10 actions per pass, run to its end.
void BM_ScriptLoop(benchmark::State& state) {
  StartEngine();
  swfgen::Movie m;
  m.frame()
      .push("i")
      .push(0.0)
      .setVariable()
      .label("top")
      .push("i")
      .getVariable("i")
      .push(1.0)
      .add2()
      .setVariable()
      .getVariable("i")
      .pushInt(static_cast<std::int32_t>(state.range(0)))
      .less2()
      .ifTrue("top");
  const TMemoryStream stream(m.build());
  for (auto _ : state) {
    flash::TFlashPlayerControl player;
    player.LoadLayerFromStream(0, stream);
    benchmark::DoNotOptimize(player.GetVariable(u"i"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptLoop)->Arg(1000)->Arg(8000);

// One fscommand with its answer through FlashVars, as the menu movie asks.
void BM_CommandRoundTrip(benchmark::State& state) {
  StartEngine();
  swfgen::Movie m;
  m.frame().fscommand("askLogin", "").getVariable("askedLogin").pop();
  m.frame();
  const TMemoryStream stream(m.build());
  flash::TFlashPlayerControl player;
  player.OnFSCommand = [](flash::TFlashPlayerControl* p, const WideString&, const WideString&) {
    p->SetFlashVars(u"askedLogin=Petrov;Ivan;a;secret");
  };
  player.LoadLayerFromStream(0, stream);
  for (auto _ : state) {
    player.Tick();
    player.Tick();
  }
}
BENCHMARK(BM_CommandRoundTrip);

// The rewrite of a movie with many scripts: 1000 DoAction tags of 20
// fscommands each, with a wait loop around them, read plain or compressed.
void BM_RewriteFSCommands(benchmark::State& state) {
  swfgen::Movie m;
  for (int i = 0; i < 1000; ++i) {
    swfgen::Script& s = m.frame();
    s.label("top");
    for (int k = 0; k < 20; ++k) s.fscommand("command" + std::to_string(k), "page;" + std::to_string(i));
    s.getVariable("answer").not_().ifTrue("top").stop();
  }
  const auto c = static_cast<swfgen::Compression>(state.range(0));
  const swfgen::Bytes movie = m.build(c);
  flash::swf::RewriteOptions options;
  options.compress = c != swfgen::Compression::None;
  for (auto _ : state) {
    auto r = flash::swf::RewriteFSCommands(movie.data(), movie.size(), options);
    if (!r || r->rewrittenCalls != 20000) state.SkipWithError("not rewritten");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 20000);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * movie.size()));
}
BENCHMARK(BM_RewriteFSCommands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
