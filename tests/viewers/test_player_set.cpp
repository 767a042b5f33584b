// The player set: which window a media object opens in, the file tests
// before it, window reuse, the cascade of new windows and "browse".
#include "FlashWindowsTestUtil.h"

#include "model3d/ThreeDimFrm.h"
#include "platform/ShellOpen.h"
#include "platform/jpeg/Jpeg.h"
#include "viewers/FigureSwfFrm.h"
#include "viewers/JpegFrm.h"
#include "viewers/SwfFrm.h"
#include "JpegFixture.h"
#include "shell/uPlayerSet.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

using namespace viewertest;

// ---- The cascade, on a screen of 1024 by 768 with a work area of 1024 by
// 738 (taskbar below) and windows of 808 by 600 ------------------------------

struct CascadeStep {
  bool noWindowOpen;
  QPoint placed;  // where the new window goes
  QPoint next;    // the cascade position afterwards
};

// The centre comes from the work area, (1024 - 808) / 2 = 108 and (738 - 600) / 2 = 69, but
// overhang is measured against the full screen height of 768. Each window moves the position on by
// 30 both ways. At 228 the right edge would be 1036, past 1024, so the window is centred while the
// position stays and goes on from there.
TEST(CascadeTest, WorkedExample) {
  const QSize screen(1024, 768);
  const QRect work(0, 0, 1024, 738);
  const QSize window(808, 600);
  std::vector<CascadeStep> steps = {
      {true, {108, 69}, {108, 69}},    // the first window is centred
      {false, {138, 99}, {138, 99}},   {false, {168, 129}, {168, 129}},
      {false, {198, 159}, {198, 159}}, // 198 + 808 = 1006 and 159 + 600 = 759 still fit
      {false, {108, 69}, {228, 189}},  // would overhang: centred, position kept
  };
  // Centred while the position walks down the screen, until it reaches 768.
  for (int top = 219; top < 768; top += 30) steps.push_back({false, {108, 69}, {top + 39, top}});
  steps.push_back({false, {108, 69}, {108, 69}});  // top 789 restarts the cascade from the centre
  steps.push_back({false, {138, 99}, {138, 99}});

  TCascade cascade;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Advance has to come first: it moves the position and reports whether the cascade starts
    // over. Place then uses that answer, and on a restart it makes the centre the new position.
    const bool restart = cascade.Advance(steps[i].noWindowOpen, screen);
    EXPECT_EQ(cascade.Place(restart, window, screen, work), steps[i].placed) << "window " << i + 1;
    EXPECT_EQ(QPoint(cascade.NextLeft, cascade.NextTop), steps[i].next) << "window " << i + 1;
  }
}

TEST(CascadeTest, ScreenEdges) {
  const QSize screen(1024, 768);
  const QRect work(0, 0, 1024, 738);
  // The members are the left and top of the last position, so Advance turns 94, 40 into 124, 70
  // before anything is placed.
  TCascade c{94, 40};
  EXPECT_FALSE(c.Advance(false, screen));
  EXPECT_EQ(c.Place(false, QSize(900, 300), screen, work), QPoint(124, 70));  // 124 + 900 = 1024 fits exactly
  c = {994, 10};
  // 994 + 30 reaches the screen width. Touching the edge is enough for a restart, whereas a
  // window's right edge may lie exactly on it.
  EXPECT_TRUE(c.Advance(false, screen));  // 1024 restarts
  c = {10, 738};
  EXPECT_TRUE(c.Advance(false, screen));  // 768 restarts
  c = {10, 737};
  // 737 + 30 = 767 is one pixel short of the screen height, so the position is kept.
  EXPECT_FALSE(c.Advance(false, screen));
  EXPECT_EQ(QPoint(c.NextLeft, c.NextTop), QPoint(40, 767));
}

// ---- Real windows ------------------------------------------------------------

enum class Content { Movie, EncipheredMovie, Picture, Model, Garbage };
// None covers both a refused opening and a window of a class KindOf does not know.
enum class Kind { None, Flash, Vocabulary, Picture, Model };

