// The Ruffle engine behind the player control, on a real desktop: movies
// drawn where and as they should be, real clicks reaching buttons, every
// command heard, answers seen by waiting movies, variables read and set
// from outside, external-interface calls answered, bad movies survived.
#include "FlashTestUtil.h"
#include "RuffleTestUtil.h"
#include "TestSupport.h"

#include "platform/Dialogs.h"
#include "platform/flash/Engine.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QImage>
#include <QPrinter>
#include <QElapsedTimer>
#include <QFile>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <memory>

using namespace flashtest;

namespace {

constexpr int kWidth = 400, kHeight = 300;

// flash.external.ExternalInterface on the stack.
swfgen::Script& PushExternalInterface(swfgen::Script& s) {
  return s.getVariable("flash").push("external").getMember().push("ExternalInterface").getMember();
}

// A movie that tells its commands to the host and waits for the answer in
// a frame loop, as the book's movies do.
swfgen::Movie AskAndWait(const std::string& command, const std::string& variable) {
  swfgen::Movie m;
  m.stage(kWidth, kHeight);
  m.frame().fscommand(command, "x");
  m.frame()
      .getVariable(variable)
      .pushUndefined()
      .equals2()
      .ifTrue("wait")
      .push("FSCommand:got")
      .getVariable(variable)
      .getURL2(0)
      .stop()
      .label("wait");
  m.frame().gotoFrame(2).play();
  return m;
}

class RuffleTest : public ::testing::Test {
protected:
  RuffleTest() {
    StartRuffle();
    window.resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    player = new flash::TFlashPlayerControl(&window);
    layout->addWidget(player->Widget());
    window.show();
    player->OnFSCommand = [this](flash::TFlashPlayerControl* p, const WideString& c, const WideString& a) {
      EXPECT_EQ(QThread::currentThread(), qApp->thread());  // every event on the GUI thread
      events.push_back(U(c) + "|" + U(a));
      if (onCommand) onCommand(p, U(c));
    };
  }
  ~RuffleTest() override {
    delete player;
    flash::ResetEngine();
    flashtest::UseScriptEngine();
  }
  bool WaitForEvents(std::size_t n) {
    return WaitFor([&] { return events.size() >= n; });
  }

