// The program's player engine (Ruffle in a web view) on a display: the time
// from a window's creation to its movie's first frame on the screen (the
// first player of the process, which starts the web engine, and each
// further one), and the memory of the main window plus two viewer windows.
// Run on a desktop: tests/support/with-desktop.sh build/dev/bench/flash/bench_ruffle
#include "platform/flash/FlashPlayer.h"
#include "tools/swfgen/swfgen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace {

constexpr unsigned kColours[] = {0x2060C0, 0xC06020, 0x20C060, 0xC020A0};

void StartEngine() {
  static const bool started = [] {
    std::ifstream f(VELMIRA_FLASHOCX, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    flash::SetFlashCodeStream(TMemoryStream(std::move(bytes)));
    return true;
  }();
  (void)started;
}

// A page of the book: a coloured panel over the background.
TMemoryStream PageMovie(int width, int height, unsigned colour) {
  swfgen::Movie m;
  m.stage(width, height).background(0xFFFFFF);
  m.place(m.shape({{0, 0, width, height, colour}}), 1);
  m.frame().stop();
  return TMemoryStream(m.build(swfgen::Compression::Zlib));
}

struct Window {
  QWidget widget;
  flash::TFlashPlayerControl* player = nullptr;
  unsigned colour;
  // Each window gets a colour of its own, so that one window's drawing is
  // never taken for another's.
  Window(int width, int height, int x, int y, bool load = true) : colour(kColours[Count()++ % 4]) {
    widget.setGeometry(x, y, width, height);
    auto* layout = new QVBoxLayout(&widget);
    layout->setContentsMargins(0, 0, 0, 0);
    player = new flash::TFlashPlayerControl(&widget);
    layout->addWidget(player->Widget());
    widget.show();
    if (load) Load();
  }
  void Load() { player->LoadLayerFromStream(0, PageMovie(widget.width(), widget.height(), colour)); }
  static int& Count() {
    static int n = 0;
    return n;
  }
  ~Window() { delete player; }
  bool Drawn() const {
    const QPoint p = widget.mapToGlobal(QPoint(widget.width() / 2, widget.height() / 2));
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage();
    return !img.isNull() && (img.pixel(0, 0) & 0xFFFFFF) == colour;
  }
};

bool WaitDrawn(const Window& w) {
  QElapsedTimer t;
  t.start();
  while (!w.Drawn()) {
    if (t.elapsed() > 60000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The first player of the process: the web engine starts with it.
void BM_FirstPlayerToFirstFrame(benchmark::State& state) {
  StartEngine();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Window w(640, 480, 10, 10);
    if (!WaitDrawn(w)) state.SkipWithError("the movie was never drawn");
    state.SetIterationTime(Seconds(start));
  }
}
BENCHMARK(BM_FirstPlayerToFirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A further player while one plays already (a viewer window over the main window).
void BM_FurtherPlayerToFirstFrame(benchmark::State& state) {
  StartEngine();
  Window main(800, 560, 0, 0);
  WaitDrawn(main);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Window w(640, 480, 60, 60);
    if (!WaitDrawn(w)) state.SkipWithError("the movie was never drawn");
    state.SetIterationTime(Seconds(start));
  }
}
BENCHMARK(BM_FurtherPlayerToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The main window: made while the splash shows, its movie loaded when the
// splash has gone (two seconds later); from the load to the first frame.
void BM_MainWindowMovieToFirstFrame(benchmark::State& state) {
  StartEngine();
  for (auto _ : state) {
    Window w(800, 560, 300, 300, false);
    QElapsedTimer splash;
    splash.start();
    while (splash.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const auto start = std::chrono::steady_clock::now();
    w.Load();
    if (!WaitDrawn(w)) state.SkipWithError("the movie was never drawn");
    state.SetIterationTime(Seconds(start));
  }
}
BENCHMARK(BM_MainWindowMovieToFirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Proportional set size (kB) of a process and all its descendants.
long PssKb(pid_t root) {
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
      const int close = line.lastIndexOf(')');
      const QList<QByteArray> fields = line.mid(close + 2).split(' ');
      if (fields.size() > 1 && tree.count(fields[1].toInt())) {
        tree.insert(pid);
        grown = true;
      }
    }
  }
  long total = 0;
  for (pid_t pid : tree) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& l : f.readAll().split('\n'))
      if (l.startsWith("Pss:")) total += l.mid(4).trimmed().split(' ').first().toLong();
  }
  return total;
}

// The main window and two viewer windows, each playing its movie.
void BM_MemoryMainAndTwoViewers(benchmark::State& state) {
  StartEngine();
  for (auto _ : state) {
    // Side by side, so that each one's drawing can be seen on the screen.
    Window main(800, 560, 0, 0);
    Window a(440, 400, 820, 0);
    Window b(640, 400, 0, 600);
    if (!WaitDrawn(main) || !WaitDrawn(a) || !WaitDrawn(b)) state.SkipWithError("a movie was never drawn");
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    state.counters["PSS_MB"] = static_cast<double>(PssKb(getpid())) / 1024.0;
  }
}
BENCHMARK(BM_MemoryMainAndTwoViewers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  flash::PrepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