// Gives the file contents for a case. Garbage leaves the switch and gets the plain text at the
// end, which is none of the media formats.
swfgen::Bytes Bytes(Content c) {
  switch (c) {
    case Content::Movie: return Movie();
    case Content::EncipheredMovie: return Enciphered(Movie());
    case Content::Picture: return testing_support::SolidJpeg(16, 8, qRgb(10, 200, 30));
    case Content::Model: {
      // A single triangle: the counts line announces 3 vertices and 1 face, and the lists below
      // must agree with it.
      const std::string text =
          "New object\nnumverts numfaces\n3 1\nVertices:\n0 0 0\n1 0 0\n0 1 0\n\nFaces:\n1 2 3\n\nFace normals:\n"
          "0 0 1\n\nVertex normals:\n0 0 1\n0 0 1\n0 0 1\n";
      return swfgen::Bytes(text.begin(), text.end());
    }
    case Content::Garbage: break;
  }
  const std::string text = "not a media file";
  return swfgen::Bytes(text.begin(), text.end());
}

// Tells the windows apart by their class at run time. A null pointer fails each cast and comes out
// as None.
Kind KindOf(TPlayerForm* w) {
  if (dynamic_cast<TSwfForm*>(w)) return Kind::Flash;
  if (dynamic_cast<TFigureSwfForm*>(w)) return Kind::Vocabulary;
  if (dynamic_cast<TJpegForm*>(w)) return Kind::Picture;
  if (dynamic_cast<TThreeDimForm*>(w)) return Kind::Model;
  return Kind::None;
}

class PlayerSetTest : public ViewerTest {
protected:
  PlayerSetTest() {
    // The same folder that Content writes to, so files put there are found by the set.
    DataDir = AppDir + "content\\";
    owner = std::make_unique<QWidget>();
    set = std::make_unique<TPlayerSet>(owner.get());
    // The hook takes the place of the desktop: browse requests are recorded in opened and nothing
    // is really started.
    shellopen::SetOpenHook([this](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
  }
  ~PlayerSetTest() override {
    // The hook holds this fixture's address and is not tied to its lifetime, so it has to be
    // removed before the members go.
    shellopen::SetOpenHook({});
    // The set goes before the owner. The windows are children of the owner and outlive the set
    // until the owner is destroyed.
    set.reset();
    owner.reset();
  }

  // A file below the content root.
  void Content(const std::string& rel, ::Content c) { Put("content/" + rel, Bytes(c)); }
  // Sources are in UTF-8 while the set takes ANSI text, so the file name and the user folder are
  // converted here. The default id means that two calls without an id ask for the same window.
  int Open(const std::string& file, const std::string& type, const std::string& id = "1",
           const std::string& userFolder = "8А\\Фамилия Имя") {
    return set->OpenMedia(text::Utf8ToAnsi(file), type, id, text::Utf8ToAnsi(userFolder));
  }
  QPoint Next() const { return {set->Cascade().NextLeft, set->Cascade().NextTop}; }
  // The window's frame as the window manager has drawn it, once shown.
  static QRect Frame(QWidget* w) {
    // Positions are only reliable once the window is on screen, hence the wait of up to 30
    // seconds.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    if (!w->windowFlags().testFlag(Qt::FramelessWindowHint)) {
      // The frame can arrive later than the window itself. Until it does, the margins are null and
      // frameGeometry would leave out the caption. The deadline ends the wait where no frame is
      // drawn.
      QDeadlineTimer deadline(30000);
      while (w->windowHandle()->frameMargins().isNull() && !deadline.hasExpired()) QTest::qWait(10);
    }
    return w->frameGeometry();
  }
  static QPoint FramePos(QWidget* w) { return Frame(w).topLeft(); }
  // Uses the frame's size and the screen's available area, the same basis as the work area in the
  // cascade tests, so the expected value follows whatever screen the tests run on.
  static QPoint Centred(QWidget* w) {
    return CenteredPosition(QGuiApplication::primaryScreen()->availableGeometry(), Frame(w).size());
  }

  std::unique_ptr<QWidget> owner;
  std::unique_ptr<TPlayerSet> set;
  std::vector<QUrl> opened;
};

struct KindCase {
  const char* name;
  const char* type;
  const char* path;  // below the content root; null: no file
  const char* fileName;
  ::Content content;
  int result;
  Kind kind;
};

class PlayerSetKindTest : public PlayerSetTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PlayerSetKindTest, FileAndTypeChooseTheWindow) {
  const KindCase& c = GetParam();
  // A null path writes nothing, which makes the file absent while the name is still asked for.
  if (c.path) Content(c.path, c.content);
  EXPECT_EQ(Open(c.fileName, c.type), c.result);
  const auto players = set->Players();
  if (c.kind == Kind::None) {
    // A refused opening must not leave a half-made window behind in the set.
    EXPECT_TRUE(players.empty());
    return;
  }
  ASSERT_EQ(players.size(), 1u);
  TPlayerForm* w = players[0];
  EXPECT_EQ(KindOf(w), c.kind);
  EXPECT_EQ(w->MediaId, "1");
  EXPECT_EQ(w->parentWidget(), owner.get());
  EXPECT_TRUE(w->isWindow());
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  // A model window is not required to be visible at once; the position check below still waits
  // until it is on screen.
  if (c.kind != Kind::Model) {
    EXPECT_TRUE(w->isVisible());
  }
  EXPECT_EQ(FramePos(w), Centred(w));
}