  QWidget window;
  flash::TFlashPlayerControl* player = nullptr;
  std::vector<std::string> events;
  std::function<void(flash::TFlashPlayerControl*, const std::string&)> onCommand;
};

TEST_F(RuffleTest, VisiblePlayersRunOnRuffle) {
  ASSERT_NE(player->Widget(), nullptr);
  EXPECT_STREQ(player->Widget()->metaObject()->className(), "QWebEngineView");
}

TEST_F(RuffleTest, AnAnswerSetInTheHandlerIsSeenByTheWaitingMovie) {
  onCommand = [](flash::TFlashPlayerControl* p, const std::string& c) {
    if (c == "ask") p->SetFlashVars(u"answer=42");
  };
  Load(*player, AskAndWait("ask", "answer"), swfgen::Compression::Lzma);
  EXPECT_EQ(player->TotalFrames(), 3);  // from the header, right after the load
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(events, (std::vector<std::string>{"ask|x", "got|42"}));
}

class RuffleCompressionTest : public RuffleTest, public ::testing::WithParamInterface<swfgen::Compression> {};

TEST_P(RuffleCompressionTest, TheAnswerIsThereForTheVeryNextAction) {
  // The command's next action reads the answer: from a frame script, a
  // computed command (getURL2) and a function of the movie.
  onCommand = [](flash::TFlashPlayerControl* p, const std::string& c) {
    if (c == "ask") p->SetFlashVars(u"answer=42");
    if (c == "ask2") p->SetFlashVars(u"second=43");
  };
  swfgen::Movie m;
  m.stage(kWidth, kHeight);
  m.frame()
      .fscommand("ask", "")
      .push("FSCommand:seen").getVariable("answer").getURL2(0)
      .push("FSCommand:ask2").push("").getURL2(0)
      .push("FSCommand:seen").getVariable("second").getURL2(0)
      .stop();
  Load(*player, m, GetParam());
  ASSERT_TRUE(WaitForEvents(4));
  EXPECT_EQ(events, (std::vector<std::string>{"ask|", "seen|42", "ask2|", "seen|43"}));
}

// Answers are texts as the host gave them, the empty one included (an empty
// folder's file list, a cleared log-in): never null or undefined.
TEST_F(RuffleTest, AnswersKeepTheirTextsEmptyOnesIncluded) {
  onCommand = [](flash::TFlashPlayerControl* p, const std::string& c) {
    if (c == "ask") {
      p->SetFlashVars(u"empty=");
      p->SetFlashVars(u"blank= ");
      p->SetFlashVars(u"word=null");
    }
  };
  swfgen::Movie m;
  m.stage(kWidth, kHeight);
  auto& f = m.frame();
  f.fscommand("ask", "");
  for (const char* name : {"empty", "blank", "word"})
    f.push("FSCommand:seen").getVariable(name).typeOf().push(":").stringAdd().getVariable(name).stringAdd().getURL2(0);
  f.stop();
  Load(*player, m, swfgen::Compression::None);
  ASSERT_TRUE(WaitForEvents(4));
  EXPECT_EQ(events, (std::vector<std::string>{"ask|", "seen|string:", "seen|string: ", "seen|string:null"}));
}

INSTANTIATE_TEST_SUITE_P(Files, RuffleCompressionTest,
                         ::testing::Values(swfgen::Compression::None, swfgen::Compression::Zlib,
                                           swfgen::Compression::Lzma));

TEST_F(RuffleTest, OlderMoviesGetTheirAnswersFromTheirNextFramesOn) {
  // Versions 6 and 7: the answer of a command of frame 1 reaches a movie
  // that waits for it; "exit=true" from outside too.
  for (int version : {6, 7}) {
    events.clear();
    onCommand = [](flash::TFlashPlayerControl* p, const std::string& c) {
      if (c == "ask") p->SetFlashVars(u"answer=42");
    };
    swfgen::Movie m = AskAndWait("ask", "answer");
    m.version(version);
    Load(*player, m);
    ASSERT_TRUE(WaitForEvents(2)) << version;
    EXPECT_EQ(events, (std::vector<std::string>{"ask|x", "got|42"})) << version;
  }
}

TEST_F(RuffleTest, AnAnswerSetAfterTheHandlerReachesTheMovieToo) {
  // "exit=true" comes unasked, from outside any command of the movie.
  bool started = false;
  player->OnMovieStarted = [&](flash::TFlashPlayerControl*) { started = true; };
  Load(*player, AskAndWait("hello", "exit"));
  ASSERT_TRUE(WaitForEvents(1));
  ASSERT_TRUE(WaitFor([&] { return started; }));
  player->SetFlashVars(u"exit=true");
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(events[1], "got|true");
}

TEST_F(RuffleTest, CommandsFromFrameScriptsButtonsAndClipEventsAllArrive) {
  swfgen::Movie m;
  m.stage(kWidth, kHeight).background(0xFFFFFF);
  const auto red = m.shape({{50, 40, 100, 60, 0xFF0000}});
  swfgen::Button b;
  b.state(red);
  b.on(swfgen::kRelease).fscommand("clicked", "button");
  m.place(m.button(b), 1);
  swfgen::Sprite clip;
  clip.frame().fscommand("fromClip", "frame").stop();
  m.place(m.sprite(clip), 2);
  m.frame().fscommand("fromFrame", "1").stop();
  Load(*player, m);
  ASSERT_TRUE(WaitForPixel(*player->Widget(), {100, 70}, 0xFF0000));
  EXPECT_TRUE(WaitForPixel(*player->Widget(), {20, 20}, 0xFFFFFF));
  ASSERT_TRUE(WaitForEvents(2));
  RealClick(*player->Widget(), {100, 70});
  ASSERT_TRUE(WaitForEvents(3));
  std::vector<std::string> sorted(events.begin(), events.begin() + 2);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"fromClip|frame", "fromFrame|1"}));
  EXPECT_EQ(events[2], "clicked|button");
}

