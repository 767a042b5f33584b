// The video window: a sizeable window with a menu bar (exit; play, pause,
// stop) whose client area shows the video. It opens at the video's own size,
// starts playing at once and keeps the video's proportions while it is
// resized: the height follows the width. It frees itself when closed.
#pragma once

#include "viewers/uPlayerForm.h"
#include "viewers/uVideoViewer.h"

#include <memory>

class QAction;
class QMenu;
class QMenuBar;

class TAviForm : public TPlayerForm {
  Q_OBJECT
public:
  // Plays the file mediaDir + fileName (fileName as stored, with its
  // disguised extension; mediaDir is DataDir + the type's folder).
  TAviForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir, const AnsiString& mediaId,
           const AnsiString& mediaCaption, int defaultWidth, int defaultHeight);
  ~TAviForm() override;

  QMenuBar* MainMenu = nullptr;
  QMenu* mnuFile = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuVideo = nullptr;
  QAction* mnuPlay = nullptr;
  QAction* mnuPause = nullptr;
  QAction* mnuStop = nullptr;

  std::unique_ptr<TVideoViewer> Viewer;  // null once the window has closed
  int FrameWidth = 0;   // outer width minus client width
  int FrameHeight = 0;  // outer height minus client height (the menu bar included)
  AnsiString MediaCaption;
  int DefaultWidth = 0;
  int DefaultHeight = 0;

  void FormCreate();
  void FormShow();
  void FormClose();
  // The proposed outer size newWidth x newHeight: the height is made to
  // follow the width in the video's proportions and the video window takes
  // the new client size; resize is always left true.
  void FormCanResize(int& newWidth, int& newHeight, bool& resize);
  void mnuExitClick();
  void mnuPlayClick();
  void mnuPauseClick();
  void mnuStopClick();

  // The client area below the menu bar, which holds the video window.
  QWidget* Client() const { return client_; }

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void MeasureFrame();
  void PlaceChildren();
  // Outer sizes through the proportion rule, as the window's Width and
  // Height settings.
  void SetOuterWidth(int outerWidth);
  void SetOuterHeight(int outerHeight);
  void ApplyOuterSize(int outerWidth, int outerHeight);

  QWidget* client_ = nullptr;
  int menuHeight_ = 0;
};