// The kind comes from the extension, in exact case and with a single dot in the name. Vocabulary
// entries differ: a.DFG opens there, and only a picture leads to another window. The file is
// tested before the kind, so an absent a.xyz gives omCannotPlay and not omUnknownType. A type the
// catalogue lacks has no folder, and its file lies directly in the content root. FolderIsNoFile
// writes a file below d.dfg, which makes d.dfg a folder. The climbing name leads from
// content/data/table up to a file that does exist, and it is refused all the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerSetKindTest,
    ::testing::Values(
        KindCase{"Movie", "table", "data/table/a.dfg", "a.dfg", Content::Movie, omOk, Kind::Flash},
        KindCase{"EncipheredMovie", "animation", "data/animation/a.dfg", "a.dfg", Content::EncipheredMovie, omOk,
                 Kind::Flash},
        KindCase{"VocabMovie", "vocab", "data/vocab/a.dfg", "a.dfg", Content::EncipheredMovie, omOk,
                 Kind::Vocabulary},
        KindCase{"VocabPicture", "vocab", "data/vocab/a.vcx", "a.vcx", Content::Picture, omOk, Kind::Picture},
        KindCase{"Picture", "photo", "data/photo/a.vcx", "a.vcx", Content::Picture, omOk, Kind::Picture},
        KindCase{"Model", "graphics_3D", "data/graphics_3D/m.gms", "m.gms", Content::Model, omOk, Kind::Model},
        KindCase{"CapitalExtensionIsNoKind", "table", "data/table/a.DFG", "a.DFG", Content::Movie, omUnknownType,
                 Kind::None},
        KindCase{"CapitalExtensionVocab", "vocab", "data/vocab/a.DFG", "a.DFG", Content::Movie, omOk,
                 Kind::Vocabulary},
        KindCase{"TwoDots", "table", "data/table/a.b.dfg", "a.b.dfg", Content::Movie, omUnknownType, Kind::None},
        KindCase{"NoDot", "table", "data/table/adfg", "adfg", Content::Movie, omUnknownType, Kind::None},
        KindCase{"Document", "table", "data/table/a.uyt", "a.uyt", Content::Garbage, omUnknownType, Kind::None},
        KindCase{"TypeNotInTheCatalogue", "nosuch", "a.dfg", "a.dfg", Content::Movie, omOk, Kind::Flash},
        KindCase{"MissingFile", "table", nullptr, "a.dfg", Content::Movie, omCannotPlay, Kind::None},
        KindCase{"MissingFileOfNoKind", "table", nullptr, "a.xyz", Content::Movie, omCannotPlay, Kind::None},
        KindCase{"NotAMovie", "table", "data/table/a.dfg", "a.dfg", Content::Garbage, omCannotPlay, Kind::None},
        KindCase{"NotAPicture", "photo", "data/photo/a.vcx", "a.vcx", Content::Garbage, omCannotPlay, Kind::None},
        KindCase{"UnplayableVideo", "video", "data/video/a.rte", "a.rte", Content::Garbage, omCannotPlay,
                 Kind::None},
        KindCase{"FolderIsNoFile", "table", "data/table/d.dfg/x", "d.dfg", Content::Movie, omCannotPlay, Kind::None},
        KindCase{"NameClimbingOutOfTheContent", "table", "../outside.dfg", "..\\..\\..\\outside.dfg",
                 Content::Movie, omCannotPlay, Kind::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerSetTest, FlashWindowGetsTheTypeData) {
  Content("data/table/a.dfg", Content::Movie);
  Content("data/video/v.dfg", Content::Movie);
  Content("x.dfg", Content::Movie);
  ASSERT_EQ(Open("a.dfg", "table", "1"), omOk);
  ASSERT_EQ(Open("v.dfg", "video", "2"), omOk);
  // Neither the type nor a user folder is known here, which shows what a window gets when there is
  // nothing to look up.
  ASSERT_EQ(Open("x.dfg", "nosuch", "3", ""), omOk);
  const auto players = set->Players();
  ASSERT_EQ(players.size(), 3u);
  auto* table = dynamic_cast<TSwfForm*>(players[0]);
  auto* video = dynamic_cast<TSwfForm*>(players[1]);
  auto* other = dynamic_cast<TSwfForm*>(players[2]);
  ASSERT_TRUE(table && video && other);
  EXPECT_EQ(table->MediaDir, DataDir + "data\\table\\");
  EXPECT_EQ(U(table->MediaCaption), "Таблица");
  EXPECT_EQ(U(table->UserFolder), "8А\\Фамилия Имя");
  EXPECT_EQ(table->SaveExt, "doc");
  EXPECT_TRUE(table->PrintAllowed && table->SaveAllowed && table->FixedSize);
  // The table window has a fixed size of 800 x 563, independent of the size stored in the movie.
  EXPECT_EQ(table->ClientWidth(), 800);
  EXPECT_EQ(table->ClientHeight(), 563);
  EXPECT_FALSE(video->FixedSize);  // a movie of the type "video" takes its own size
  EXPECT_FALSE(video->PrintAllowed);
  EXPECT_EQ(other->MediaDir, DataDir);  // a type the catalogue does not hold: no folder, nothing allowed
  EXPECT_EQ(other->MediaCaption, "");
  EXPECT_FALSE(other->PrintAllowed || other->SaveAllowed);
}

TEST_F(PlayerSetTest, VocabularyWindowGetsItsMovie) {
  Content("data/vocab/a.dfg", Content::EncipheredMovie);
  Content("data/vocab/b.DFG", Content::Movie);
  ASSERT_EQ(Open("a.dfg", "vocab", "1"), omOk);
  ASSERT_EQ(Open("b.DFG", "vocab", "2"), omOk);
  const auto players = set->Players();
  auto* movie = dynamic_cast<TFigureSwfForm*>(players.at(0));
  auto* none = dynamic_cast<TFigureSwfForm*>(players.at(1));
  ASSERT_TRUE(movie && none);
  EXPECT_EQ(movie->FlashPlayer->TotalFrames(), 1);  // deciphered
  // The capital extension is enough to choose the vocabulary window but not to load the movie, so
  // the window opens with no frames.
  EXPECT_EQ(none->FlashPlayer->TotalFrames(), 0);   // not deciphered, no stream
  EXPECT_EQ(U(movie->UserFolder), "8А\\Фамилия Имя");
}

// The third window sits 90 pixels from the centre on both axes. With a work area as large as the
// screen, the screen must exceed the window by at least 180 each way, or the window would be
// centred instead.
TEST_F(PlayerSetTest, NewWindowsCascade) {
  for (const char* name : {"a.dfg", "b.dfg", "c.dfg"}) Content(std::string("data/table/") + name, Content::Movie);
  ASSERT_EQ(Open("a.dfg", "table", "1"), omOk);
  TPlayerForm* first = set->Players().at(0);
  const QPoint start = Centred(first);
  EXPECT_EQ(FramePos(first), start);
  EXPECT_EQ(Next(), start);
  ASSERT_EQ(Open("b.dfg", "table", "2"), omOk);
  EXPECT_EQ(FramePos(set->Players().at(1)), start + QPoint(30, 30));
  // An opening that finds no window kind still moves the cascade on.
  Content("data/table/n.uyt", Content::Garbage);
  // The position advances before the kind is known, so this refusal uses up the step to 60 and the
  // next window lands at 90.
  EXPECT_EQ(Open("n.uyt", "table", "9"), omUnknownType);
  EXPECT_EQ(Next(), start + QPoint(60, 60));
  ASSERT_EQ(Open("c.dfg", "table", "3"), omOk);
  EXPECT_EQ(FramePos(set->Players().at(2)), start + QPoint(90, 90));
}

TEST_F(PlayerSetTest, ClosedWindowsLeaveTheSetAndTheCascadeRestarts) {
  Content("data/table/a.dfg", Content::Movie);
  Content("data/table/b.dfg", Content::Movie);
  ASSERT_EQ(Open("a.dfg", "table", "1"), omOk);
  ASSERT_EQ(Open("b.dfg", "table", "2"), omOk);
  for (TPlayerForm* w : set->Players()) w->close();
  // Closing only schedules the deletion, so the pending deletes have to run before the set is
  // looked at.
  RunDeferredDeletes();
  EXPECT_TRUE(set->Players().empty());
  // With no window open the cascade begins again at the centre, although the last position was one
  // step further on.
  ASSERT_EQ(Open("b.dfg", "table", "2"), omOk);
  TPlayerForm* w = set->Players().at(0);
  EXPECT_EQ(FramePos(w), Centred(w));
  EXPECT_EQ(Next(), Centred(w));
}

TEST_F(PlayerSetTest, SameMediaIdBringsBackItsWindow) {
  Content("data/table/a.dfg", Content::Movie);
  Content("data/table/b.dfg", Content::Movie);
  ASSERT_EQ(Open("a.dfg", "table", "7"), omOk);
  // A QPointer turns null when its window is deleted, so the later comparison cannot be met by a
  // new window at the old address.
  QPointer<TPlayerForm> w = set->Players().at(0);
  w->showMinimized();
  const QPoint next = Next();
  // Another file under the same id and kind: the window keeps its object.
  EXPECT_EQ(Open("b.dfg", "table", "7"), omOk);
  ASSERT_EQ(set->Players().size(), 1u);
  EXPECT_EQ(set->Players()[0], w.data());
  EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(U(dynamic_cast<TSwfForm*>(w.data())->FileName), "a.dfg");
  // Bringing back a window places nothing, yet it moves the cascade on by one step like any other
  // opening of a media file.
  EXPECT_EQ(Next(), next + QPoint(30, 30));
}

// The id alone finds the window and the kind is compared afterwards. On a mismatch no second
// window is made, and the one found stays minimized.
TEST_F(PlayerSetTest, SameMediaIdInAnotherKindOfWindowIsAnError) {
  Content("data/table/a.dfg", Content::Movie);
  Content("data/photo/p.vcx", Content::Picture);
  ASSERT_EQ(Open("a.dfg", "table", "7"), omOk);
  TPlayerForm* w = set->Players().at(0);
  w->showMinimized();
  EXPECT_EQ(Open("p.vcx", "photo", "7"), omFormError);
  EXPECT_EQ(set->Players().size(), 1u);
  EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);  // untouched
}

