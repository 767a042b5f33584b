// The video window: its size from the video's (whatever the default size),
// the height that follows the width, the menus, the end of the video, files
// that do not play and closing.
#include "platform/Desktop.h"
#include "viewers/AviFrm.h"

#include "VideoTestSupport.h"
#include "platform/Errors.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace video_tests;
using testing_support::TempDir;

class AviFormTest : public ::testing::Test {
protected:
  AviFormTest() {
    // The window's files lie in a content folder with a Cyrillic name and
    // carry the disguised extension.
    std::filesystem::create_directories(dir.file("data/видео"));
    mediaDir = dir.ansi() + "data\\"_cp + "видео\\"_cp;
  }
  void Video(const std::string& name, int w, int h, int frames = 3, int fps = 25) {
    WriteVideo(dir.file("data/видео/" + name), w, h, frames, fps);
  }
  // The form frees itself when closed: it is held by a guarded pointer.
  QPointer<TAviForm> Open(const std::string& name, int defaultWidth = 800, int defaultHeight = 563) {
    return new TAviForm(&owner, text::Utf8ToAnsi(name), mediaDir, "m12", "Видеофрагмент"_cp, defaultWidth,
                        defaultHeight);
  }
  static QSize ClientSize(const TAviForm& form) { return form.Client()->size(); }

  TempDir dir;
  AnsiString mediaDir;
  QWidget owner;
};

struct SizeCase {
  const char* name;
  int videoWidth, videoHeight, defaultWidth, defaultHeight;
};

TEST_F(AviFormTest, OpensAtTheVideosSizeWhateverTheDefaultSize) {
  const SizeCase cases[] = {
      {"320x240, default 800x563", 320, 240, 800, 563},
      {"320x240, vocabulary default 400x281", 320, 240, 400, 281},
      {"176x144 (not 4:3)", 176, 144, 800, 563},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Video("film.rte", c.videoWidth, c.videoHeight);
    QPointer<TAviForm> form = Open("film.rte", c.defaultWidth, c.defaultHeight);
    ASSERT_TRUE(form->Viewer);
    EXPECT_EQ(ClientSize(*form), QSize(c.videoWidth, c.videoHeight));
    EXPECT_EQ(form->Viewer->GetVideoWidth(), c.videoWidth);
    EXPECT_EQ(form->Viewer->GetVideoHeight(), c.videoHeight);
    EXPECT_EQ(form->DefaultWidth, c.defaultWidth);
    EXPECT_EQ(form->DefaultHeight, c.defaultHeight);
    // The frame is what lies around the client area: the window manager's
    // frame, known before the first show, and the menu bar.
    const QMargins frame = desktop::FrameExtents(form);
    EXPECT_GT(frame.top(), 0);
    EXPECT_EQ(form->FrameWidth, frame.left() + frame.right());
    EXPECT_EQ(form->FrameHeight, frame.top() + frame.bottom() + form->MainMenu->height());
    delete form;
  }
}

TEST_F(AviFormTest, WindowOfTheMediaObjectWithItsMenus) {
  Video("film.rte", 160, 120);
  QPointer<TAviForm> form = Open("film.rte");
  EXPECT_EQ(form->MediaId, "m12");
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Видеофрагмент"));
  EXPECT_EQ(form->parentWidget(), &owner);
  EXPECT_TRUE(form->isWindow());
  EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));

  ASSERT_EQ(form->MainMenu->actions().size(), 2);
  EXPECT_EQ(form->MainMenu->actions()[0]->text(), QString::fromUtf8("Файл"));
  EXPECT_EQ(form->MainMenu->actions()[1]->text(), QString::fromUtf8("Видео"));
  struct Item {
    QAction* action;
    QMenu* menu;
    const char* caption;
    QKeySequence shortcut;
  };
  const Item items[] = {
      {form->mnuExit, form->mnuFile, "Выход", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {form->mnuPlay, form->mnuVideo, "Играть", QKeySequence(Qt::CTRL | Qt::Key_G)},
      {form->mnuPause, form->mnuVideo, "Пауза", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {form->mnuStop, form->mnuVideo, "Стоп", QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.caption);
    EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
    EXPECT_EQ(item.action->shortcut(), item.shortcut);
    EXPECT_TRUE(item.menu->actions().contains(item.action));
  }
  delete form;
}

struct ResizeCase {
  const char* name;
  int frameWidth, frameHeight, videoWidth, videoHeight;
  int proposedWidth, proposedHeight;
  int height;  // the height that the rule gives
};

TEST_F(AviFormTest, TheHeightFollowsTheWidth) {
  const ResizeCase cases[] = {
      {"width dragged to 648", 8, 46, 320, 240, 648, 300, 526},
      {"bottom border dragged alone", 8, 46, 320, 240, 328, 700, 286},
      {"exact 240.5 rounds to the even 240", 0, 20, 2, 1, 481, 0, 20 + 240},
      {"exact 241.5 rounds to the even 242", 0, 20, 2, 1, 483, 0, 20 + 242},
      {"exact 240.4 rounds down", 0, 20, 5, 2, 601, 0, 20 + 240},
  };
  Video("film.rte", 320, 240);
  QPointer<TAviForm> form = Open("film.rte");
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    form->FrameWidth = c.frameWidth;
    form->FrameHeight = c.frameHeight;
    form->Viewer->VideoWidth = c.videoWidth;
    form->Viewer->VideoHeight = c.videoHeight;
    int width = c.proposedWidth;
    int height = c.proposedHeight;
    bool resize = false;
    form->FormCanResize(width, height, resize);
    EXPECT_TRUE(resize);
    EXPECT_EQ(width, c.proposedWidth);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(form->Viewer->GetVideoWidth(), c.proposedWidth - c.frameWidth);
    EXPECT_EQ(form->Viewer->GetVideoHeight(), c.height - c.frameHeight);
  }
  // A height that no integer holds is refused.
  form->Viewer->VideoWidth = 1;
  form->Viewer->VideoHeight = 1 << 30;
  int width = 1000, height = 10;
  bool resize = true;
  EXPECT_THROW(form->FormCanResize(width, height, resize), EIntOverflow);
  EXPECT_EQ(height, 10);
  // Without a picture size every proposal stands.
  form->Viewer->VideoHeight = 0;
  width = 500, height = 77;
  form->FormCanResize(width, height, resize);
  EXPECT_EQ(height, 77);
  delete form;
}

