// The program's player engine (Ruffle in a web view) on a display, each
// figure beside its anchor in the same run:
// - start: the real program from exec to its splash and to the main
//   window's movie drawn, against the splash's own 2000 ms;
// - viewer windows: from OpenMedia to the movie drawn in the real viewer
//   window (the first one and a further one), against a bare page that
//   plays the same movie on the same engine;
// - memory: PSS of the real program's process tree with the main window and
//   two viewer windows (this process left out);
// - idle: processor time of the real program's processes over 20 s with a
//   still movie, and with a minimized viewer window besides.
// Every wait blocks in the event loop (a look every 10 ms), so the benchmark
// does not compete with what it measures.
// Run on a desktop: tests/support/with-desktop.sh build/rel/bench/flash/bench_ruffle
#include "ProgramRunner.h"
#include "TestSupport.h"

#include "content/uDecryptor.h"
#include "content/uMisc.h"
#include "platform/flash/Engine.h"
#include "platform/flash/FlashPlayer.h"
#include "tools/swfgen/swfgen.h"
#include "shell/uPlayerSet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

namespace {

constexpr unsigned kColours[] = {0x2060C0, 0xC06020, 0x20C060, 0xC020A0};
constexpr int kRuns = 5;

void StartEngine() {
  static const bool started = [] {
    std::ifstream f(VELMIRA_FLASHOCX, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    flash::SetFlashCodeStream(TMemoryStream(std::move(bytes)));
    return true;
  }();
  (void)started;
}

// Waits in the event loop until done() holds; false after ms.
bool WaitUntil(const std::function<bool()>& done, int ms = 60000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  QElapsedTimer t;
  t.start();
  bool ok = false;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (done()) {
      ok = true;
      loop.quit();
    } else if (t.elapsed() > ms) {
      loop.quit();
    }
  });
  look.start(10);
  loop.exec();
  return ok;
}

void Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

unsigned ScreenPixel(QPoint global) {
  const QImage img = QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
  return img.isNull() ? 0xFF000000u : (img.pixel(0, 0) & 0xFFFFFF);
}
bool Drawn(const QWidget& w, unsigned colour) {
  return w.isVisible() && ScreenPixel(w.mapToGlobal(QPoint(w.width() / 2, w.height() / 2))) == colour;
}
// Whether each colour is somewhere on the screen (looked for on a grid).
bool OnScreen(const std::vector<unsigned>& colours) {
  const QImage img = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  std::set<unsigned> seen;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4) seen.insert(img.pixel(x, y) & 0xFFFFFF);
  return std::all_of(colours.begin(), colours.end(), [&](unsigned c) { return seen.count(c) > 0; });
}

// A page of the book: a coloured panel over the whole stage, which a viewer
// window takes for its size.
swfgen::Bytes PageMovie(int width, int height, unsigned colour) {
  swfgen::Movie m;
  m.stage(width, height).background(0xFFFFFF);
  m.place(m.shape({{0, 0, width, height, colour}}), 1);
  m.frame()
      .setVariable("Stage_width", std::to_string(width))
      .setVariable("Stage_height", std::to_string(height))
      .stop();
  return m.build(swfgen::Compression::Zlib);
}

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// --- Viewer windows ----------------------------------------------------------

// The anchor: a bare page in a web view of its own (the default profile)
// that plays the movie with the same engine files and nothing of ours.
double BarePageToFirstFrame(const swfgen::Bytes& movie, unsigned colour, const QString& folder) {
  const QString engine = QString::fromStdString(flash::EngineFolder());
  const QByteArray data = QByteArray(reinterpret_cast<const char*>(movie.data()), qsizetype(movie.size())).toBase64();
  const QString html =
      QStringLiteral("<!DOCTYPE html><html><head><style>html,body{margin:0;width:100%;height:100%;overflow:hidden}"
                     "ruffle-player{display:block;width:100%;height:100%}</style>"
                     "<script>window.RufflePlayer={config:{autoplay:'on',splashScreen:false,"
                     "unmuteOverlay:'hidden',letterbox:'off',contextMenu:'off',polyfills:false,logLevel:'error'}};"
                     "</script><script src=\"%1\"></script></head><body><script>"
                     "const p=window.RufflePlayer.newest().createPlayer();document.body.appendChild(p);"
                     "const b=Uint8Array.from(atob('%2'),c=>c.charCodeAt(0));p.ruffle().load({data:b.buffer});"
                     "</script></body></html>")
          .arg(QUrl::fromLocalFile(engine + QStringLiteral("/ruffle.js")).toString(), QString::fromLatin1(data));
  const QString path = folder + QStringLiteral("/bare.html");
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(html.toUtf8());
  f.close();
  const auto start = std::chrono::steady_clock::now();
  QWebEngineView view;
  view.setGeometry(60, 60, 640, 480);
  view.show();
  view.load(QUrl::fromLocalFile(path));
  if (!WaitUntil([&] { return Drawn(view, colour); })) return -1;
  return Ms(start);
}