// The window for id 7 is still open, but with its file gone the request fails before the set looks
// for it. The window itself remains.
TEST_F(PlayerSetTest, FileTestsComeBeforeTheSearch) {
  Content("data/table/a.dfg", Content::Movie);
  ASSERT_EQ(Open("a.dfg", "table", "7"), omOk);
  std::filesystem::remove(tmp.file("content/data/table/a.dfg"));
  EXPECT_EQ(Open("a.dfg", "table", "7"), omCannotPlay);
  EXPECT_EQ(set->Players().size(), 1u);
}

// An empty id is compared like any other: it finds the window opened with an empty id, and does
// not match "1".
TEST_F(PlayerSetTest, EmptyMediaIdMatchesAnEmptyOne) {
  Content("data/table/a.dfg", Content::Movie);
  ASSERT_EQ(Open("a.dfg", "table", ""), omOk);
  ASSERT_EQ(Open("a.dfg", "table", ""), omOk);
  EXPECT_EQ(set->Players().size(), 1u);
  ASSERT_EQ(Open("a.dfg", "table", "1"), omOk);
  EXPECT_EQ(set->Players().size(), 2u);
}

// Unlike the Flash windows, a closed model window is kept. The pending deletes are run to prove
// that none was scheduled, and the next opening shows the same object again.
TEST_F(PlayerSetTest, ModelWindowIsHiddenAndShownAgain) {
  Content("data/graphics_3D/m.gms", Content::Model);
  ASSERT_EQ(Open("m.gms", "graphics_3D", "3d"), omOk);
  QPointer<TPlayerForm> w = set->Players().at(0);
  ASSERT_TRUE(w->isVisible());
  w->close();
  RunDeferredDeletes();
  ASSERT_FALSE(w.isNull());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Open("m.gms", "graphics_3D", "3d"), omOk);
  EXPECT_EQ(set->Players().size(), 1u);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(PlayerSetTest, FlashWindowOpensThroughTheSameSet) {
  Content("data/table/a.dfg", Content::Movie);
  Content("data/table/b.dfg", Content::Movie);
  ASSERT_EQ(Open("a.dfg", "table", "1"), omOk);
  auto* w = dynamic_cast<TSwfForm*>(set->Players().at(0));
  ASSERT_NE(w, nullptr);
  // The command's argument is file name, type and media id, separated by spaces. The user folder
  // is not part of it; the new window takes it over from the window that asks.
  w->ShPlayerFSCommand(w->ShPlayer, u"open_file", u"b.dfg table 2");
  ASSERT_EQ(set->Players().size(), 2u);
  EXPECT_EQ(set->Players()[1]->MediaId, "2");
  EXPECT_EQ(U(dynamic_cast<TSwfForm*>(set->Players()[1])->UserFolder), "8А\\Фамилия Имя");
  // c.dfg was not written, so the request ends in a message box from the window and no player is
  // added.
  w->ShPlayerFSCommand(w->ShPlayer, u"open_file", u"c.dfg table 3");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"warning:Невозможно проиграть файл."});

  // Once the set is gone, a window's request opens nothing.
  boxes().clear();
  set.reset();
  // The window belongs to the owner and is still alive. b.dfg exists and id 4 is new, so the error
  // can only come from the set being gone.
  w->ShPlayerFSCommand(w->ShPlayer, u"open_file", u"b.dfg table 4");
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "error:Ошибка при создании формы плеера. Переустановка приложения может решить данную "
                         "проблему."});
}

