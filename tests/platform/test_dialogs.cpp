// The dialog service: the recording service of the tests, its log file, and
// the replacement of the program's own service.
#include "platform/Dialogs.h"

#include "DesktopUser.h"
#include "ProgramSeams.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPrinter>
#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace {

using testing_support::ReadFile;
using testing_support::ScopedDialogs;
using testing_support::TempDir;
namespace desktop = testing_support::desktop;

TEST(DialogsTest, RecordsKindAndTextOfEveryBox) {
  ScopedDialogs d;
  MessageDlg("Приложение уже запущено. Одновременный запуск невозможен."_cp, TMsgDlgType::mtWarning);
  MessageDlg("e", TMsgDlgType::mtError);
  MessageDlg("i", TMsgDlgType::mtInformation);
  ShowMessage("m");
  const std::pair<const char*, AnsiString> expected[] = {
      {"warning", "Приложение уже запущено. Одновременный запуск невозможен."_cp},
      {"error", "e"},
      {"information", "i"},
      {"message", "m"},
  };
  ASSERT_EQ(d.boxes().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(d.boxes()[i].kind, expected[i].first);
    EXPECT_EQ(d.boxes()[i].text, expected[i].second);
  }
}

TEST(DialogsTest, SaveAndPrintAnswersAreTheTestsChoice) {
  ScopedDialogs d;
  TSaveDialogOptions o;
  o.title = "Сохранить"_cp;
  o.fileName = "a.swf";
  d.service.nextSavePath = "/tmp/a.swf";
  EXPECT_EQ(Dialogs().SaveDialog(o), AnsiString("/tmp/a.swf"));
  EXPECT_EQ(Dialogs().SaveDialog(o), std::nullopt);  // the answer is used once: then cancelled
  ASSERT_EQ(d.service.saveRequests.size(), 2u);
  EXPECT_EQ(d.service.saveRequests[0].title, "Сохранить"_cp);
  EXPECT_EQ(d.service.saveRequests[0].fileName, "a.swf");

  QPrinter printer;
  printer.setCopyCount(1);
  EXPECT_FALSE(Dialogs().PrintDialog(printer));
  d.service.printAnswer = true;
  EXPECT_TRUE(Dialogs().PrintDialog(printer));  // confirmed as it was
  EXPECT_EQ(printer.copyCount(), 1);
  // The test's choices are made on the caller's printer.
  d.service.printSetup = [](QPrinter& p) { p.setCopyCount(3); };
  EXPECT_TRUE(Dialogs().PrintDialog(printer));
  EXPECT_EQ(printer.copyCount(), 3);
  EXPECT_EQ(d.service.printDialogs, 3);
  d.service.printers = {"HP", "Лазерный"_cp};
  EXPECT_EQ(Dialogs().Printers(), d.service.printers);
}

TEST(DialogsTest, AReplacementServesUntilRemoved) {
  TRecordingDialogService first;
  SetDialogService(&first);
  {
    ScopedDialogs inner;
    ShowMessage("to inner");
    EXPECT_EQ(inner.boxes().size(), 1u);
  }
  // Leaving the scope restores the default, not the outer replacement.
  EXPECT_NE(&Dialogs(), &first);
  SetDialogService(&first);
  ShowMessage("to first");
  SetDialogService(nullptr);
  ASSERT_EQ(first.boxes.size(), 1u);
  EXPECT_EQ(first.boxes[0].text, "to first");
}

// The save dialog shows each filter with its patterns once.
TEST(DialogsTest, SaveDialogNameFilters) {
  struct Case {
    const char* filter;
    std::vector<AnsiString> expected;
  };
  const Case cases[] = {
      {"Документы Microsoft Word (*.doc)|*.doc|Все файлы (*.*)|*.*",
       {"Документы Microsoft Word (*.doc)", "Все файлы (*.*)"}},
      {"Flash|*.swf", {"Flash (*.swf)"}},
      {"Pictures|*.jpg;*.jpeg", {"Pictures (*.jpg *.jpeg)"}},
      // Brackets of other patterns are only part of the description.
      {"Word (*.doc)|*.rtf", {"Word (*.doc) (*.rtf)"}},
      {"", {}},
      {"No pattern", {}},
  };
  for (const Case& c : cases) {
    std::vector<AnsiString> expected;
    for (const AnsiString& e : c.expected) expected.push_back(text::Utf8ToAnsi(e));
    EXPECT_EQ(SaveDialogNameFilters(text::Utf8ToAnsi(c.filter)), expected) << c.filter;
  }
}

TEST(DialogsTest, ApplicationTitle) {
  SetApplicationTitle("Вельмира"_cp);
  EXPECT_EQ(ApplicationTitle(), "Вельмира"_cp);
  SetApplicationTitle("");
}

// The test build of the program records its boxes into the file that
// VELMIRA_DIALOG_LOG names, one UTF-8 line per box, and answers at once.
TEST(DialogsTest, LogFileOfTheTestProgram) {
  TempDir tmp;
  const std::string log = tmp.file("boxes.log");
  ::setenv("VELMIRA_DIALOG_LOG", log.c_str(), 1);
  SetDialogService(nullptr);
  testing_support::InstallProgramSeams();
  MessageDlg("Базовый файл start.swf не найден или поврежден!"_cp, TMsgDlgType::mtError);
  ShowMessage("готово"_cp);
  MessageDlg("w", TMsgDlgType::mtWarning);
  MessageDlg("i", TMsgDlgType::mtInformation);
  EXPECT_EQ(Dialogs().SaveDialog({}), std::nullopt);
  QPrinter printer;
  EXPECT_FALSE(Dialogs().PrintDialog(printer));
  ::unsetenv("VELMIRA_DIALOG_LOG");
  SetDialogService(nullptr);
  EXPECT_EQ(ReadFile(log),
            "error\tБазовый файл start.swf не найден или поврежден!\n"
            "message\tготово\n"
            "warning\tw\n"
            "information\ti\n");
}

