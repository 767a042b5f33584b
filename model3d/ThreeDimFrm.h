// The viewer window of the book's three-dimensional models. The user turns
// the model with the menu, the arrow keys or a left-button drag and zooms it
// with the menu or its shortcuts, up to two steps of 1.3 either way. Closing
// the window only hides it: it keeps its view, orientation and zoom and is
// shown again when the same media object is opened again.
#pragma once

#include "model3d/uMeshView.h"
#include "platform/Text.h"
#include "viewers/uPlayerForm.h"

#include <QTimer>

#include <memory>

class QAction;
class QMenuBar;
class QVBoxLayout;

// The zoom factor of one step, and the degrees of one key step (a menu step
// turns by twice that).
inline constexpr double ZoomStep = 1.3;
inline constexpr double RotateStep = 4.0;
// The interval of the continuous repaint while the window is visible.
inline constexpr int FrameIntervalMs = 16;

class TThreeDimForm : public TPlayerForm {
  Q_OBJECT
public:
  // fileName: relative to mediaDir (DataDir + the type's folder, ending with
  // a backslash). A model that does not read shows a warning and leaves the
  // window without a view, hidden; the constructor itself does not raise.
  TThreeDimForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir, const AnsiString& mediaId,
                const AnsiString& mediaCaption);
  ~TThreeDimForm() override;

  AnsiString FileName;
  AnsiString MediaDir;
  AnsiString MediaCaption;
  std::unique_ptr<TMeshView> View;  // none after a failed load
  int LastX = 0;
  int LastY = 0;
  bool Dragging = false;

  // The menu (captions and shortcuts of the window's description).
  QMenuBar* MainMenu = nullptr;
  QAction* mnuExit = nullptr;
  QAction* mnuZoomIn = nullptr;
  QAction* mnuZoomOut = nullptr;
  QAction* mnuRotateLeft = nullptr;
  QAction* mnuRotateRight = nullptr;
  QAction* mnuRotateUp = nullptr;
  QAction* mnuRotateDown = nullptr;
  // The drawing surface; none without a view.
  TMeshSurface* Surface = nullptr;

  void UpdateZoomMenu();
  void mnuZoomInClick();
  void mnuZoomOutClick();
  void mnuRotateLeftClick();
  void mnuRotateRightClick();
  void mnuRotateUpClick();
  void mnuRotateDownClick();
  // Qt key code; the shift state is not looked at.
  void FormKeyDown(int key);
  void FormMouseDown(Qt::MouseButton button, int x, int y);
  void FormMouseMove(int x, int y);
  void FormMouseUp(Qt::MouseButton button);

  // True while the continuous repaint runs (the window is visible).
  bool Rendering() const { return frameTimer_.isActive(); }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void BuildMenu();
  void FormCreate();

  QVBoxLayout* layout_ = nullptr;
  QTimer frameTimer_;
};