TEST_F(PlayerSetTest, BrowseHandsTheTextToTheDesktop) {
  Content("data/table/a.dfg", Content::Movie);
  ASSERT_EQ(Open("a.dfg", "table", "1"), omOk);
  const QPoint next = Next();
  EXPECT_EQ(Open("http://example.org/page?a=1", "browse", "b"), omOk);
  // The file does not exist, and the request still succeeds: browse skips the file tests that
  // other types go through.
  EXPECT_EQ(Open("missing\\notes.doc", "browse", "c"), omOk);
  shellopen::SetOpenHook([this](const QUrl& url) {
    opened.push_back(url);
    return false;  // the desktop refused: nothing is said
  });
  // The hook's refusal does not reach the caller. The result is still omOk, and no box appears.
  EXPECT_EQ(Open("mailto:teacher@example.org", "browse", "d"), omOk);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].toString().toStdString(), "http://example.org/page?a=1");
  // A name without a scheme becomes a local file: the backslash turns into a slash and the path is
  // taken from the current directory.
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(QDir::current().absoluteFilePath("missing/notes.doc")));
  EXPECT_EQ(opened[2].scheme().toStdString(), "mailto");
  EXPECT_EQ(set->Players().size(), 1u);
  // Browse leaves before the cascade advances, unlike an opening refused for its unknown kind,
  // which uses up a step.
  EXPECT_EQ(Next(), next);
  EXPECT_TRUE(boxes().empty());
}

