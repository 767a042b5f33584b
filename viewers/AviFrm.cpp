#include "viewers/AviFrm.h"

#include "platform/Desktop.h"
#include "platform/Errors.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <climits>
#include <cmath>

TAviForm::TAviForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir, const AnsiString& mediaId,
                   const AnsiString& mediaCaption, int defaultWidth, int defaultHeight)
    : TPlayerForm(owner), MediaCaption(mediaCaption), DefaultWidth(defaultWidth), DefaultHeight(defaultHeight) {
  MediaId = mediaId;
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("AviForm"));

  // The menu bar: "Файл", "Видео".
  MainMenu = new QMenuBar(this);
  mnuFile = MainMenu->addMenu(text::ToQString("Файл"_cp));
  mnuExit = mnuFile->addAction(text::ToQString("Выход"_cp));
  mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  mnuVideo = MainMenu->addMenu(text::ToQString("Видео"_cp));
  mnuPlay = mnuVideo->addAction(text::ToQString("Играть"_cp));
  mnuPlay->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  mnuPause = mnuVideo->addAction(text::ToQString("Пауза"_cp));
  mnuPause->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  mnuStop = mnuVideo->addAction(text::ToQString("Стоп"_cp));
  mnuStop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(mnuExit, &QAction::triggered, this, [this] { mnuExitClick(); });
  connect(mnuPlay, &QAction::triggered, this, [this] { mnuPlayClick(); });
  connect(mnuPause, &QAction::triggered, this, [this] { mnuPauseClick(); });
  connect(mnuStop, &QAction::triggered, this, [this] { mnuStopClick(); });
  menuHeight_ = MainMenu->sizeHint().height();

  client_ = new QWidget(this);
  client_->setAutoFillBackground(true);
  QPalette black = client_->palette();
  black.setColor(QPalette::Window, Qt::black);
  client_->setPalette(black);
  resize(696, 480);  // the stored size, replaced below
  PlaceChildren();

  Viewer = std::make_unique<TVideoViewer>(client_, mediaDir + fileName);
  MeasureFrame();
  // The client area takes the video's size; both settings pass through the
  // proportion rule.
  const bool noVideo = Viewer->VideoWidth == 0 || Viewer->VideoHeight == 0;
  SetOuterHeight(Viewer->VideoHeight + FrameHeight);
  // Without a picture the window keeps only its frame and menu bar, wide
  // enough for the menu bar to be seen.
  SetOuterWidth((noVideo ? MainMenu->sizeHint().width() : Viewer->VideoWidth) + FrameWidth);
  Viewer->Play();  // the video starts before the window is shown
  FormCreate();
}

TAviForm::~TAviForm() {
  // The pipeline stops before any of the widgets goes.
  Viewer.reset();
}

void TAviForm::MeasureFrame() {
  // The frame that the window manager draws, known before the first show.
  const QMargins frame = desktop::FrameExtents(this);
  FrameWidth = frame.left() + frame.right();
  FrameHeight = frame.top() + frame.bottom() + menuHeight_;
}

void TAviForm::PlaceChildren() {
  MainMenu->setGeometry(0, 0, width(), menuHeight_);
  client_->setGeometry(0, menuHeight_, width(), std::max(0, height() - menuHeight_));
}

void TAviForm::SetOuterWidth(int outerWidth) { ApplyOuterSize(outerWidth, height() - menuHeight_ + FrameHeight); }

void TAviForm::SetOuterHeight(int outerHeight) { ApplyOuterSize(width() + FrameWidth, outerHeight); }

void TAviForm::ApplyOuterSize(int outerWidth, int outerHeight) {
  bool allowed = true;
  try {
    FormCanResize(outerWidth, outerHeight, allowed);
  } catch (const EIntOverflow&) {
    return;  // a size that cannot be held: the window keeps its size
  }
  if (!allowed) return;
  resize(std::max(1, outerWidth - FrameWidth), std::max(menuHeight_, outerHeight - FrameHeight + menuHeight_));
  PlaceChildren();
}

void TAviForm::FormCreate() {
  if (!Viewer) {
    close();
    return;
  }
  setWindowTitle(text::ToQString(MediaCaption));
  MeasureFrame();
}

void TAviForm::FormShow() {
  if (Viewer) Viewer->Play();
}

void TAviForm::FormClose() {
  // The playback ends and the video window goes; the window itself is freed
  // after the close (WA_DeleteOnClose).
  Viewer.reset();
}

void TAviForm::FormCanResize(int& newWidth, int& newHeight, bool& resize) {
  resize = true;
  if (!Viewer || Viewer->VideoHeight == 0 || Viewer->VideoWidth == 0) return;
  const double clientWidth = double(newWidth) - FrameWidth;
  // Nearest integer, a half to the even neighbour (the default rounding mode).
  const double height = FrameHeight + std::nearbyint(clientWidth * Viewer->VideoHeight / Viewer->VideoWidth);
  if (!(height >= INT_MIN && height <= INT_MAX) || !(clientWidth >= INT_MIN && clientWidth <= INT_MAX))
    throw EIntOverflow("Integer overflow");
  newHeight = int(height);
  Viewer->SetVideoHeight(newHeight - FrameHeight);
  Viewer->SetVideoWidth(newWidth - FrameWidth);
}

void TAviForm::mnuExitClick() { close(); }

void TAviForm::mnuPlayClick() {
  if (Viewer) Viewer->Play();
}

void TAviForm::mnuPauseClick() {
  if (Viewer) Viewer->Pause();
}

void TAviForm::mnuStopClick() {
  if (Viewer) Viewer->Stop();
}

void TAviForm::showEvent(QShowEvent* event) {
  TPlayerForm::showEvent(event);
  FormShow();
}

void TAviForm::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TAviForm::resizeEvent(QResizeEvent* event) {
  TPlayerForm::resizeEvent(event);
  PlaceChildren();
  // The user's (or the window manager's) new size: the height is brought
  // back to what the width gives.
  int outerWidth = width() + FrameWidth;
  int outerHeight = height() - menuHeight_ + FrameHeight;
  bool allowed = true;
  try {
    FormCanResize(outerWidth, outerHeight, allowed);
  } catch (const EIntOverflow&) {
    return;
  }
  const int wanted = std::max(menuHeight_, outerHeight - FrameHeight + menuHeight_);
  if (wanted != height() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) resize(width(), wanted);
}