TEST_F(RuffleTest, GetVariableReadsTheRunningMovie) {
  swfgen::Movie m;
  m.stage(kWidth, kHeight);
  m.frame().setVariable("Stage_width", "640").push("Stage_height").pushInt(480).setVariable().stop();
  bool started = false;
  player->OnMovieStarted = [&](flash::TFlashPlayerControl*) { started = true; };
  Load(*player, m);
  ASSERT_TRUE(WaitFor([&] { return started; }));
  EXPECT_EQ(U(player->GetVariable(u"Stage_width")), "640");
  EXPECT_EQ(U(player->GetVariable(u"Stage_height")), "480");
  EXPECT_THROW(player->GetVariable(u"nothing"), flash::EFlashError);
  player->SetFlashVars(u"later=yes");
  EXPECT_TRUE(WaitFor([&] {
    try {
      return player->GetVariable(u"later") == u"yes";
    } catch (const flash::EFlashError&) {
      return false;
    }
  }));
}

TEST_F(RuffleTest, ExternalInterfaceCallsAreAnsweredSynchronously) {
  std::vector<std::string> requests;
  player->OnFlashCall = [&](flash::TFlashPlayerControl* p, const WideString& request) {
    requests.push_back(U(request));
    p->SetReturnValue(u"<string>true</string>");
  };
  swfgen::Movie m;
  m.stage(kWidth, kHeight);
  auto& s = m.frame();
  s.push("r").push("bar").push("foo").pushInt(2);
  PushExternalInterface(s).push("call").callMethod().setVariable();
  s.push("FSCommand:result").getVariable("r").getURL2(0).stop();
  Load(*player, m);
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(events[0], "result|true");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "<invoke name=\"foo\" returntype=\"xml\"><arguments><string>bar</string></arguments></invoke>");
}

// A red rectangle on white that tells "ready", then prints itself (as the
// book's movies do) once told "print_mode=true", and tells "printed".
swfgen::Movie PrintingMovie() {
  swfgen::Movie m;
  m.stage(kWidth, kHeight).background(0xFFFFFF);
  m.place(m.shape({{50, 40, 100, 60, 0xFF0000}}), 1);
  m.frame().fscommand("ready", "");
  m.frame().getVariable("print_mode").push("true").equals2().not_().ifTrue("wait")
      .push("print:#bframe").push("_level0").getURL2(0).fscommand("printed", "").stop().label("wait");
  m.frame().gotoFrame(2).play();
  return m;
}

TEST_F(RuffleTest, PrintModeMakesTheMoviePrintItsDrawingToThePrinter) {
  // The book's movies print themselves when told "print_mode=true".
  TRecordingDialogService dialogs;
  dialogs.printAnswer = true;
  testing_support::TempDir tmp;
  const std::string pdf = tmp.path() + "/printed.pdf";
  dialogs.printSetup = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
  };
  SetDialogService(&dialogs);
  Load(*player, PrintingMovie());
  ASSERT_TRUE(WaitForEvents(1));
  player->SetFlashVars(u"print_mode=true");
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_TRUE(WaitFor([&] { return dialogs.printDialogs == 1; }));
  EXPECT_TRUE(WaitFor([&] { return testing_support::ReadFile(pdf).size() > 1000; }));
  SetDialogService(nullptr);
  // The page is printed as a picture (a JPEG image in the PDF): it shows the
  // red rectangle on white.
  const std::string printed = testing_support::ReadFile(pdf);
  EXPECT_EQ(printed.rfind("%PDF", 0), 0u);
  const auto jpeg = printed.find("\xFF\xD8\xFF");
  ASSERT_NE(jpeg, std::string::npos);
  const QImage page = QImage::fromData(reinterpret_cast<const uchar*>(printed.data() + jpeg),
                                       static_cast<int>(printed.size() - jpeg), "JPEG");
  ASSERT_FALSE(page.isNull());
  int red = 0, white = 0;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 220 && c.green() < 40 && c.blue() < 40) ++red;
      if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++white;
    }
  EXPECT_GT(red, 100);
  EXPECT_GT(white, red);
}

