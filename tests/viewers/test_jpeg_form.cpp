// The picture window on real windows: creation, the zoom menu and cursor,
// maximize and restore, dragging, the failure box, saving and printing.
#include "content/uMisc.h"
#include "platform/Text.h"
#include "platform/jpeg/Jpeg.h"
#include "tests/support/TestSupport.h"
#include "viewers/JpegFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>

#include "DesktopUser.h"
#include "JpegFixture.h"

using testing_support::ScopedDialogs;
using testing_support::TempDir;

namespace {

// One solid red, so that the tests can recognise the picture by the colour of any pixel.
std::vector<std::uint8_t> Picture(int w, int h) { return testing_support::SolidJpeg(w, h, qRgb(200, 40, 40)); }

// Carries out the pending deleteLater calls at once, so that a test can check that a closed window
// is really gone.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Gives each test a temporary program folder and media folder and records the message boxes
// instead of showing them. Windows are opened without a parent and tracked by guarded pointers,
// because some of them delete themselves before the test ends.
class JpegFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::UseTestSettings();
    // AppDir is not a member of the fixture but shared by the program's code, so it must be set
    // before a window opens and is emptied again in TearDown.
    AppDir = root.ansi() + "app\\";
    MediaDir = root.ansi() + "data\\pics\\";
    std::filesystem::create_directories(root.file("app/folders"));
    std::filesystem::create_directories(root.file("data/pics"));
  }
  void TearDown() override {
    // A window that has already freed itself left a null pointer here and is skipped, which
    // prevents a second delete.
    for (auto& f : forms)
      if (f) delete f.data();
    FlushDeletes();
    AppDir.clear();
  }
  // The media name ends in vcx, while the saving tests put photo7.jpg in the folder: the window
  // shows the bytes given here but saves the jpg file of the same name.
  TJpegForm* Open(std::vector<std::uint8_t> jpeg, const AnsiString& userFolder = "8a\\Ivanov Ivan") {
    auto* f = new TJpegForm(nullptr, "photo7.vcx", MediaDir, "m1", std::make_unique<TMemoryStream>(std::move(jpeg)),
                            "Иллюстрация"_cp, userFolder);
    forms.push_back(f);
    return f;
  }
  // The part of the screen that panels leave free. The tests derive picture sizes from it, so they
  // hold on any screen.
  static QRect Work() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  TempDir root;
  ScopedDialogs dialogs;
  AnsiString MediaDir;
  std::vector<QPointer<TJpegForm>> forms;
};

