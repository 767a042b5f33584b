// The dialog service: the recording service of the tests, its log file, and
// the replacement of the program's own service.
#include "platform/Dialogs.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testing_support::ReadFile;
using testing_support::ScopedDialogs;
using testing_support::TempDir;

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

  EXPECT_FALSE(Dialogs().PrintDialog());
  d.service.printAnswer = true;
  EXPECT_EQ(Dialogs().PrintDialog(), AnsiString());  // the default printer
  d.service.printChoice = "HP";
  EXPECT_EQ(Dialogs().PrintDialog(), AnsiString("HP"));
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

TEST(DialogsTest, ApplicationTitle) {
  SetApplicationTitle("Вельмира"_cp);
  EXPECT_EQ(ApplicationTitle(), "Вельмира"_cp);
  SetApplicationTitle("");
}

// Without a replacement, VELMIRA_DIALOG_LOG makes the program's service
// record into the file, one UTF-8 line per box, and answer at once.
TEST(DialogsTest, LogFileOfTheDefaultService) {
  TempDir tmp;
  const std::string log = tmp.file("boxes.log");
  ::setenv("VELMIRA_DIALOG_LOG", log.c_str(), 1);
  SetDialogService(nullptr);
  MessageDlg("Базовый файл start.swf не найден или поврежден!"_cp, TMsgDlgType::mtError);
  ShowMessage("готово"_cp);
  MessageDlg("w", TMsgDlgType::mtWarning);
  MessageDlg("i", TMsgDlgType::mtInformation);
  EXPECT_EQ(Dialogs().SaveDialog({}), std::nullopt);
  EXPECT_FALSE(Dialogs().PrintDialog());
  ::unsetenv("VELMIRA_DIALOG_LOG");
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

} // namespace
