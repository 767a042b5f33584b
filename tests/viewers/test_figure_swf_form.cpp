// The vocabulary window: its mask and shape, dragging, and its movie's
// commands.
#include "FlashWindowsTestUtil.h"

#include "viewers/FigureSwfFrm.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPointer>

namespace {

using namespace viewertest;

// The runs of white pixels, row by row, as (y, first x, last x + 1).
std::vector<std::array<int, 3>> WhiteRuns(const QImage& image) {
  std::vector<std::array<int, 3>> runs;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width();) {
      // Dropping the alpha byte leaves the plain colour, so only exact white counts as part of a
      // run.
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        ++x;
        continue;
      }
      // `end` becomes the first column past the run and the scan resumes there, so each run is
      // reported once and whole. White at columns 1, 2 and 5 of a six-pixel row 0 gives {0, 1, 3}
      // and {0, 5, 6}.
      int end = x;
      while (end < image.width() && (image.pixel(end, y) & 0xFFFFFF) == 0xFFFFFF) ++end;
      runs.push_back({y, x, end});
      x = end;
    }
  }
  return runs;
}

TEST(VocabularyMaskTest, OutlineOfTheWindow) {
  const QImage mask = TFigureSwfForm::VocabularyMask();
  EXPECT_EQ(mask.size(), QSize(800, 563));
  EXPECT_EQ(mask.depth(), 1);
  const auto runs = WhiteRuns(mask);
  // The total covers the rows that the probes below do not look at: an extra white spot inside the
  // window would raise it.
  EXPECT_EQ(runs.size(), 79u);
  // Picks the run of row `y` that touches the left edge (starts at 0) or the right edge (ends at
  // 800). A row without one gives -1 three times, which no real run can hold, so its absence can
  // be checked too.
  const auto find = [&](int y, bool left) {
    for (const auto& r : runs)
      if (r[0] == y && (left ? r[1] == 0 : r[2] == 800)) return r;
    return std::array<int, 3>{-1, -1, -1};
  };
  // White is what gets cut away, so a run from 202 to 800 leaves columns 0 to 201 of the row as
  // the tab.
  EXPECT_EQ(find(0, false)[1], 202);  // the tab ends at 202 in the first row ...
  EXPECT_EQ(find(12, false)[1], 211); // ... and at 211 in the 13th
  EXPECT_EQ(find(13, false)[1], 794); // the right strip: 6 pixels ...
  EXPECT_EQ(find(50, false)[1], 798); // ... down to 2
  EXPECT_EQ(find(51, false)[0], -1);
  // In the last row columns 0 to 14 and 790 to 799 are white. Row 545 has no cut at the left edge
  // yet, so the rounding starts below it.
  EXPECT_EQ(find(562, true)[2], 15);  // rounded bottom corners
  EXPECT_EQ(find(562, false)[1], 790);
  EXPECT_EQ(find(545, true)[0], -1);
}

struct RegionCase {
  const char* name;
  QSize size;
  std::vector<std::pair<QPoint, QRgb>> pixels;  // on a black picture
  QRgb fill;
  // No value means that no region can be made. That differs from an empty region, which is the
  // result when every pixel is cut away.
  std::optional<QRegion> region;
};

class RegionFromMaskTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionFromMaskTest, WhitePixelsAreCutAway) {
  const RegionCase& c = GetParam();
  // A size with a zero side makes a null QImage, on which fill does nothing, so those cases hand
  // over a picture without pixels.
  QImage image(c.size, QImage::Format_RGB32);
  image.fill(c.fill);
  for (const auto& [p, rgb] : c.pixels) image.setPixel(p, rgb);
  const auto region = TFigureSwfForm::CreateRegionFromMask(image);
  // This has to stop the test on a mismatch, because the comparison below reads `c.region`, which
  // is empty in some cases.
  ASSERT_EQ(region.has_value(), c.region.has_value());
  if (region) {
    EXPECT_EQ(*region, *c.region);
  }
}

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// The last argument turns each case's name into the test's suffix, so the names must be unique and
// free of spaces. In the last case four of the twelve pixels are white and eight stay in the
// region.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionFromMaskTest,
    ::testing::Values(
        RegionCase{"NoWidth", QSize(0, 5), {}, kBlack, std::nullopt},
        RegionCase{"NoHeight", QSize(5, 0), {}, kBlack, std::nullopt},
        RegionCase{"AllWhiteIsEmpty", QSize(6, 4), {}, kWhite, QRegion()},
        RegionCase{"NoWhiteIsTheRectangle", QSize(6, 4), {}, kBlack, QRegion(0, 0, 6, 4)},
        RegionCase{"NearlyWhiteStays", QSize(6, 4), {{QPoint(2, 1), qRgb(0xFE, 0xFF, 0xFF)}}, kBlack,
                   QRegion(0, 0, 6, 4)},
        RegionCase{"RunsInARowAndAtItsEnd",
                   QSize(6, 2),
                   {{QPoint(1, 0), kWhite}, {QPoint(2, 0), kWhite}, {QPoint(5, 0), kWhite}, {QPoint(0, 1), kWhite}},
                   kBlack,
                   QRegion(0, 0, 6, 2) - QRegion(1, 0, 2, 1) - QRegion(5, 0, 1, 1) - QRegion(0, 1, 1, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredMaskRegionTest, KeepsTheTab) {
  // Runs the real mask through the real conversion. Row 5 is white from the tab's end onwards, so
  // x = 300 is cut there but kept in row 13, where the white starts only at 794.
  const auto region = TFigureSwfForm::CreateRegionFromMask(TFigureSwfForm::VocabularyMask());
  ASSERT_TRUE(region);
  EXPECT_TRUE(region->contains(QPoint(100, 5)));
  EXPECT_FALSE(region->contains(QPoint(300, 5)));
  EXPECT_TRUE(region->contains(QPoint(300, 13)));
  EXPECT_FALSE(region->contains(QPoint(0, 562)));
  EXPECT_TRUE(region->contains(QPoint(400, 562)));
}

class FigureSwfFormTest : public ViewerTest {
protected:
  FigureSwfFormTest() { owner = std::make_unique<QWidget>(); }
  // The owner goes first, while everything that the base fixture set up still exists.
  ~FigureSwfFormTest() override { owner.reset(); }

  // The caller has to end the window's life: either by deleting the raw pointer, or by closing the
  // window and running the deferred deletes.
  TFigureSwfForm* Make(std::unique_ptr<TMemoryStream> stream, const std::string& userFolder = "8А\\Фамилия Имя") {
    return new TFigureSwfForm(owner.get(), "word3.dfg", DataDir + "data\\vocab\\", "v3", std::move(stream),
                              "Словарь"_cp, text::Utf8ToAnsi(userFolder));
  }
  static void Send(TFigureSwfForm* w, const std::string& command) {
    // Calls the handler directly, without a movie script, so the outcome depends on the command
    // text alone.
    w->FlashFSCommand(w->FlashPlayer, W(command), W("ignored"));
  }
  static void Mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button,
                    Qt::MouseButtons held) {
    // `button` is the one that changed and `held` the ones that are down. A move changes none, so
    // it passes NoButton and `held` tells whether it is a drag.
    QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
  }

  std::unique_ptr<QWidget> owner;
};

TEST_F(FigureSwfFormTest, ShapedBorderlessWindowWithTheMovie) {
  TFigureSwfForm* w = Make(Stream(Movie()));
  EXPECT_EQ(w->MediaId, "v3");
  EXPECT_EQ(w->size(), QSize(800, 563));
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(w->mask().contains(QPoint(100, 5)));
  EXPECT_FALSE(w->mask().contains(QPoint(300, 5)));
  EXPECT_EQ(w->windowTitle().toStdString(), "Словарь");
  EXPECT_EQ(w->FlashPlayer->TotalFrames(), 1);
  EXPECT_FALSE(w->FlashPlayer->Menu());
  // After construction the window no longer holds the stream that was moved into it.
  EXPECT_EQ(w->Stream, nullptr);
  w->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(w->FlashPlayer->Widget()->geometry(), QRect(0, 0, 800, 563));  // the movie fills the window
  delete w;
}

TEST_F(FigureSwfFormTest, WithoutAMovieTheShapedWindowHasAnEmptyPlayer) {
  // Make passes the same caption as before, yet the title stays empty and the player's menu stays
  // on: both are set only together with a movie.
  TFigureSwfForm* w = Make(nullptr);
  EXPECT_EQ(w->size(), QSize(800, 563));
  EXPECT_FALSE(w->mask().contains(QPoint(300, 5)));
  ASSERT_NE(w->FlashPlayer, nullptr);
  EXPECT_EQ(w->FlashPlayer->TotalFrames(), 0);
  EXPECT_TRUE(w->FlashPlayer->Menu());
  EXPECT_TRUE(w->windowTitle().isEmpty());
  delete w;
}

TEST_F(FigureSwfFormTest, DraggedByTheMovieWithTheLeftButton) {
  TFigureSwfForm* w = Make(Stream(Movie()));
  w->move(100, 100);
  w->show();
  QCoreApplication::processEvents();
  QWidget* view = w->FlashPlayer->Widget();
  // The press records the grab point (40, 10). The window then follows the real cursor, not the
  // position in the move event: (500, 300) less (40, 10) gives (460, 290).
  Mouse(view, QEvent::MouseButtonPress, QPoint(40, 10), Qt::LeftButton, Qt::LeftButton);
  QCursor::setPos(500, 300);
  QCoreApplication::processEvents();
  Mouse(view, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::NoButton);  // no button held: stays
  EXPECT_EQ(w->pos(), QPoint(100, 100));
  Mouse(view, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(w->pos(), QPoint(460, 290));
  // The right button over the movie does not start a drag.
  Mouse(view, QEvent::MouseButtonPress, QPoint(7, 7), Qt::RightButton, Qt::RightButton);
  // Had the right press at (7, 7) replaced the grab point, this move would put the window at (493,
  // 293).
  Mouse(view, QEvent::MouseMove, QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(w->pos(), QPoint(460, 290));
  delete w;
}

TEST_F(FigureSwfFormTest, AppExitClosesAfterTheCommand) {
  QPointer<TFigureSwfForm> w = Make(Stream(Movie()));
  w->show();
  // Commands are compared with their case, so this one does nothing.
  Send(w, "APP_EXIT");
  EXPECT_TRUE(w->isVisible());
  Send(w, "app_exit");
  ASSERT_FALSE(w.isNull());  // the handler has returned with the window still there
  EXPECT_FALSE(w->isVisible());
  RunDeferredDeletes();
  EXPECT_TRUE(w.isNull());
}

TEST_F(FigureSwfFormTest, MovieClosesItsWindowFromItsOwnScript) {
  QPointer<TFigureSwfForm> w = Make(Stream(Movie()));
  // The first frame stops, so nothing happens until Play; one Tick then enters the second frame,
  // whose script sends the command. The window closes while its own player is still inside Tick,
  // which is why its deletion has to be deferred.
  swfgen::Movie m;
  m.frame().stop();
  m.frame().fscommand("app_exit", "").stop();
  const auto bytes = m.build();
  w->FlashPlayer->LoadLayerFromStream(0, TMemoryStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  w->show();
  w->FlashPlayer->Play();
  w->FlashPlayer->Tick();
  EXPECT_FALSE(w->isVisible());
  RunDeferredDeletes();
  EXPECT_TRUE(w.isNull());
}

TEST_F(FigureSwfFormTest, PrintAsksTheMovieWhenAPrinterIsThere) {
  TFigureSwfForm* w = Make(Stream(Movie()));
  Send(w, "print");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"warning:" + kNoPrinter});
  EXPECT_EQ(U(w->FlashPlayer->FlashVars()), "");
  boxes().clear();
  // With a printer listed, the window does not print by itself: it sets a variable that tells the
  // movie to do so.
  dialogs.service.printers = {"office"};
  Send(w, "print");
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(U(w->FlashPlayer->FlashVars()), "print_mode=true");
  delete w;
}

TEST_F(FigureSwfFormTest, SavingTheCompanionDocument) {
  TFigureSwfForm* w = Make(Stream(Movie()));
  Send(w, "save_file");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"warning:" + kCopyFailed});

  // The document is looked up beside the movie, under the movie's name with the extension doc:
  // word3.dfg leads to word3.doc.
  Put("data/vocab/word3.doc", "words");
  boxes().clear();
  Send(w, "save_file");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"information:" + kCopied});
  EXPECT_EQ(testing_support::ReadFile(tmp.file("folders/8А/Фамилия Имя/word3.doc")), "words");

  boxes().clear();
  // No path has been set for the dialog, so it counts as cancelled. The single recorded request
  // also shows that save_file asked for no place.
  Send(w, "save_other");  // cancelled
  EXPECT_TRUE(boxes().empty());
  ASSERT_EQ(dialogs.service.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.service.saveRequests[0].defaultExt, "doc");
  dialogs.service.nextSavePath = tmp.ansi() + "copy.doc";
  Send(w, "save_other");
  // A copy to a chosen place succeeds silently, unlike save_file, which reports its success.
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(testing_support::ReadFile(tmp.file("copy.doc")), "words");
  dialogs.service.nextSavePath = tmp.ansi() + "missing\\copy.doc";
  Send(w, "save_other");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"warning:" + kCopyFailed});
  delete w;
}

TEST_F(FigureSwfFormTest, CommandsOfOtherWindowsAndOtherCasesAreIgnored) {
  // With the document in place, a save command accepted by mistake would succeed and show its box,
  // so an empty list of boxes really means that the command was ignored.
  Put("data/vocab/word3.doc", "words");
  TFigureSwfForm* w = Make(Stream(Movie()));
  w->show();
  for (const char* command : {"print_false", "save_personal", "open_file", "Print", "SAVE_FILE", ""}) Send(w, command);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(dialogs.service.saveRequests.empty());
  EXPECT_TRUE(w->isVisible());
  delete w;
}

TEST_F(FigureSwfFormTest, ExternalCallsAreAlwaysAnsweredTrue) {
  TFigureSwfForm* w = Make(Stream(Movie()));
  for (const char* request : {"", "<invoke name=\"f\"/>", "garbage"})
    EXPECT_EQ(U(w->FlashPlayer->CallExternal(W(request))), "<string>true</string>") << request;
  delete w;
}

} // namespace