TEST_F(JpegFormTest, PictureThatFitsOpensAtFullSizeWithoutTheZoomMenu) {
  TJpegForm* f = Open(Picture(300, 200));
  ASSERT_TRUE(f->Viewer);
  EXPECT_TRUE(dialogs.boxes().empty());
  EXPECT_EQ(f->windowTitle(), text::ToQString("Иллюстрация"_cp));
  EXPECT_EQ(f->MediaId, "m1");
  // Level 4 is the full size and each level below halves it: 3 is a half and 2 a quarter.
  EXPECT_EQ(f->Viewer->Level, 4);
  EXPECT_EQ(f->ClientWidth(), 300);
  EXPECT_EQ(f->ClientHeight(), 200);
  EXPECT_EQ(f->ClientArea()->size(), QSize(300, 200));
  // The whole picture is already visible at full size, so there is nothing to maximize or zoom.
  EXPECT_FALSE(f->HasMaximizeButton());
  EXPECT_FALSE(f->mnuZoom->menuAction()->isVisible());
  EXPECT_TRUE(f->mnuSave->menuAction()->isVisible());
  EXPECT_TRUE(f->mnuPrint->isVisible());
  EXPECT_EQ(f->ClientArea()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(f->testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(JpegFormTest, MenuBarAsDescribed) {
  TJpegForm* f = Open(Picture(300, 200));
  QStringList top;
  for (QAction* a : f->MainMenu1->actions()) top << a->text();
  // The extra parentheses keep the commas of the list from being taken as separators of the
  // macro's arguments.
  EXPECT_EQ(top, (QStringList{"Файл", "Масштаб", "Сохранение", "Печать"}));
  EXPECT_EQ(f->mnuExit->text(), "Выход");
  EXPECT_EQ(f->mnuExit->shortcut(), QKeySequence("Ctrl+X"));
  EXPECT_EQ(f->mnuZoomIn->text(), "Увеличить изображение");
  EXPECT_EQ(f->mnuZoomIn->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(f->mnuZoomOut->text(), "Уменьшить изображение");
  EXPECT_EQ(f->mnuZoomOut->shortcut(), QKeySequence("Ctrl+Y"));
  EXPECT_EQ(f->mnuSavePersonal->text(), "Сохранить в личную папку");
  EXPECT_EQ(f->mnuSavePersonal->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(f->mnuSaveOther->text(), "Сохранить в ...");
  EXPECT_EQ(f->mnuSaveOther->shortcut(), QKeySequence("Ctrl+Alt+S"));
}

TEST_F(JpegFormTest, ZoomMenuAndCursorFollowTheLevel) {
  // Wider than the screen at half size, within it at a quarter.
  const QRect work = Work();
  // On a work area 1920 wide the picture is 4240 wide: 2120 at half size, too wide, and 1060 at a
  // quarter, which fits. The window therefore opens at level 2.
  TJpegForm* f = Open(Picture(work.width() * 2 + 400, work.height()));
  ASSERT_TRUE(f->Viewer);
  ASSERT_EQ(f->Viewer->Level, 2);
  EXPECT_TRUE(f->HasMaximizeButton());
  EXPECT_TRUE(f->mnuZoomIn->isEnabled());
  // The opening level is also the lowest one, so only zooming in is offered. The hand cursor
  // appears above this level, where the picture can be dragged.
  EXPECT_FALSE(f->mnuZoomOut->isEnabled());
  EXPECT_EQ(f->ClientArea()->cursor().shape(), Qt::ArrowCursor);
  f->mnuZoomIn->trigger();
  EXPECT_EQ(f->Viewer->Level, 3);
  EXPECT_TRUE(f->mnuZoomIn->isEnabled());
  EXPECT_TRUE(f->mnuZoomOut->isEnabled());
  EXPECT_EQ(f->ClientArea()->cursor().shape(), Qt::PointingHandCursor);
  f->mnuZoomIn->trigger();
  EXPECT_EQ(f->Viewer->Level, 4);
  // Level 4 is the top, as there is no enlargement beyond the full size.
  EXPECT_FALSE(f->mnuZoomIn->isEnabled());
  f->mnuZoomOut->trigger();
  f->mnuZoomOut->trigger();
  EXPECT_EQ(f->Viewer->Level, 2);
  EXPECT_FALSE(f->mnuZoomOut->isEnabled());
  EXPECT_EQ(f->ClientArea()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(f->mnuZoom->menuAction()->isVisible());
}

TEST_F(JpegFormTest, PlaceholderShowsOnTheWindowWhileDecoding) {
  const QRect work = Work();
  TJpegForm* f = Open(Picture(work.width() * 2 + 400, work.height()));
  f->show();
  QApplication::processEvents();
  bool seen = false;
  // Called in the middle of the zoom, before the new picture is ready, so the grab catches what
  // the user sees meanwhile.
  f->Viewer->OnDecoding = [&] {
    seen = true;
    const QImage shown = f->ClientArea()->grab().toImage();
    const QPoint at = jpegview::PlaceholderTextOrigin(f->Viewer->ViewW, f->Viewer->ViewH);
    // The white corner tells the placeholder from the picture. The search for dark pixels below
    // could not, since the picture's red has a grey value of only 95.
    EXPECT_EQ(shown.pixel(2, 2) & 0xffffff, 0xffffffu);
    bool text = false;
    // Looks for a single dark pixel in a box of 150 by 22 from the text's origin, so the check
    // does not depend on the exact shape of the letters.
    for (int y = at.y(); y < at.y() + 22 && !text; ++y)
      for (int x = at.x(); x < at.x() + 150 && !text; ++x) text = qGray(shown.pixel(x, y)) < 128;
    EXPECT_TRUE(text);
  };
  f->mnuZoomIn->trigger();
  // Without this, a callback that never ran would let the checks inside it pass unnoticed.
  EXPECT_TRUE(seen);
  // Afterwards the picture (red) fills the view.
  const QImage shown = f->ClientArea()->grab().toImage();
  EXPECT_GT(qRed(shown.pixel(shown.width() / 2, shown.height() / 2)), 150);
}

TEST_F(JpegFormTest, MaximizeZoomsInAndRestoreZoomsBack) {
  const QRect work = Work();
  TJpegForm* f = Open(Picture(work.width() * 2 + 400, work.height()));
  f->show();
  QApplication::processEvents();
  const QSize normal = f->size();
  ASSERT_EQ(f->Viewer->Level, 2);
  // Reaching the full width of the work area is enough to count as maximized, even though the
  // height stays 40 short. The level then rises by one, from 2 to 3, and AutoZoomed records that
  // the window did it.
  f->resize(work.width(), work.height() - 40);  // as wide as the work area
  QApplication::processEvents();
  EXPECT_EQ(f->Viewer->Level, 3);
  EXPECT_TRUE(f->Viewer->AutoZoomed);
  EXPECT_TRUE(f->mnuZoomOut->isEnabled());
  EXPECT_EQ(f->ClientArea()->cursor().shape(), Qt::PointingHandCursor);

  // The program restores a window it reuses: the level stays.
  f->setWindowState(Qt::WindowNoState);
  f->resize(normal);
  QApplication::processEvents();
  EXPECT_EQ(f->Viewer->Level, 3);
  EXPECT_TRUE(f->Viewer->AutoZoomed);
}

TEST_F(JpegFormTest, AnyMouseButtonDragsAboveTheMinimumLevel) {
  const QRect work = Work();
  TJpegForm* f = Open(Picture(work.width() * 2 + 400, work.height()));
  f->show();
  QApplication::processEvents();
  // Sends the event straight to the client area. On release no button is reported as held, because
  // Qt gives the state after the change.
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent e(type, QPointF(at), f->ClientArea()->mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(f->ClientArea(), &e);
  };
  send(QEvent::MouseButtonPress, {50, 50}, Qt::RightButton);
  EXPECT_FALSE(f->Viewer->Dragging);  // the minimum level
  send(QEvent::MouseButtonRelease, {50, 50}, Qt::RightButton);
  f->mnuZoomIn->trigger();
  // Taken after the zoom, since zooming changes the rectangle that the drag is measured against.
  const int left = f->Viewer->DrawRect.Left;
  send(QEvent::MouseButtonPress, {50, 50}, Qt::MiddleButton);
  EXPECT_TRUE(f->Viewer->Dragging);
  send(QEvent::MouseMove, {40, 50}, Qt::MiddleButton);
  // The pointer went from 50 to 40, so the picture's left edge moves by the same -10.
  EXPECT_EQ(f->Viewer->DrawRect.Left, left - 10);
  send(QEvent::MouseButtonRelease, {40, 50}, Qt::MiddleButton);
  EXPECT_FALSE(f->Viewer->Dragging);
}

// A photograph of 9000 by 8000 pixels (more than 2^26 at full size) opens
// at a reduced scale like any other; only the full size, too large to hold,
// cannot be shown, which a box says once.
TEST_F(JpegFormTest, VeryLargePictureShowsReducedAndSaysWhereItCannot) {
  TJpegForm* f = Open(testing_support::SolidJpeg(9000, 8000, qRgb(200, 40, 40), 50));
  ASSERT_TRUE(f->Viewer);
  f->show();
  // Waits up to 30 seconds, since decoding a picture of this size can be slow.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
  QApplication::processEvents();
  EXPECT_TRUE(f->Viewer->Image->HasBitmap()) << "the picture stays blank";
  const QImage& view = f->Viewer->Surface();
  const QRgb centre = view.pixel(view.width() / 2, view.height() / 2);
  // JPEG compression changes colours slightly, hence the margin of 8 around the original values.
  EXPECT_NEAR(qRed(centre), 200, 8);
  EXPECT_NEAR(qGreen(centre), 40, 8);
  EXPECT_TRUE(dialogs.boxes().empty());

  while (f->Viewer->Level < 3) ASSERT_TRUE(f->Viewer->ZoomIn());
  QApplication::processEvents();
  EXPECT_TRUE(f->Viewer->Image->HasBitmap());  // half size: 4500 by 4000
  EXPECT_TRUE(dialogs.boxes().empty());
  // The step to level 4 itself succeeds; only showing the picture there fails, and that is
  // reported by the box and not by the return value.
  ASSERT_TRUE(f->Viewer->ZoomIn());  // full size
  f->Viewer->Draw();                  // drawn again: still told only once
  QApplication::processEvents();
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_EQ(dialogs.boxes()[0].kind, "warning");
  EXPECT_EQ(dialogs.boxes()[0].text, "Невозможно показать изображение в этом масштабе."_cp);
}

TEST_F(JpegFormTest, UnreadablePictureWarnsAndTheWindowFreesItself) {
  // Tries bytes that are no JPEG and then no bytes at all; both must end in the same warning.
  for (auto bytes : {std::vector<std::uint8_t>{'n', 'o', 't'}, std::vector<std::uint8_t>{}}) {
    dialogs.boxes().clear();
    QPointer<TJpegForm> f = Open(bytes);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, "warning");
    EXPECT_EQ(dialogs.boxes()[0].text, "Невозможно загрузить изображение."_cp);
    // There is no viewer from here on, so the show and resize below must work without one.
    EXPECT_FALSE(f->Viewer);
    // The constructor only marks the window as closing and leaves the deletion for later. Its
    // creator therefore still holds a valid pointer when the constructor returns.
    EXPECT_TRUE(f->Closing);
    f->show();  // the player set still shows it before it goes
    f->resize(400, 300);
    QApplication::processEvents();
    FlushDeletes();
    EXPECT_TRUE(f.isNull());
  }
}

TEST_F(JpegFormTest, AfterClosingResizesNoLongerReachTheViewer) {
  const QRect work = Work();
  QPointer<TJpegForm> f = Open(Picture(work.width() * 2 + 400, work.height()));
  f->show();
  QApplication::processEvents();
  f->mnuExit->trigger();
  EXPECT_TRUE(f->Closing);
  // In an open window this width would raise the level from 2 to 3, as maximizing does. Once
  // Closing is set the level must stay at 2.
  f->resize(work.width(), 300);
  QApplication::sendPostedEvents();
  // Delivering the posted events may already have deleted the window, so the level is checked only
  // if it still exists.
  if (f) {
    EXPECT_EQ(f->Viewer->Level, 2);
  }
  FlushDeletes();
  EXPECT_TRUE(f.isNull());
}

// ---- saving --------------------------------------------------------------------

TEST_F(JpegFormTest, SavesIntoThePersonalFolder) {
  testing_support::WriteFile(root.file("data/pics/photo7.jpg"), Picture(40, 30));
  struct Case {
    AnsiString userFolder;
    std::string written;
  };
  // The user folder is appended to the program's "folders" directory, its backslash giving one
  // more level. An empty one puts the file directly into "folders".
  for (const Case& c : {Case{"8a\\Ivanov Ivan", "app/folders/8a/Ivanov Ivan/photo7.jpg"},
                        Case{"", "app/folders/photo7.jpg"}}) {
    dialogs.boxes().clear();
    TJpegForm* f = Open(Picture(40, 30), c.userFolder);
    f->mnuSavePersonal->trigger();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, "information");
    EXPECT_EQ(dialogs.boxes()[0].text, "Файл успешно скопирован в Вашу личную директорию."_cp);
    EXPECT_TRUE(testing_support::Exists(root.file(c.written))) << c.written;
  }
}

TEST_F(JpegFormTest, FailedCopiesWarn) {
  TJpegForm* f = Open(Picture(40, 30));  // no photo7.jpg in the media folder
  f->mnuSavePersonal->trigger();
  // The destination can be written, so the missing source file is the only reason for the second
  // failure.
  dialogs.service.nextSavePath = root.ansi() + "out.jpg";
  f->mnuSaveOther->trigger();
  ASSERT_EQ(dialogs.boxes().size(), 2u);
  for (const auto& box : dialogs.boxes()) {
    EXPECT_EQ(box.kind, "warning");
    EXPECT_EQ(box.text, "Не удалось скопировать файл."_cp);
  }
  // The window was never shown, so the check rests on Closing: a failed copy must not close the
  // window.
  EXPECT_TRUE(f->isVisible() || !f->Closing);
}

TEST_F(JpegFormTest, SavesToAChosenPlace) {
  testing_support::WriteFile(root.file("data/pics/photo7.jpg"), Picture(40, 30));
  TJpegForm* f = Open(Picture(40, 30));
  // Without a path set the dialog counts as cancelled: nothing is copied and no box appears, but
  // the request is recorded for the checks below.
  f->mnuSaveOther->trigger();  // cancelled
  EXPECT_TRUE(dialogs.boxes().empty());
  ASSERT_EQ(dialogs.service.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.service.saveRequests[0].defaultExt, "jpg");
  EXPECT_EQ(dialogs.service.saveRequests[0].filter,
            "Изображения в формате JPEG (*.jpg)|*.jpg|Все файлы (*.*)|*.*"_cp);
  // A file already there must be replaced entirely, which the comparison of the contents below
  // proves.
  testing_support::WriteFile(root.file("chosen.jpg"), std::string("old"));
  dialogs.service.nextSavePath = root.ansi() + "chosen.jpg";
  f->mnuSaveOther->trigger();
  EXPECT_TRUE(dialogs.boxes().empty());
  EXPECT_EQ(testing_support::ReadFile(root.file("chosen.jpg")), testing_support::ReadFile(root.file("data/pics/photo7.jpg")));
  // The folder "missing" does not exist, so the copy fails and the warning appears, whereas the
  // success before it was silent.
  dialogs.service.nextSavePath = root.ansi() + "missing\\chosen.jpg";
  f->mnuSaveOther->trigger();
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_EQ(dialogs.boxes()[0].text, "Не удалось скопировать файл."_cp);
}

// ---- printing ------------------------------------------------------------------

class JpegPrintTest : public JpegFormTest {
protected:
  // The user chooses printing to this PDF file in the print dialog.
  void UsePdf(const std::string& path, QPageLayout::Orientation orientation = QPageLayout::Portrait,
              int copies = 1) {
    // Captures by value, because the function runs only when the print dialog is asked for, after
    // the arguments of UsePdf are gone.
    dialogs.service.printSetup = [=](QPrinter& p) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(QString::fromStdString(path));
      p.setPageOrientation(orientation);
      p.setCopyCount(copies);
    };
  }
};

TEST_F(JpegPrintTest, WithoutPrintersWarnsAndShowsNoDialog) {
  TJpegForm* f = Open(Picture(160, 120));
  f->mnuPrint->trigger();
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_EQ(dialogs.boxes()[0].kind, "warning");
  EXPECT_EQ(dialogs.boxes()[0].text, "Принтеров не обнаружено. Перед началом печати требуется установить принтер!"_cp);
  // The list of printers is checked first, so the dialog is not even opened.
  EXPECT_EQ(dialogs.service.printDialogs, 0);
}

TEST_F(JpegPrintTest, PrintsThePictureToThePrinter) {
  const std::string pdf = root.file("page.pdf");
  UsePdf(pdf);
  dialogs.service.printers = {"PDF"};
  // The first try has a printer but a dialog answered with cancel: it is counted and leaves no
  // file. Only printAnswer changes before the second try.
  TJpegForm* f = Open(Picture(160, 120));
  f->mnuPrint->trigger();  // cancelled
  EXPECT_EQ(dialogs.service.printDialogs, 1);
  EXPECT_FALSE(testing_support::Exists(pdf));
  dialogs.service.printAnswer = true;
  f->mnuPrint->trigger();
  ASSERT_TRUE(testing_support::Exists(pdf));
  EXPECT_EQ(testing_support::ReadFile(pdf).substr(0, 4), "%PDF");
  // A size above 1000 bytes rules out a file with little more than its header.
  EXPECT_GT(testing_support::ReadFile(pdf).size(), 1000u);
  EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(JpegPrintTest, APrinterThatFailsEndsWithoutMessage) {
  // The folder does not exist, so the PDF cannot be created. The failure must stay silent, unlike
  // a missing printer.
  UsePdf(root.file("no/such/folder/page.pdf"));
  dialogs.service.printers = {"PDF"};
  dialogs.service.printAnswer = true;
  TJpegForm* f = Open(Picture(160, 120));
  f->mnuPrint->trigger();
  EXPECT_TRUE(dialogs.boxes().empty());
  EXPECT_FALSE(testing_support::Exists(root.file("no/such/folder/page.pdf")));
}

// The pages of a PDF file that Qt wrote: the width and height of each.
std::vector<std::pair<double, double>> PdfPages(const std::string& pdf) {
  std::vector<std::pair<double, double>> pages;
  // Each page carries its own MediaBox, so the number of matches is the number of pages.
  // "/MediaBox [0 0 595 842]" gives the pair (595, 842).
  static const std::regex box(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), box); it != std::sregex_iterator(); ++it)
    pages.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return pages;
}

struct PrintChoice {
  const char* name;
  QPageLayout::Orientation orientation;
  int copies;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const PrintChoice& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in Test a second time.
class JpegPrintChoiceTest : public JpegPrintTest, public ::testing::WithParamInterface<PrintChoice> {};

// What the user chose in the print dialog is what gets printed.
TEST_P(JpegPrintChoiceTest, PrintsAsTheDialogSetUpThePrinter) {
  const std::string pdf = root.file("chosen.pdf");
  UsePdf(pdf, GetParam().orientation, GetParam().copies);
  dialogs.service.printers = {"PDF"};
  dialogs.service.printAnswer = true;
  TJpegForm* f = Open(Picture(160, 120));
  f->mnuPrint->trigger();
  const auto pages = PdfPages(testing_support::ReadFile(pdf));
  // Copies appear as repeated pages in the PDF, so two copies of this one-page picture give two
  // pages.
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(GetParam().copies));
  // Only a landscape page is wider than it is high, so the comparison must be true for that choice
  // and false for portrait.
  for (const auto& [w, h] : pages) EXPECT_EQ(w > h, GetParam().orientation == QPageLayout::Landscape) << w << "x" << h;
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegPrintChoiceTest,
                         ::testing::Values(PrintChoice{"Portrait", QPageLayout::Portrait, 1},
                                           PrintChoice{"Landscape", QPageLayout::Landscape, 1},
                                           PrintChoice{"TwoCopies", QPageLayout::Portrait, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own print dialog, answered at the desktop: the picture goes
// where the dialog says (here its printing to a PDF file).
class WithOnePrinter : public IDialogService {
public:
  // Keeps only a reference, so the wrapped service has to outlive this object.
  explicit WithOnePrinter(IDialogService& real) : real_(real) {}
  void MessageDlg(const AnsiString& text, TMsgDlgType kind) override { real_.MessageDlg(text, kind); }
  void ShowMessage(const AnsiString& text) override { real_.ShowMessage(text); }
  std::optional<AnsiString> SaveDialog(const TSaveDialogOptions& o) override { return real_.SaveDialog(o); }
  bool PrintDialog(QPrinter& printer) override { return real_.PrintDialog(printer); }
  // The one answer that is not passed on: it gets the window past its check for printers even on a
  // machine that has none.
  std::vector<AnsiString> Printers() override { return {"PDF"}; }

private:
  IDialogService& real_;
};

TEST_F(JpegPrintTest, TheRealPrintDialogsChoiceReceivesThePicture) {
  // The order matters: resetting the service first makes Dialogs() return the program's own one,
  // which is then wrapped. Otherwise the wrapper would hold the fixture's recording dialogs.
  SetDialogService(nullptr);
  WithOnePrinter service(Dialogs());
  SetDialogService(&service);
  TJpegForm* f = Open(Picture(160, 120));
  f->show();
  // The dialog proposes a file in the user's home folder.
  ::setenv("HOME", root.path().c_str(), 1);
  // With the home and the current folder both in the temporary folder, the file that the dialog
  // proposes ends up where the test looks for it.
  ASSERT_EQ(::chdir(root.path().c_str()), 0);
  const std::string pdf = root.file("print.pdf");
  // The print command blocks until its dialog is closed, so a second thread has to answer it and
  // must be started first. The async policy guarantees that thread; a deferred task would not run
  // before get(), after the blocking call.
  auto user = std::async(std::launch::async, [&] {
    return testing_support::desktop::UseDialog(getpid(), "^Print$", [] { testing_support::desktop::Key("Return"); });
  });
  f->mnuPrint->trigger();
  // `service` is local to this test, so the fixture's dialogs are put back before it is destroyed.
  SetDialogService(&dialogs.service);
  // get() also waits for the helper thread to finish, and the empty text is the result expected of
  // it.
  EXPECT_EQ(user.get(), "");
  EXPECT_EQ(PdfPages(testing_support::ReadFile(pdf)).size(), 1u);
}

} // namespace