// The copies chosen in the print dialog are each printed once: the job
// holds them (as pages, one page per copy of this one-page movie), and the
// printer is told to make one copy of the job, not as many again.
class RuffleCopiesTest : public RuffleTest, public ::testing::WithParamInterface<int> {};

TEST_P(RuffleCopiesTest, EachCopyIsPrintedOnce) {
  const int copies = GetParam();
  TRecordingDialogService dialogs;
  dialogs.printAnswer = true;
  testing_support::TempDir tmp;
  const std::string pdf = tmp.path() + "/printed.pdf";
  QPrinter* chosen = nullptr;
  dialogs.printSetup = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setCopyCount(copies);
    chosen = &printer;
  };
  // The printer's own copies as the job ends (the printer goes with the
  // print right after).
  int printerCopies = -1;
  auto* view = qobject_cast<QWebEngineView*>(player->Widget());
  ASSERT_TRUE(view);
  QObject::connect(view, &QWebEngineView::printFinished, &window, [&](bool) {
    if (chosen) printerCopies = chosen->copyCount();
  });
  SetDialogService(&dialogs);
  Load(*player, PrintingMovie());
  ASSERT_TRUE(WaitForEvents(1));
  player->SetFlashVars(u"print_mode=true");
  EXPECT_TRUE(WaitFor([&] { return printerCopies != -1; }));
  SetDialogService(nullptr);
  EXPECT_EQ(dialogs.printDialogs, 1);
  const std::string printed = testing_support::ReadFile(pdf);
  EXPECT_EQ(printed.rfind("%PDF", 0), 0u);
  std::size_t pages = 0;
  for (auto at = printed.find("/MediaBox"); at != std::string::npos; at = printed.find("/MediaBox", at + 1))
    ++pages;
  EXPECT_EQ(pages, static_cast<std::size_t>(copies)) << "pages in the job";
  EXPECT_EQ(printerCopies, 1) << "copies the printer makes of the job";
}

INSTANTIATE_TEST_SUITE_P(Copies, RuffleCopiesTest, ::testing::Values(1, 2, 3));

TEST_F(RuffleTest, WhileOneMoviesCommandWaitsInABoxAnotherMovieIsServed) {
  // The first movie's command runs a nested message loop (as a message box
  // does); the second movie starts, sends its command and gets its answer
  // meanwhile; then the first one gets its own.
  QWidget second;
  second.setGeometry(kWidth + 20, 0, kWidth, kHeight);
  auto* layout = new QVBoxLayout(&second);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* other = new flash::TFlashPlayerControl(&second);
  layout->addWidget(other->Widget());
  second.show();
  std::vector<std::string> otherEvents;
  other->OnFSCommand = [&](flash::TFlashPlayerControl* p, const WideString& c, const WideString& a) {
    otherEvents.push_back(U(c) + "|" + U(a));
    if (c == u"ask") p->SetFlashVars(u"answer=second");
  };
  onCommand = [&](flash::TFlashPlayerControl* p, const std::string& c) {
    if (c != "ask") return;
    Load(*other, AskAndWait("ask", "answer"));
    EXPECT_TRUE(WaitFor([&] { return otherEvents.size() >= 2; }));
    p->SetFlashVars(u"answer=first");
  };
  Load(*player, AskAndWait("ask", "answer"));
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(events, (std::vector<std::string>{"ask|x", "got|first"}));
  EXPECT_EQ(otherEvents, (std::vector<std::string>{"ask|x", "got|second"}));
  delete other;
}

// Files below the folder written since the moment, whose bytes hold the text.
std::vector<std::string> FilesHolding(const QString& folder, const std::string& text, const QDateTime& since,
                                      int depth) {
  std::vector<std::string> found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                  depth > 1 ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    if (info.lastModified() < since || info.size() > 64 * 1024 * 1024) continue;
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly)) continue;
    if (f.readAll().contains(QByteArray::fromStdString(text))) found.push_back(info.filePath().toStdString());
  }
  return found;
}

