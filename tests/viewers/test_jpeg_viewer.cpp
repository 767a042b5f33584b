// The picture view engine: its arithmetic against tables of worked cases,
// and the engine itself on a window stand-in whose screen the tests choose.
#include "JpegFixture.h"
#include "platform/Errors.h"
#include "platform/jpeg/Jpeg.h"
#include "viewers/uJpegViewer.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace jpegview;

namespace {

// Blue is 160 here, so the later check for a blue value above 120 leaves room for what JPEG
// compression does to a flat colour.
std::vector<std::uint8_t> Picture(int w, int h) { return testing_support::SolidJpeg(w, h, qRgb(30, 90, 160)); }

// ---- arithmetic ----------------------------------------------------------------

struct FitCase {
  const char* name;
  int w, h;
  // Level 4 is full size and each step down halves the scale: 3 is a half, 2 a quarter, 1 an
  // eighth. Level 0 means that even an eighth does not fit.
  std::uint8_t level;
};
class FindFitLevelTest : public ::testing::TestWithParam<FitCase> {};
TEST_P(FindFitLevelTest, OnAScreenOf1024x738WithNonClient50) {
  // The screen size is the work area after a 30 pixel taskbar, and 50 is the height of the
  // window's own frame and caption, which only the vertical limit has to give up.
  EXPECT_EQ(FindFitLevel(GetParam().w, GetParam().h, 1024, 738, 50), GetParam().level);
}
// A picture fits when it is strictly narrower than 1024 - 2 = 1022 and strictly lower than 738 -
// 50 - 2 = 686, so 1022 and 686 themselves drop a level. For 2000 x 1500 the half size 1000 x 750
// is too high and the quarter 500 x 375 fits, which gives level 2. At one eighth 20000 is still
// 2500 wide, hence 0.
INSTANTIATE_TEST_SUITE_P(Worked, FindFitLevelTest,
                         ::testing::Values(FitCase{"FitsAtFullSize", 800, 600, 4}, FitCase{"Quarter", 2000, 1500, 2},
                                           FitCase{"HeightOnTheMargin", 100, 686, 3},
                                           FitCase{"HeightJustInside", 100, 685, 4},
                                           FitCase{"WidthOnTheMargin", 1022, 100, 3},
                                           FitCase{"WidthJustInside", 1021, 100, 4},
                                           FitCase{"TooLargeEvenAtOneEighth", 20000, 2000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AreaCase {
  const char* name;
  // QRect takes a position and a size, so QRect(0, 30, 1024, 738) starts below a 30 pixel bar and
  // ends at 768.
  QRect work;
  TMaxArea area;
};
class MaxClientAreaTest : public ::testing::TestWithParam<AreaCase> {};
TEST_P(MaxClientAreaTest, FromTheScreenAndItsWorkArea) {
  EXPECT_EQ(MaxClientAreaOf(QRect(0, 0, 1024, 768), GetParam().work), GetParam().area);
}
// The area is the screen less the strip the work area leaves out, whichever edge it lies on.
// TwoEdges loses 60 in width and 30 in height at once, which a single taskbar rectangle could not
// express.
INSTANTIATE_TEST_SUITE_P(
    Taskbars, MaxClientAreaTest,
    ::testing::Values(AreaCase{"Bottom", QRect(0, 0, 1024, 738), {1024, 738}},
                      AreaCase{"Top", QRect(0, 30, 1024, 738), {1024, 738}},
                      AreaCase{"Left", QRect(60, 0, 964, 768), {964, 768}},
                      AreaCase{"Right", QRect(0, 0, 964, 768), {964, 768}},
                      AreaCase{"None", QRect(0, 0, 1024, 768), {1024, 768}},
                      AreaCase{"TwoEdges", QRect(60, 0, 964, 738), {964, 738}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaxClientArea, TaskbarRectangles) {
  // TRect holds edges and not a size: the strip runs from y = 738 to y = 768 over the full width.
  EXPECT_EQ(TaskbarFromWorkArea(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 738)), (TRect{0, 738, 1024, 768}));
  EXPECT_EQ(TaskbarFromWorkArea(QRect(0, 0, 1024, 768), QRect(0, 30, 1024, 738)), (TRect{0, 0, 1024, 30}));
  EXPECT_EQ(TaskbarFromWorkArea(QRect(0, 0, 1024, 768), QRect(60, 0, 964, 768)), (TRect{0, 0, 60, 768}));
  // With the work area equal to the screen there is no strip, and the result is empty. That is the
  // case MaxClientArea gets as std::nullopt below.
  EXPECT_FALSE(TaskbarFromWorkArea(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)));
  // A square taskbar counts as upright.
  EXPECT_EQ(MaxClientArea(1024, 768, TRect{0, 0, 100, 100}), (TMaxArea{924, 768}));
  EXPECT_EQ(MaxClientArea(1024, 768, std::nullopt), (TMaxArea{1024, 768}));
}

struct FitAreaCase {
  const char* name;
  // The size to shrink, which in the engine is the picture at one eighth. FitToArea scales it down
  // further so that it fits the screen in one piece.
  int w8, h8;
  QSize client;
};
class FitToAreaTest : public ::testing::TestWithParam<FitAreaCase> {};
TEST_P(FitToAreaTest, OnAScreenOf1024x738WithNonClient50) {
  EXPECT_EQ(FitToArea(GetParam().w8, GetParam().h8, 1024, 738, 50), GetParam().client);
}
// The limits are 1024 - 2 = 1022 wide and 738 - 50 = 688 high; the side that overshoots more sets
// the factor and the other follows, rounded. 2500 x 250 becomes 1022 wide and 250 * 1022 / 2500 =
// 102.2, so 102 high. For 2048 x 1476, with the same proportions as the area, the height decides:
// 2048 * 688 / 1476 = 954.6 gives 955.
INSTANTIATE_TEST_SUITE_P(
    Rules, FitToAreaTest,
    ::testing::Values(FitAreaCase{"OnlyTooWide", 2500, 250, {1022, 102}},
                      FitAreaCase{"OnlyTooTall", 100, 2000, {34, 688}},
                      FitAreaCase{"BothRelativelyTaller", 2000, 4000, {344, 688}},
                      FitAreaCase{"BothRelativelyWider", 4000, 2000, {1022, 511}},
                      FitAreaCase{"InsideButOnTheMargins", 1023, 100, {1022, 100}},
                      FitAreaCase{"TheAreasOwnProportions", 2048, 1476, {955, 688}}),
    [](const auto& info) { return std::string(info.param.name); });

// Centring relies on this rounding: a 750 high picture in a 375 high view starts at -187.5, which
// becomes -188. Values beyond the range of a 32-bit int raise instead of wrapping, and so does
// infinity.
TEST(Rounding, HalvesGoToTheEvenNeighbourAndOverflowRaises) {
  EXPECT_EQ(Round(250.5), 250);
  EXPECT_EQ(Round(-187.5), -188);
  EXPECT_EQ(Round(3.5), 4);
  EXPECT_EQ(Round(-0.25), 0);
  EXPECT_THROW(Round(3e9), EIntOverflow);
  EXPECT_THROW(Round(1.0 / 0.0), EIntOverflow);
}

// The scale is the divisor for decoding, 2 to the power of (4 - level). Level 0 raises although it
// is a valid view level, so its scale has to be chosen without this function.
TEST(ZoomScales, LevelsOneToFourOnly) {
  EXPECT_EQ(ZoomScale(1), 8);
  EXPECT_EQ(ZoomScale(2), 4);
  EXPECT_EQ(ZoomScale(3), 2);
  EXPECT_EQ(ZoomScale(4), 1);
  EXPECT_THROW(ZoomScale(0), ERangeError);
  EXPECT_THROW(ZoomScale(5), ERangeError);
  // 1001 / 8 is 125.125 and becomes 126. A size computed by plain integer division would be one
  // pixel short of the decoded bitmap.
  EXPECT_EQ(ScaledExtent(1001, 8), 126);  // libjpeg rounds the output size up
  EXPECT_EQ(ScaledExtent(1000, 8), 125);
}

struct ViewCase {
  const char* name;
  TRect current;
  // '+' and '-' stand for zooming in and out, '0' for placing the picture without a zoom.
  char mode;
  int cw, ch, w, h;
  // When set, the result is the whole client area, whatever the current rectangle and the picture
  // size are.
  bool startView;
  TRect result;
  bool placeholder;
};
class UpdateViewRectTest : public ::testing::TestWithParam<ViewCase> {};
TEST_P(UpdateViewRectTest, Places) {
  const auto& c = GetParam();
  // The flag starts as the opposite of the expected value, so a call that fails to write it is
  // caught.
  bool placeholder = !c.placeholder;
  EXPECT_EQ(UpdateViewRect(c.current, c.mode, c.cw, c.ch, c.w, c.h, c.startView, &placeholder), c.result);
  EXPECT_EQ(placeholder, c.placeholder);
}
// Zooming keeps the centre: 250 - 1000 / 2 = -250 and 187.5 - 375 = -187.5, rounded to -188. The
// narrower picture gets (500 - 250) / 2 = 125 and (375 - 400) / 2 = -12.5, rounded to the even
// -12. One that is wider but lower sits on the bottom edge, 375 - 300 = 75. A picture at least as
// large as the view may leave no gap: a left edge at 30 goes back to 0, and a right edge at 400
// moves to 500, which puts the left at -100.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateViewRectTest,
    ::testing::Values(
        ViewCase{"ZoomInAboutTheCentre", {0, 0, 500, 375}, '+', 500, 375, 1000, 750, false, {-250, -188, 750, 562}, false},
        ViewCase{"ZoomOutBack", {-250, -188, 750, 562}, '-', 500, 375, 500, 375, false, {0, 0, 500, 375}, false},
        ViewCase{"StartViewIsTheWholeClient", {-5, -5, 100, 100}, '0', 500, 375, 250, 180, true, {0, 0, 500, 375}, false},
        ViewCase{"NarrowerIsCentred", {0, 0, 250, 400}, '0', 500, 375, 250, 400, false, {125, -12, 375, 388}, true},
        ViewCase{"WiderButLowerGoesToTheBottom", {0, 0, 600, 300}, '0', 500, 375, 600, 300, false, {0, 75, 600, 375}, false},
        ViewCase{"GapAtTheLeftClosed", {30, -10, 630, 390}, '0', 500, 375, 600, 400, false, {0, -10, 600, 390}, false},
        ViewCase{"GapAtTheRightClosed", {-200, 0, 400, 400}, '0', 500, 375, 600, 400, false, {-100, 0, 500, 400}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
  const char* name;
  // In order: the mouse position, the picture's extent, the view's extent, the mouse position at
  // the anchor and the picture's offset at the anchor.
  int pos, size, view, down, off;
  int lo, hi, newDown, newOff;
};
class DragAxisTest : public ::testing::TestWithParam<DragCase> {};
TEST_P(DragAxisTest, Moves) {
  const auto& c = GetParam();
  // The -7 in lo and hi is a marker: a picture exactly as wide as the view must leave both
  // untouched, and the AsWideAsTheViewStays case looks for it.
  int down = c.down, off = c.off, lo = -7, hi = -7;
  DragAxis(c.pos, c.size, c.view, down, off, lo, hi);
  EXPECT_EQ(lo, c.lo);
  EXPECT_EQ(hi, c.hi);
  EXPECT_EQ(down, c.newDown);
  EXPECT_EQ(off, c.newOff);
}
// The new edge is off + pos - down, so 50 + 80 - 100 = 30. A smaller picture is held between 0 and
// view - size, a larger one between view - size and 0: -250 - 200 - 100 = -550 stops at 500 - 1000
// = -500. When a limit stops the move, down and off are set to the current position, so that
// turning back moves the picture at once; otherwise both keep their values.
INSTANTIATE_TEST_SUITE_P(
    Limits, DragAxisTest,
    ::testing::Values(DragCase{"SmallerMovesInside", 80, 200, 500, 100, 50, 30, 230, 100, 50},
                      DragCase{"SmallerStopsAtTheLeft", 10, 200, 500, 100, 50, 0, 200, 10, 0},
                      DragCase{"SmallerStopsAtTheRight", 450, 200, 500, 100, 50, 300, 500, 450, 300},
                      DragCase{"LargerStopsWithLeftZero", 400, 1000, 500, 100, -250, 0, 1000, 400, 0},
                      DragCase{"LargerStopsCoveringTheRight", -200, 1000, 500, 100, -250, -500, 500, -200, -500},
                      DragCase{"LargerMoves", 150, 1000, 500, 100, -250, -200, 800, 100, -250},
                      DragCase{"AsWideAsTheViewStays", 300, 500, 500, 100, 0, -7, -7, 100, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PrintCase {
  const char* name;
  int picW, picH, pageW, pageH;
  TRect target;
};
class PrintTargetTest : public ::testing::TestWithParam<PrintCase> {};
TEST_P(PrintTargetTest, Scales) {
  const auto& c = GetParam();
  EXPECT_EQ(PrintTarget(c.picW, c.picH, c.pageW, c.pageH), c.target);
}
// The target starts at 10, 10, and its right and bottom edges are the scaled size less 20. For
// 1600 x 1200 on a page 4800 wide the scaled size is 4800 x 3600, giving 4780 and 3580.
INSTANTIATE_TEST_SUITE_P(
    Pages, PrintTargetTest,
    ::testing::Values(PrintCase{"LandscapeOnPortrait", 1600, 1200, 4800, 6600, {10, 10, 4780, 3580}},
                      PrintCase{"PortraitOnPortrait", 600, 800, 4800, 6600, {10, 10, 4930, 6580}},
                      PrintCase{"SquarePictureOnPortrait", 1000, 1000, 4800, 6600, {10, 10, 4780, 4780}},
                      PrintCase{"PortraitOnSquarePage", 500, 1000, 5000, 5000, {10, 10, 4980, 9980}},
                      PrintCase{"LandscapeOnLandscape", 2000, 1000, 6600, 4800, {10, 10, 9580, 4780}}),
    [](const auto& info) { return std::string(info.param.name); });

// Half the view is rounded to the even neighbour, then 70 and 20 come off: 250.5 becomes 250 and
// gives 180, while 187.5 becomes 188 and gives 168, the same as for a height of 376.
TEST(Placeholder, TextOrigin) {
  EXPECT_EQ(PlaceholderTextOrigin(501, 375), QPoint(180, 168));
  EXPECT_EQ(PlaceholderTextOrigin(500, 376), QPoint(180, 168));
}

// ---- the engine on a window stand-in ---------------------------------------------

class FakeWindow : public IJpegViewerHost {
public:
  FakeWindow(QRect screen, QRect work, int nonClient) : screen_(screen), work_(work), nonClient_(nonClient) {}
  int ClientWidth() const override { return cw; }
  int ClientHeight() const override { return ch; }
  // The setters only store the size and send no resize notice, so the tests call Resized
  // themselves where a real window would report the change.
  void SetClientWidth(int w) override { cw = w; }
  void SetClientHeight(int h) override { ch = h; }
  // The difference between outer and client height stays the same at any size, and it is what the
  // engine has to find as its NonClientH.
  int OuterHeight() const override { return ch + nonClient_; }
  void RemoveMaximizeButton() override { maximizeButton = false; }
  bool WasMaximized() const override { return maximized; }
  QRect ScreenRect() const override { return screen_; }
  QRect WorkArea() const override { return work_; }
  void Present() override { ++presents; }

  // The starting size matches none of the expected client sizes, so a test that finds the right
  // size proves that the engine set it.
  int cw = 600, ch = 400;
  bool maximizeButton = true;
  // Set by the tests alone. It plays the state the window had before the current resize, so it
  // still reads false while a window is being maximized.
  bool maximized = false;
  int presents = 0;

private:
  QRect screen_, work_;
  int nonClient_;
};

struct Opened {
  FakeWindow window{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 738), 50};
  // Declared after the window and so destroyed before it, because the viewer holds a pointer to
  // the window.
  std::unique_ptr<TJpegViewer> viewer;
  explicit Opened(std::vector<std::uint8_t> jpeg, QRect screen = QRect(0, 0, 1024, 768),
                  QRect work = QRect(0, 0, 1024, 738))
      : window(screen, work, 50) {
    // The stream ends with this constructor, while zooming decodes later. The viewer therefore has
    // to keep what it needs of the picture.
    TMemoryStream stream(std::move(jpeg));
    viewer = std::make_unique<TJpegViewer>(stream, &window);
  }
};

// 800 x 600 is below the limits of 1022 and 686, so the lowest level is already the highest one,
// 4. With nothing to zoom, the maximize button goes and both zoom calls refuse.
TEST(JpegViewer, PictureThatFitsStartsAtFullSizeWithoutMaximizeButton) {
  Opened o(Picture(800, 600));
  EXPECT_EQ(o.viewer->Level, 4);
  EXPECT_EQ(o.viewer->MinLevel, 4);
  EXPECT_EQ(o.viewer->MaxLevel, 4);
  EXPECT_EQ(o.viewer->NonClientH, 50);
  EXPECT_EQ(o.viewer->MaxW, 1024);
  EXPECT_EQ(o.viewer->MaxH, 738);
  EXPECT_EQ(o.window.cw, 800);
  EXPECT_EQ(o.window.ch, 600);
  EXPECT_FALSE(o.window.maximizeButton);
  EXPECT_EQ(o.viewer->DrawRect, (TRect{0, 0, 800, 600}));
  EXPECT_FALSE(o.viewer->ZoomIn());
  EXPECT_FALSE(o.viewer->ZoomOut());
  EXPECT_EQ(o.window.presents, 0);  // nothing drawn, nothing changed
}

TEST(JpegViewer, ZoomsOneScaleAtATimeBehindThePlaceholder) {
  Opened o(Picture(2000, 1500));
  ASSERT_EQ(o.viewer->Level, 2);
  EXPECT_TRUE(o.window.maximizeButton);
  EXPECT_EQ(o.window.cw, 500);
  EXPECT_EQ(o.window.ch, 375);
  // Opening needs only the picture's size; the pixels are not decoded until something has to be
  // drawn.
  EXPECT_EQ(o.viewer->Image->Decodings(), 0);

  int decodings = 0;
  // The callback runs inside ZoomIn before the new bitmap is there, which makes it the one moment
  // when the placeholder can be seen on the surface.
  o.viewer->OnDecoding = [&] {
    ++decodings;
    // The view is white, with the loading text near its centre.
    const QImage& s = o.viewer->Surface();
    // Two points near opposite corners of the 500 x 375 view, both well away from the text.
    EXPECT_EQ(s.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(s.pixel(490, 370), qRgb(255, 255, 255));
    bool text = false;
    // The search starts at 180, 168, the origin PlaceholderTextOrigin gives for this view, and one
    // dark pixel is enough, so the test does not depend on the font.
    for (int y = 168; y < 190 && !text; ++y)
      for (int x = 180; x < 330 && !text; ++x) text = qGray(s.pixel(x, y)) < 128;
    EXPECT_TRUE(text);
  };
  ASSERT_TRUE(o.viewer->ZoomIn());
  EXPECT_EQ(o.viewer->Level, 3);
  EXPECT_EQ(o.viewer->DrawRect, (TRect{-250, -188, 750, 562}));
  EXPECT_EQ(o.viewer->Image->Scale(), 2);
  EXPECT_EQ(decodings, 1);
  // Then the picture covers the view (the test picture is blue).
  EXPECT_EQ(qBlue(o.viewer->Surface().pixel(250, 180)) > 120, true);
  EXPECT_TRUE(o.viewer->ZoomIn());
  EXPECT_EQ(o.viewer->Image->Scale(), 1);
  EXPECT_FALSE(o.viewer->ZoomIn());
  EXPECT_TRUE(o.viewer->ZoomOut());
  EXPECT_TRUE(o.viewer->ZoomOut());
  EXPECT_EQ(o.viewer->Level, 2);
  EXPECT_EQ(o.viewer->DrawRect, (TRect{0, 0, 500, 375}));
  // Level 2 is the minimum for this picture, the level it was opened at, and zooming out stops
  // there.
  EXPECT_FALSE(o.viewer->ZoomOut());
  // A plain repaint reuses the bitmap of the scale.
  const int before = o.viewer->Image->Decodings();
  QImage target(500, 375, QImage::Format_RGB32);
  QPainter p(&target);
  o.viewer->Paint(p);
  o.viewer->Paint(p);
  EXPECT_EQ(o.viewer->Image->Decodings(), before);
}

TEST(JpegViewer, DragsOnlyAboveTheMinimumLevelAndWithinLimits) {
  Opened o(Picture(2000, 1500));
  // At the minimum level the whole picture is in view, so there is nothing to drag and the press
  // is ignored.
  o.viewer->BeginDrag(10, 10);
  EXPECT_FALSE(o.viewer->Dragging);
  ASSERT_TRUE(o.viewer->ZoomIn());  // 1000 x 750 in a 500 x 375 view
  o.viewer->BeginDrag(100, 100);
  ASSERT_TRUE(o.viewer->Dragging);
  o.viewer->DragTo(400, 100);  // would pull the left edge into the view
  EXPECT_EQ(o.viewer->DrawRect.Left, 0);
  EXPECT_EQ(o.viewer->DrawRect.Right, 1000);
  o.viewer->DragTo(390, 100);  // turning back moves it at once
  // The stop at 0 moved the anchor to 400, so 390 gives -10. With the old anchor of 100 the edge
  // would have stayed at 0 until the mouse had come back below 350.
  EXPECT_EQ(o.viewer->DrawRect.Left, -10);
  o.viewer->DragTo(390, -2000);  // far up: stops covering the bottom
  EXPECT_EQ(o.viewer->DrawRect.Top, 375 - 750);
  EXPECT_EQ(o.viewer->DrawRect.Bottom, 375);
  o.viewer->EndDrag(390, -2000);
  EXPECT_FALSE(o.viewer->Dragging);
  // After the drag the offsets hold the last position, ready to be the start of the next one.
  EXPECT_EQ(o.viewer->OffX, -10);
  EXPECT_EQ(o.viewer->OffY, -375);
  o.viewer->DragTo(0, 0);  // idle: nothing moves
  EXPECT_EQ(o.viewer->DrawRect.Left, -10);
}

TEST(JpegViewer, MaximizeZoomsInAndTheUsersRestoreZoomsOut) {
  Opened o(Picture(2000, 1500));
  // A client width equal to MaxW is what tells the engine that the window was maximized.
  o.window.cw = 1024;  // maximized: as wide as the work area; the state still reads normal
  o.window.ch = 700;
  EXPECT_TRUE(o.viewer->Resized());
  EXPECT_EQ(o.viewer->Level, 3);
  EXPECT_TRUE(o.viewer->AutoZoomed);
  o.window.maximized = true;  // the state before the restore's resize
  o.window.cw = 500;
  o.window.ch = 375;
  EXPECT_TRUE(o.viewer->Resized());
  EXPECT_EQ(o.viewer->Level, 2);
  EXPECT_FALSE(o.viewer->AutoZoomed);
  EXPECT_EQ(o.viewer->DrawRect, (TRect{0, 0, 500, 375}));

  // Maximized again, then restored by the program (the state reads normal).
  o.window.maximized = false;
  o.window.cw = 1024;
  EXPECT_TRUE(o.viewer->Resized());
  o.window.cw = 500;
  // The width shrinks as before, but with the earlier state reading normal this is not taken for
  // the user's restore. The level stays at 3 and AutoZoomed remains set.
  EXPECT_FALSE(o.viewer->Resized());
  EXPECT_EQ(o.viewer->Level, 3);
  EXPECT_TRUE(o.viewer->AutoZoomed);
}

// The automatic zoom starts only from the minimum level; a level the user has picked is left
// alone.
TEST(JpegViewer, MaximizingAboveTheMinimumLevelDoesNotZoom) {
  Opened o(Picture(2000, 1500));
  ASSERT_TRUE(o.viewer->ZoomIn());
  o.window.cw = 1024;
  EXPECT_FALSE(o.viewer->Resized());
  EXPECT_EQ(o.viewer->Level, 3);
  EXPECT_FALSE(o.viewer->AutoZoomed);
}

TEST(JpegViewer, PictureTooLargeEvenAtOneEighthIsFittedAtLevelZero) {
  // A 400 x 300 screen without taskbar: 4000 x 400 is 500 x 50 at one eighth.
  Opened o(Picture(4000, 400), QRect(0, 0, 400, 300), QRect(0, 0, 400, 300));
  EXPECT_EQ(o.viewer->Level, 0);
  EXPECT_EQ(o.viewer->MinLevel, 0);
  // 500 x 50 exceeds 400 - 2 = 398 in width, so it shrinks to 398 x 39.8, rounded to 40.
  EXPECT_EQ(o.window.cw, 398);
  EXPECT_EQ(o.window.ch, 40);
  EXPECT_EQ(o.viewer->ViewW, 0);
  EXPECT_EQ(o.viewer->DrawRect, (TRect{0, 0, 398, 40}));
  // A resize at level 0 keeps the start view.
  EXPECT_FALSE(o.viewer->Resized());
  EXPECT_EQ(o.viewer->DrawRect, (TRect{0, 0, 398, 40}));
  // Level 1 has the same scale, drawn 1:1 and larger than the view.
  ASSERT_TRUE(o.viewer->ZoomIn());
  EXPECT_EQ(o.viewer->Image->Scale(), 8);
  EXPECT_EQ(o.viewer->DrawRect.Width(), 500);
  o.viewer->BeginDrag(5, 5);
  EXPECT_TRUE(o.viewer->Dragging);
  o.viewer->EndDrag(5, 5);
  // Back to level 0: the start view again.
  ASSERT_TRUE(o.viewer->ZoomOut());
  EXPECT_EQ(o.viewer->Level, 0);
  EXPECT_EQ(o.viewer->DrawRect, (TRect{0, 0, 398, 40}));
}

TEST(JpegViewer, ReadsFromTheStreamPositionAndRefusesNonPictures) {
  std::vector<std::uint8_t> bytes = {'j', 'u', 'n', 'k'};
  const auto jpeg = Picture(64, 48);
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  FakeWindow window(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 738), 50);
  TMemoryStream stream(bytes);
  EXPECT_THROW(TJpegViewer(stream, &window), Exception);
  // Set explicitly, so the second attempt does not depend on where the failed one left the stream.
  // Position 4 is just past the junk bytes.
  stream.Position = 4;
  TJpegViewer viewer(stream, &window);
  EXPECT_EQ(window.cw, 64);
  EXPECT_EQ(window.ch, 48);
  TMemoryStream empty;
  EXPECT_THROW(TJpegViewer(empty, &window), Exception);
}

} // namespace