TEST(ShellOpenTest, TargetsBecomeAddresses) {
  EXPECT_TRUE(shellopen::TargetUrl("").isEmpty());
  EXPECT_EQ(shellopen::TargetUrl("https://example.org/a b").scheme().toStdString(), "https");
  EXPECT_EQ(shellopen::TargetUrl("/tmp/x.doc"), QUrl::fromLocalFile("/tmp/x.doc"));
  // A drive letter is a path, not a scheme.
  EXPECT_TRUE(shellopen::TargetUrl("C:\\x.doc").isLocalFile());
  // The text arrives in ANSI and must be decoded on the way, or the Cyrillic names would not match
  // the files on disk.
  EXPECT_EQ(shellopen::TargetUrl(text::Utf8ToAnsi("Мои\\файл.doc")),
            QUrl::fromLocalFile(QDir::current().absoluteFilePath(QString::fromUtf8("Мои/файл.doc"))));
  bool called = false;
  shellopen::SetOpenHook([&](const QUrl&) { return called = true; });
  // Empty text is refused before the hook is asked, which is why called is still false afterwards.
  EXPECT_FALSE(shellopen::OpenDocument(""));
  EXPECT_FALSE(called);
  EXPECT_TRUE(shellopen::OpenDocument("a.doc"));
  EXPECT_TRUE(called);
  // The hook refers to a local variable of this test, so it has to be cleared before the variable
  // goes out of scope.
  shellopen::SetOpenHook({});
}

} // namespace