TEST_F(RuffleTest, TheMoviesBytesNeverTouchTheDisk) {
  const QDateTime since = QDateTime::currentDateTime().addSecs(-1);
  const std::string marker = "only-in-memory-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
  swfgen::Movie m;
  m.stage(kWidth, kHeight);
  m.frame().setVariable("secret", marker).fscommand("loaded", "").stop();
  Load(*player, m);
  ASSERT_TRUE(WaitForEvents(1));
  std::vector<std::string> found;
  for (const QString& folder :
       {QString::fromStdString(flash::EngineFolder()), QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)}) {
    const auto f = FilesHolding(folder, marker, since, 8);
    found.insert(found.end(), f.begin(), f.end());
  }
  const auto t = FilesHolding(QDir::tempPath(), marker, since, 1);
  found.insert(found.end(), t.begin(), t.end());
  EXPECT_TRUE(found.empty()) << found.front();
}

TEST_F(RuffleTest, BadMoviesNeitherHangNorCrash) {
  // Garbage and a truncated movie are no movies; a script that never ends
  // leaves the program responsive, and the player can still go.
  const swfgen::Bytes garbage(5000, 0x5A);
  Load(*player, garbage);
  EXPECT_EQ(player->TotalFrames(), 0);
  swfgen::Bytes truncated = AskAndWait("a", "b").build();
  truncated.resize(truncated.size() / 2);
  Load(*player, truncated);
  EXPECT_EQ(player->TotalFrames(), 0);

  swfgen::Movie endless;
  endless.stage(kWidth, kHeight).background(0x00FF00);
  endless.frame().fscommand("before", "").label("top").jump("top");
  Load(*player, endless);
  ASSERT_TRUE(WaitForEvents(1));
  QElapsedTimer t;
  t.start();
  int ticks = 0;
  EXPECT_TRUE(WaitFor([&] { return ++ticks > 50; }, 5000));  // the message loop keeps running
  EXPECT_LT(t.elapsed(), 5000);
  delete player;
  player = nullptr;
}

// What the page of a player answers to a script (its text; empty without an answer).
QString PageAnswer(flash::TFlashPlayerControl& player, const QString& script) {
  auto* view = qobject_cast<QWebEngineView*>(player.Widget());
  if (!view) return {};
  QString answer;
  bool done = false;
  view->page()->runJavaScript(script, [&](const QVariant& v) {
    answer = v.toString();
    done = true;
  });
  WaitFor([&] { return done; }, 10000);
  return answer;
}

// A movie that tells the host of each frame it plays.
swfgen::Movie Ticking() {
  swfgen::Movie m;
  m.stage(kWidth, kHeight).background(0x3050D0);
  m.frame().fscommand("tick", "");
  m.frame().gotoFrame(1).play();
  return m;
}

// Counts the paint events of a widget and its children.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  int paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A movie of two frames that tells the host of each frame; the second frame
// places the first one's panel anew, or one of another colour.
swfgen::Movie TwoFrames(unsigned first, unsigned second) {
  swfgen::Movie m;
  m.stage(kWidth, kHeight).background(0xFFFFFF);
  const auto a = m.shape({{0, 0, kWidth, kHeight, first}});
  const auto b = second == first ? a : m.shape({{0, 0, kWidth, kHeight, second}});
  m.place(a, 1);
  m.script().fscommand("tick", "");
  m.frame().fscommand("tick", "");
  m.remove(1).place(b, 1);
  return m;
}

// A movie whose picture stays the same costs no drawing on the screen while
// it plays; one whose picture changes is drawn at each change.
TEST_F(RuffleTest, AStillPictureIsNotDrawnAgainAChangingOneIs) {
  constexpr unsigned kBlue = 0x2050C0, kOrange = 0xD07020;
  Load(*player, TwoFrames(kBlue, kBlue));
  ASSERT_TRUE(WaitForPixel(*player->Widget(), {kWidth / 2, kHeight / 2}, kBlue));
  ASSERT_TRUE(WaitForEvents(events.size() + 4));  // the picture is up and settled
  {
    PaintCounter counter(player->Widget());
    ASSERT_TRUE(WaitForEvents(events.size() + 20));
    EXPECT_LE(counter.paints, 2) << "the same picture was drawn again and again";
  }
  Load(*player, TwoFrames(kBlue, kOrange));
  EXPECT_TRUE(WaitForPixel(*player->Widget(), {kWidth / 2, kHeight / 2}, kOrange));
  EXPECT_TRUE(WaitForPixel(*player->Widget(), {kWidth / 2, kHeight / 2}, kBlue));
  EXPECT_TRUE(WaitForPixel(*player->Widget(), {kWidth / 2, kHeight / 2}, kOrange));
}

