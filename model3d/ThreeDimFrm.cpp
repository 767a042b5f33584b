/*
 * Shows one 3D model in a window and turns or zooms it through menu items, keys and left-button
 * drags. The constructor builds the menu, then loads the model into a view and places a drawing
 * surface over it; if loading fails, both pointers end up null and the handlers leave the model
 * alone. Input handlers change the view and request no repaint themselves: a timer that runs while
 * the window is shown keeps asking the surface to redraw.
 */
#include "model3d/ThreeDimFrm.h"

#include "content/uMisc.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <exception>

namespace {

// The window's outer size, as its description gives it.
constexpr int kFormWidth = 870;
constexpr int kFormHeight = 640;

// One step in multiplies by 1.3 and one step out by about 0.769, so a step each way cancels out
// apart from rounding. The limits are two steps from 1: 1.3 * 1.3 = 1.69 at most and 1 / 1.69,
// about 0.592, at least.
const float kZoomIn = static_cast<float>(ZoomStep);
const float kZoomOut = static_cast<float>(1.0 / ZoomStep);
const float kMaxScale = static_cast<float>(ZoomStep * ZoomStep);
const float kMinScale = static_cast<float>(1.0 / (ZoomStep * ZoomStep));

QAction* AddItem(QMenu* menu, const char* caption, const QKeySequence& shortcut = {}) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

} // namespace

// The order matters: FormCreate measures the menu bar and enables the zoom items, so BuildMenu
// must have made them before it runs.
TThreeDimForm::TThreeDimForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir,
                             const AnsiString& mediaId, const AnsiString& mediaCaption)
    : TPlayerForm(owner), FileName(fileName), MediaDir(mediaDir), MediaCaption(mediaCaption) {
  MediaId = mediaId;
  setObjectName("ThreeDimForm");
  setWindowTitle(text::ToQString("Вельмира"_cp));
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  BuildMenu();
  resize(kFormWidth, kFormHeight);
  frameTimer_.setInterval(FrameIntervalMs);
  connect(&frameTimer_, &QTimer::timeout, this, [this] {
    if (Surface != nullptr) Surface->update();
  });
  FormCreate();
}

// The surface is also a child widget, which the base destructor would delete only after the View
// member was gone. Deleting it here avoids that and takes it off the parent's list, so it is not
// deleted twice.
TThreeDimForm::~TThreeDimForm() {
  frameTimer_.stop();
  // the surface draws the view: it goes first
  delete Surface;
  Surface = nullptr;
  View.reset();
}

void TThreeDimForm::BuildMenu() {
  MainMenu = new QMenuBar(this);
  layout_->setMenuBar(MainMenu);
  QMenu* mnuFile = MainMenu->addMenu(QString::fromUtf8("Файл"));
  mnuExit = AddItem(mnuFile, "Выход", QKeySequence(Qt::CTRL | Qt::Key_X));
  QMenu* mnuZoom = MainMenu->addMenu(QString::fromUtf8("Масштаб"));
  mnuZoomIn = AddItem(mnuZoom, "Увеличить изображение", QKeySequence(Qt::CTRL | Qt::Key_Z));
  mnuZoomOut = AddItem(mnuZoom, "Уменьшить изображение", QKeySequence(Qt::CTRL | Qt::Key_Y));
  QMenu* mnuRotate = MainMenu->addMenu(QString::fromUtf8("Поворот"));
  mnuRotateLeft = AddItem(mnuRotate, "Налево");
  mnuRotateRight = AddItem(mnuRotate, "Направо");
  mnuRotateUp = AddItem(mnuRotate, "Вверх");
  mnuRotateDown = AddItem(mnuRotate, "Вниз");
  // the shortcuts work while the menu bar is closed
  for (QAction* a : {mnuExit, mnuZoomIn, mnuZoomOut, mnuRotateLeft, mnuRotateRight, mnuRotateUp, mnuRotateDown})
    addAction(a);

  // "Выход" hides the window like Esc and the close button
  connect(mnuExit, &QAction::triggered, this, [this] { close(); });
  connect(mnuZoomIn, &QAction::triggered, this, [this] { mnuZoomInClick(); });
  connect(mnuZoomOut, &QAction::triggered, this, [this] { mnuZoomOutClick(); });
  connect(mnuRotateLeft, &QAction::triggered, this, [this] { mnuRotateLeftClick(); });
  connect(mnuRotateRight, &QAction::triggered, this, [this] { mnuRotateRightClick(); });
  connect(mnuRotateUp, &QAction::triggered, this, [this] { mnuRotateUpClick(); });
  connect(mnuRotateDown, &QAction::triggered, this, [this] { mnuRotateDownClick(); });
}