// The main window with its player and movie, the player set on it, and the
// viewers' movies in a program folder of their own.
struct ViewerStage {
  testing_support::TempDir tmp;
  QWidget main;
  flash::TFlashPlayerControl* player = nullptr;
  std::unique_ptr<TPlayerSet> set;

  ViewerStage() {
    testing_support::UseTestSettings();
    AppDir = tmp.ansi();
    DataDir = AppDir;
    std::filesystem::create_directories(tmp.path() + "/folders");
    std::filesystem::create_directories(tmp.path() + "/data/table");
    for (int i = 0; i < 2; ++i) {
      swfgen::Bytes bytes = PageMovie(640, 480, kColours[1 + i]);
      XorBytes(bytes.data(), bytes.data(), bytes.size(), DefaultMediaKey());
      std::ofstream(tmp.file("data/table/page" + std::to_string(i) + ".dfg"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    main.setGeometry(0, 0, 800, 560);
    auto* layout = new QVBoxLayout(&main);
    layout->setContentsMargins(0, 0, 0, 0);
    player = new flash::TFlashPlayerControl(&main);
    layout->addWidget(player->Widget());
    main.show();
    const swfgen::Bytes movie = PageMovie(800, 560, kColours[0]);
    player->LoadLayerFromStream(0, TMemoryStream(std::vector<std::uint8_t>(movie.begin(), movie.end())));
    set = std::make_unique<TPlayerSet>(&main);
  }
  ~ViewerStage() {
    set.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClearProgramFolders();
  }
  bool MainDrawn() { return WaitUntil([&] { return Drawn(*player->Widget(), kColours[0]); }); }

  // From OpenMedia to the movie drawn in the window; -1 when it never is.
  double Open(int page) {
    const auto start = std::chrono::steady_clock::now();
    if (set->OpenMedia("page" + std::to_string(page) + ".dfg", "table", std::to_string(page), "") != omOk) return -1;
    TPlayerForm* form = set->Players().back();
    if (!WaitUntil([&] { return Drawn(*form, kColours[1 + page]); })) return -1;
    return Ms(start);
  }
  void CloseViewers() {
    for (TPlayerForm* f : set->Players()) f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WaitUntil([&] { return set->Players().empty(); }, 10000);
  }
};

void BM_ViewerOpenMediaToFirstFrame(benchmark::State& state) {
  StartEngine();
  for (auto _ : state) {
    ViewerStage stage;
    if (!stage.MainDrawn()) state.SkipWithError("the main window's movie was never drawn");
    std::vector<double> first, further, bare;
    for (int run = 0; run < kRuns; ++run) {
      first.push_back(stage.Open(0));
      further.push_back(stage.Open(1));
      stage.CloseViewers();
      Pause(300);
      bare.push_back(BarePageToFirstFrame(PageMovie(640, 480, kColours[3]), kColours[3],
                                          QString::fromStdString(stage.tmp.path())));
      Pause(300);
    }
    state.counters["first_ms"] = Median(first);
    state.counters["further_ms"] = Median(further);
    state.counters["bare_page_ms"] = Median(bare);
    state.counters["goal_ms"] = 250;
    state.SetIterationTime(Median(first) / 1000);
  }
}
BENCHMARK(BM_ViewerOpenMediaToFirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- The real program ----------------------------------------------------------

// The processes of a tree: root and its descendants.
std::set<pid_t> Tree(pid_t root) {
  std::set<pid_t> tree{root};
  bool grown = true;
  while (grown) {
    grown = false;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool ok = false;
      const pid_t pid = entry.toInt(&ok);
      if (!ok || tree.count(pid)) continue;
      QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
      if (fields.size() > 1 && tree.count(fields[1].toInt())) {
        tree.insert(pid);
        grown = true;
      }
    }
  }
  return tree;
}

// Proportional set size (kB) of a process tree.
long PssKb(pid_t root) {
  long total = 0;
  for (pid_t pid : Tree(root)) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& l : f.readAll().split('\n'))
      if (l.startsWith("Pss:")) total += l.mid(4).trimmed().split(' ').first().toLong();
  }
  return total;
}

// Processor time (s) used so far by each process of a tree.
std::map<pid_t, double> CpuSeconds(pid_t root) {
  std::map<pid_t, double> out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (pid_t pid : Tree(root)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() > 12) out[pid] = (f[11].toDouble() + f[12].toDouble()) / tick;  // utime, stime
  }
  return out;
}