// A minimized window's page is hidden, so it draws nothing (and runs no
// frames) until the window comes back; so is the page of a window that is
// hidden.
TEST_F(RuffleTest, AMinimizedOrHiddenWindowsPageIsHiddenUntilItComesBack) {
  Load(*player, Ticking());
  ASSERT_TRUE(WaitForEvents(1));
  ASSERT_TRUE(WaitForPixel(*player->Widget(), {kWidth / 2, kHeight / 2}, 0x3050D0));
  const QString visibility = QStringLiteral("document.visibilityState");
  EXPECT_EQ(PageAnswer(*player, visibility), QStringLiteral("visible"));
  struct Case {
    const char* name;
    std::function<void()> away, back;
  };
  const Case cases[] = {
      {"minimized", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
      {"hidden", [&] { window.hide(); }, [&] { window.show(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.away();
    EXPECT_TRUE(WaitFor([&] { return PageAnswer(*player, visibility) == QStringLiteral("hidden"); }, 20000));
    c.back();
    EXPECT_TRUE(WaitFor([&] { return PageAnswer(*player, visibility) == QStringLiteral("visible"); }, 20000));
    const std::size_t seen = events.size();
    EXPECT_TRUE(WaitForEvents(seen + 2)) << "the movie plays on";
    EXPECT_TRUE(WaitForPixel(*player->Widget(), {kWidth / 2, kHeight / 2}, 0x3050D0));
  }
}

// A movie that comes after the page is up (the main window's: its page is
// made while the window is still hidden behind the splash, and the movie is
// loaded once the window shows, maximized) plays as one that was there from
// the start: drawn over the whole window, its commands heard and answered.
TEST_F(RuffleTest, AMovieLoadedLongAfterThePageStartedPlaysAndIsAnswered) {
  QWidget main;
  main.resize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(&main);
  layout->setContentsMargins(0, 0, 0, 0);
  std::unique_ptr<flash::TFlashPlayerControl> late(new flash::TFlashPlayerControl(&main));
  layout->addWidget(late->Widget());
  late->OnFSCommand = player->OnFSCommand;
  ASSERT_TRUE(WaitFor([&] {
    return PageAnswer(*late, QStringLiteral("typeof window.velmiraPlay")) == QStringLiteral("function");
  }));
  // The page's engine is up: no player of it is still busy with a first movie.
  ASSERT_TRUE(WaitFor([&] {
    return PageAnswer(*late, QStringLiteral("String(document.querySelectorAll('ruffle-player').length)")) ==
           QStringLiteral("1");
  }));
  main.show();
  main.resize(2 * kWidth, 2 * kHeight);
  onCommand = [](flash::TFlashPlayerControl* p, const std::string& c) {
    if (c == "ask") p->SetFlashVars(u"answer=42");
  };
  swfgen::Movie m;
  m.stage(kWidth, kHeight).background(0xFFFFFF);
  m.place(m.shape({{0, 0, kWidth, kHeight, 0x40A020}}), 1);
  m.script().fscommand("ask", "x");
  m.frame()
      .getVariable("answer")
      .pushUndefined()
      .equals2()
      .ifTrue("wait")
      .push("FSCommand:got")
      .getVariable("answer")
      .getURL2(0)
      .stop()
      .label("wait");
  m.frame().gotoFrame(2).play();
  Load(*late, m);
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(events, (std::vector<std::string>{"ask|x", "got|42"}));
  for (const QPoint at : {QPoint(10, 10), QPoint(kWidth, kHeight), QPoint(2 * kWidth - 10, 2 * kHeight - 10)})
    EXPECT_TRUE(WaitForPixel(*late->Widget(), at, 0x40A020)) << at.x() << "," << at.y();
}

} // namespace