TEST_F(AviFormTest, ResizingTheShownWindowKeepsTheProportions) {
  Video("film.rte", 320, 240, 3, 25);
  QPointer<TAviForm> form = Open("film.rte");
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return form->isVisible(); }));
  form->resize(640, 123);  // the user drags a corner: the height follows the width
  ASSERT_TRUE(WaitUntil([&] { return ClientSize(*form) == QSize(640, 480); }))
      << ClientSize(*form).width() << "x" << ClientSize(*form).height();
  EXPECT_EQ(form->Viewer->VideoWindow()->size(), QSize(640, 480));
  form->resize(640, 900);  // the height alone cannot change
  ASSERT_TRUE(WaitUntil([&] { return ClientSize(*form) == QSize(640, 480); }));
  delete form;
}

TEST_F(AviFormTest, PlaysFromTheStartStopsAndEndsOnTheLastPicture) {
  Video("film.rte", 64, 48, 5, 25);
  QPointer<TAviForm> form = Open("film.rte");
  form->show();  // playing already; showing plays again (no effect)
  TVideoViewer& viewer = *form->Viewer;
  ASSERT_TRUE(WaitUntil([&] { return viewer.VideoWindow()->FramesPainted() > 0; }));
  ASSERT_TRUE(WaitUntil([&] { return viewer.Ended(); }));
  // The window does not watch for the end: it stays open on the last picture.
  Spin(100);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(viewer.Ended());

  form->mnuStop->trigger();
  EXPECT_FALSE(viewer.Ended());
  ASSERT_TRUE(WaitUntil([&] { return viewer.PositionMs() == 0; }));
  form->mnuPlay->trigger();
  ASSERT_TRUE(WaitUntil([&] { return viewer.Ended(); }));

  form->mnuStop->trigger();
  form->mnuPlay->trigger();
  form->mnuPause->trigger();
  Spin(200);
  EXPECT_FALSE(viewer.Ended());  // paused before the end
  form->mnuPlay->trigger();
  ASSERT_TRUE(WaitUntil([&] { return viewer.Ended(); }));
  delete form;
}

TEST_F(AviFormTest, AFileThatDoesNotPlayGivesOnlyTheFrameAndTheMenuBar) {
  testing_support::WriteFile(dir.file("data/видео/broken.rte"), std::string("no video in here"));
  for (const char* name : {"broken.rte", "missing.rte"}) {
    SCOPED_TRACE(name);
    QPointer<TAviForm> form = Open(name);
    ASSERT_TRUE(form->Viewer);  // the viewer exists, without a picture
    EXPECT_EQ(ClientSize(*form).height(), 0);
    EXPECT_EQ(form->height(), form->MainMenu->height());
    EXPECT_GE(form->width(), form->MainMenu->sizeHint().width());  // the menu bar can be seen
    form->show();
    for (QAction* item : {form->mnuPlay, form->mnuPause, form->mnuStop}) item->trigger();
    form->mnuExit->trigger();
    FlushDeletes();
    EXPECT_TRUE(form.isNull());
  }
}

TEST_F(AviFormTest, ClosingWhilePlayingEndsThePlaybackAndFreesTheWindow) {
  Video("film.rte", 64, 48, 100, 25);  // four seconds: still playing when closed
  const std::function<void(TAviForm&)> closings[] = {
      [](TAviForm& form) { form.mnuExit->trigger(); },
      [](TAviForm& form) { form.close(); },
  };
  for (const auto& closeIt : closings) {
    QPointer<TAviForm> form = Open("film.rte");
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return form->Viewer->VideoWindow()->FramesPainted() > 0; }));
    closeIt(*form);
    ASSERT_FALSE(form.isNull());  // freed after the close
    EXPECT_FALSE(form->Viewer);   // the playback has ended
    FlushDeletes();
    EXPECT_TRUE(form.isNull());
  }
  // A window still open when its owner goes is destroyed with it.
  auto mainWindow = std::make_unique<QWidget>();
  QPointer<TAviForm> form =
      new TAviForm(mainWindow.get(), "film.rte", mediaDir, "m1", "Видеофрагмент"_cp, 800, 563);
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return form->Viewer->VideoWindow()->FramesPainted() > 0; }));
  mainWindow.reset();
  EXPECT_TRUE(form.isNull());
}

} // namespace