// The share of one core that the tree used over ms (processes that came or
// went meanwhile count with what they used in it).
double CoreShare(pid_t root, int ms) {
  const auto before = CpuSeconds(root);
  Pause(ms);
  const auto after = CpuSeconds(root);
  double used = 0;
  for (const auto& [pid, s] : after) {
    const auto b = before.find(pid);
    used += s - (b == before.end() ? 0 : b->second);
  }
  return used / (ms / 1000.0);
}

// A menu movie of one panel that opens the given table pages as it starts.
void WriteProgram(testing_support::ProgramRunner& run, int viewers) {
  swfgen::Movie m;
  m.stage(800, 560).background(0xFFFFFF);
  m.place(m.shape({{0, 0, 800, 560, kColours[0]}}), 1);
  swfgen::Script& s = m.frame();
  for (int i = 0; i < viewers; ++i) s.fscommand("open_file", "page" + std::to_string(i) + ".dfg table " + std::to_string(i));
  s.stop();
  m.writeFile(run.programDir() + "/start.swf", swfgen::Compression::Zlib);
  std::filesystem::create_directories(run.programDir() + "/data/table");
  for (int i = 0; i < viewers; ++i) {
    swfgen::Bytes bytes = PageMovie(640, 480, kColours[1 + i]);
    testing_support::UseTestSettings();  // the runner's settings
    XorBytes(bytes.data(), bytes.data(), bytes.size(), DefaultMediaKey());
    std::ofstream(run.programDir() + "/data/table/page" + std::to_string(i) + ".dfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
}

// From exec to the splash on the screen and to the menu movie drawn.
void BM_ProgramStart(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> splash, drawn;
    for (int i = 0; i < kRuns; ++i) {
      testing_support::ProgramRunner run;
      WriteProgram(run, 0);
      const QRect screen = QGuiApplication::primaryScreen()->geometry();
      const QPoint centre = screen.center();
      const unsigned empty = ScreenPixel(centre);
      const auto start = std::chrono::steady_clock::now();
      run.Start();
      if (!WaitUntil([&] { return ScreenPixel(centre) != empty; })) state.SkipWithError("no splash");
      splash.push_back(Ms(start));
      if (!WaitUntil([&] { return ScreenPixel(centre) == kColours[0]; })) state.SkipWithError("no movie");
      drawn.push_back(Ms(start));
      run.Kill();
      Pause(500);
    }
    state.counters["splash_ms"] = Median(splash);
    state.counters["movie_drawn_ms"] = Median(drawn);
    state.counters["splash_timer_ms"] = 2000;
    state.counters["goal_ms"] = Median(splash) + 2000 + 100;
    state.SetIterationTime(Median(drawn) / 1000);
  }
}
BENCHMARK(BM_ProgramStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The main window and two viewer windows, each playing its movie.
void BM_ProgramMemoryMainAndTwoViewers(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> pss;
    for (int i = 0; i < kRuns; ++i) {
      testing_support::ProgramRunner run;
      WriteProgram(run, 2);
      run.Start();
      if (!WaitUntil([&] { return OnScreen({kColours[0], kColours[1], kColours[2]}); }))
        state.SkipWithError("a movie was never drawn");
      Pause(3000);
      pss.push_back(static_cast<double>(PssKb(run.pid())) / 1024.0);
      run.Kill();
      Pause(500);
    }
    state.counters["PSS_MB"] = Median(pss);
    state.counters["goal_MB"] = 700;
  }
}
BENCHMARK(BM_ProgramMemoryMainAndTwoViewers)->Iterations(1)->Unit(benchmark::kMillisecond);

// Still movies: the main window alone, then with a viewer window minimized.
void BM_ProgramIdle(benchmark::State& state) {
  for (auto _ : state) {
    {
      testing_support::ProgramRunner run;
      WriteProgram(run, 0);
      run.Start();
      if (!WaitUntil([&] { return OnScreen({kColours[0]}); })) state.SkipWithError("the movie was never drawn");
      Pause(2000);
      state.counters["static_core"] = CoreShare(run.pid(), 20000);
      run.Kill();
    }
    Pause(500);
    {
      testing_support::ProgramRunner run;
      WriteProgram(run, 1);
      run.Start();
      if (!WaitUntil([&] { return OnScreen({kColours[0], kColours[1]}); }))
        state.SkipWithError("a movie was never drawn");
      // The viewer is the active window, in front of the main window.
      QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("windowminimize")});
      if (!WaitUntil([&] { return !OnScreen({kColours[1]}); }, 10000)) state.SkipWithError("the viewer stays");
      Pause(2000);
      state.counters["hidden_viewer_core"] = CoreShare(run.pid(), 20000);
      run.Kill();
    }
    state.counters["goal_core"] = 0.05;
  }
}
BENCHMARK(BM_ProgramIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  flash::PrepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