void TThreeDimForm::FormCreate() {
  setWindowTitle(text::ToQString(MediaCaption));
  try {
    // The description's size is the outer one, with the frame that the
    // window manager draws.
    desktop::SetOuterSize(this, QSize(kFormWidth, kFormHeight));
    // Taken after SetOuterSize, so the held size is the one that call left and not the earlier
    // plain resize.
    HoldSize(size(), true);
    CenterOnWorkArea(this);
    // A single frame: the user does not drag the window to another size, but
    // may maximize it (the window manager cannot be told both, so the size
    // is held on resizing, below).
    const int clientHeight = height() - MainMenu->sizeHint().height();
    // The layout has not placed the surface yet, so the drawing height is worked out here as the
    // window's height less the menu bar's preferred height. The path is a plain join: MediaDir
    // must bring its own trailing separator.
    View = std::make_unique<TMeshView>(MediaDir + FileName, clientHeight, width(), kMaxScale, kMinScale);
    Surface = new TMeshSurface(*View, this);
    layout_->addWidget(Surface);
    UpdateZoomMenu();
  } catch (const std::exception&) {
    MessageDlg("Невозможно загрузить 3D модель."_cp, TMsgDlgType::mtWarning);
    // The failure may come before or after the surface was made; deleting a null pointer does
    // nothing, so one cleanup serves both cases.
    delete Surface;
    Surface = nullptr;
    View.reset();
    close();
  }
}

// Has to follow each scale change, since the answers depend on the current scale. Disabling an
// item also switches off its shortcut.
void TThreeDimForm::UpdateZoomMenu() {
  if (!View) return;
  mnuZoomIn->setEnabled(View->CanScale(kZoomIn));
  mnuZoomOut->setEnabled(View->CanScale(kZoomOut));
}

void TThreeDimForm::mnuZoomInClick() {
  if (!View) return;
  View->ApplyScale(kZoomIn);
  UpdateZoomMenu();
}

void TThreeDimForm::mnuZoomOutClick() {
  if (!View) return;
  View->ApplyScale(kZoomOut);
  UpdateZoomMenu();
}

// The last three arguments are the axis: left and right turn about y, up and down about x, and the
// sign picks the direction. With RotateStep at 4 a menu click gives 8 degrees.
void TThreeDimForm::mnuRotateLeftClick() {
  if (View) View->Rotate(static_cast<float>(-2 * RotateStep), 0, 1, 0);
}

void TThreeDimForm::mnuRotateRightClick() {
  if (View) View->Rotate(static_cast<float>(2 * RotateStep), 0, 1, 0);
}

void TThreeDimForm::mnuRotateUpClick() {
  if (View) View->Rotate(static_cast<float>(-2 * RotateStep), 1, 0, 0);
}

void TThreeDimForm::mnuRotateDownClick() {
  if (View) View->Rotate(static_cast<float>(2 * RotateStep), 1, 0, 0);
}

void TThreeDimForm::FormKeyDown(int key) {
  if (key == Qt::Key_Escape) {
    close();
    return;
  }
  // Escape is handled above this check, so a window without a model can still be closed by key.
  if (!View) return;
  const float step = static_cast<float>(RotateStep);
  switch (key) {
  case Qt::Key_Left: View->Rotate(-step, 0, 1, 0); break;
  case Qt::Key_Right: View->Rotate(step, 0, 1, 0); break;
  case Qt::Key_Up: View->Rotate(-step, 1, 0, 0); break;
  case Qt::Key_Down: View->Rotate(step, 1, 0, 0); break;
  default: break;
  }
}

void TThreeDimForm::FormMouseDown(Qt::MouseButton button, int x, int y) {
  if (button != Qt::LeftButton) return;
  LastX = x;
  LastY = y;
  Dragging = true;
}

void TThreeDimForm::FormMouseMove(int x, int y) {
  if (!Dragging) return;
  // a drag over the window's full outer width (or height) turns by 180 degrees
  const QRect outer = frameGeometry();
  // Kept as doubles so that the division below is not an integer one, which would give 0 for
  // nearly every move. In a window 870 wide, a move of 87 pixels gives 87 / 870 * 180 = 18
  // degrees.
  const double dX = x - LastX;
  const double dY = y - LastY;
  if (View) {
    View->Rotate(static_cast<float>(dX / outer.width() * 180.0), 0, 1, 0);
    View->Rotate(static_cast<float>(dY / outer.height() * 180.0), 1, 0, 0);
  }
  // The next move is measured from here; otherwise each event would add the whole distance since
  // the press again.
  LastX = x;
  LastY = y;
}

void TThreeDimForm::FormMouseUp(Qt::MouseButton) { Dragging = false; }

void TThreeDimForm::keyPressEvent(QKeyEvent* event) {
  FormKeyDown(event->key());
  TPlayerForm::keyPressEvent(event);
}

void TThreeDimForm::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  FormMouseDown(event->button(), p.x(), p.y());
  event->accept();
}

void TThreeDimForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  FormMouseMove(p.x(), p.y());
  event->accept();
}

void TThreeDimForm::mouseReleaseEvent(QMouseEvent* event) {
  FormMouseUp(event->button());
  event->accept();
}

void TThreeDimForm::showEvent(QShowEvent* event) {
  TPlayerForm::showEvent(event);
  // Without a surface the timer stays off, so Rendering() is false even if such a window is shown.
  if (Surface != nullptr) frameTimer_.start();
}

void TThreeDimForm::resizeEvent(QResizeEvent* event) {
  TPlayerForm::resizeEvent(event);
  // Maximized the view follows the new client size (the surface tells it);
  // any other new size (an edge dragged) goes back to the window's own.
  CheckHeldSize();
}

void TThreeDimForm::hideEvent(QHideEvent* event) {
  frameTimer_.stop();
  TPlayerForm::hideEvent(event);
}