TEST(DialogsTest, RecordingServiceWithoutLogWritesNothing) {
  TempDir tmp;
  TRecordingDialogService s(tmp.file("a.log"));
  s.ShowMessage("x");
  EXPECT_EQ(ReadFile(tmp.file("a.log")), "message\tx\n");
  TRecordingDialogService quiet;
  quiet.ShowMessage("y");
  EXPECT_EQ(quiet.boxes.size(), 1u);
}

// ---- the program's own boxes and dialogs, on the desktop ---------------------

// A window of the program, shown and mapped by the window manager.
std::unique_ptr<QWidget> ShowWindow(const char* title, bool staysOnTop) {
  auto w = std::make_unique<QWidget>();
  w->setWindowTitle(title);
  w->resize(900, 700);  // wide enough to cover a box centred on the screen
  if (staysOnTop) w->setWindowFlag(Qt::WindowStaysOnTopHint);
  w->show();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (desktop::FindWindows(getpid(), std::string("^") + title + "$").empty() &&
         std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  return w;
}

// The user answers the next box with this caption, from the desktop.
std::future<std::optional<testing_support::ShownBox>> AnswerNextBox(const std::string& titleRegex) {
  return std::async(std::launch::async, [titleRegex] { return desktop::AnswerBox(getpid(), titleRegex); });
}

struct WindowsShown {
  const char* name;
  bool viewer;      // a window that stays on top (as the viewer windows do)
  bool mainActive;  // a plain window, shown after the viewer: the active one
  // The boxes and dialogs stay on top: over a viewer, which stays on top of
  // every window, and where the program has no window of its own (as the
  // second start's warning, which must show over the running book's
  // viewers); a window manager need not keep them above their owner
  // otherwise.
  bool onTop;
};

void PrintTo(const WindowsShown& c, std::ostream* os) { *os << c.name; }

class RealBoxTest : public ::testing::TestWithParam<WindowsShown> {
protected:
  void SetUp() override {
    SetDialogService(nullptr);
    if (GetParam().viewer) viewer_ = ShowWindow("Viewer", true);
    if (GetParam().mainActive) main_ = ShowWindow("Main", false);
  }
  std::unique_ptr<QWidget> viewer_, main_;
};

TEST_P(RealBoxTest, EveryBoxIsInFrontWithTheFocus) {
  const struct {
    TMsgDlgType kind;
    const char* caption;
  } kinds[] = {{TMsgDlgType::mtWarning, "^Warning$"},
               {TMsgDlgType::mtError, "^Error$"},
               {TMsgDlgType::mtInformation, "^Information$"}};
  for (const auto& k : kinds) {
    auto answer = AnswerNextBox(k.caption);
    MessageDlg("Не удалось скопировать файл."_cp, k.kind);
    const auto box = answer.get();
    ASSERT_TRUE(box) << k.caption;
    EXPECT_EQ(box->problem, "") << k.caption;
    EXPECT_EQ(box->onTop, GetParam().onTop) << k.caption;
    EXPECT_EQ(box->text, "Не удалось скопировать файл.");
  }
  SetApplicationTitle("Вельмира"_cp);
  auto answer = AnswerNextBox("^Вельмира$");
  ShowMessage("x");
  SetApplicationTitle("");
  const auto box = answer.get();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->problem, "");
  EXPECT_EQ(box->onTop, GetParam().onTop);
  EXPECT_EQ(box->text, "x");
}

TEST_P(RealBoxTest, SaveAndPrintDialogsAreInFrontWithTheFocus) {
  TempDir tmp;
  // Each dialog stays on top where a box does.
  bool saveOnTop = false, printOnTop = false;
  const auto onTop = [](const char* title) {
    const auto w = desktop::WaitForDialog(getpid(), title);
    return w && desktop::StaysOnTop(*w);
  };
  auto save = std::async(std::launch::async, [&] {
    return desktop::UseDialog(getpid(), "^Сохранить в$", [&] {
      saveOnTop = onTop("^Сохранить в$");
      desktop::Type(tmp.file("chosen"));
      desktop::Key("Return");
    });
  });
  TSaveDialogOptions o;
  o.title = "Сохранить в"_cp;
  o.defaultExt = "jpg";
  o.filter = "Изображения в формате JPEG (*.jpg)|*.jpg"_cp;
  EXPECT_EQ(Dialogs().SaveDialog(o), text::Utf8ToAnsi(tmp.file("chosen.jpg")));
  EXPECT_EQ(save.get(), "");
  EXPECT_EQ(saveOnTop, GetParam().onTop);

  auto print = std::async(std::launch::async, [&] {
    return desktop::UseDialog(getpid(), "^Print$", [&] {
      printOnTop = onTop("^Print$");
      desktop::Key("Return");
    });
  });
  QPrinter printer;
  printer.setOutputFileName(QString::fromStdString(tmp.file("page.pdf")));
  EXPECT_TRUE(Dialogs().PrintDialog(printer));
  EXPECT_EQ(print.get(), "");
  EXPECT_EQ(printOnTop, GetParam().onTop);
  EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
  EXPECT_EQ(printer.outputFileName().toStdString(), tmp.file("page.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RealBoxTest,
                         ::testing::Values(WindowsShown{"NoWindow", false, false, true},
                                           WindowsShown{"PlainWindow", false, true, false},
                                           WindowsShown{"ViewerOnTop", true, false, true},
                                           WindowsShown{"ViewerOnTopMainActive", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
