// The picture window: one JPEG picture of the book in a window with a fixed
// border and a menu bar (exit, zoom in and out, save into the pupil's
// personal folder or to a chosen place, print). Everything it shows of the
// picture is done by its view engine TJpegViewer; the window itself saves
// and prints. It frees itself when it is closed.
#pragma once

#include "platform/Streams.h"
#include "platform/Text.h"
#include "viewers/uJpegViewer.h"
#include "viewers/uPlayerForm.h"

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QPainter;

class TJpegForm : public TPlayerForm, public IJpegViewerHost {
  Q_OBJECT
public:
  // Stores the arguments and runs FormCreate. A picture that cannot be shown
  // is reported with a warning and the window closes itself; the constructor
  // does not raise for it.
  TJpegForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir, const AnsiString& mediaId,
            std::unique_ptr<TMemoryStream> stream, const AnsiString& mediaCaption, const AnsiString& userFolder);
  ~TJpegForm() override;

  AnsiString FileName;      // as stored, with its disguised extension
  AnsiString MediaDir;      // DataDir + the type's folder, ending with "\"
  AnsiString MediaCaption;  // the window's caption
  AnsiString UserFolder;    // the pupil's folder below AppDir + "folders"; "" when nobody is logged in
  std::unique_ptr<TJpegViewer> Viewer;  // empty whenever no live engine exists
  std::unique_ptr<TMemoryStream> Stream;  // the deciphered picture
  bool Closing = false;

  // Menu items, built in code as the window's stored description holds them.
  QMenuBar* MainMenu1 = nullptr;
  QMenu* mnuFile = nullptr;
  QMenu* mnuZoom = nullptr;
  QAction* mnuZoomIn = nullptr;
  QAction* mnuZoomOut = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuSave = nullptr;
  QAction* mnuSavePersonal = nullptr;
  QAction* mnuSaveOther = nullptr;
  QAction* mnuPrint = nullptr;

  // Handlers of the window's events and menu items.
  void FormCreate();
  void FormPaint(QPainter& canvas);
  void FormResize();
  void FormMouseDown(int x, int y);
  void FormMouseMove(int x, int y);
  void FormMouseUp(int x, int y);
  void mnuExitClick();
  void mnuZoomInClick();
  void mnuZoomOutClick();
  void mnuSavePersonalClick();
  void mnuSaveOtherClick();
  void mnuPrintClick();

  void UpdateMenu();
  void PrintImage();

  // The client area below the menu bar: the picture's view, which takes the
  // mouse and shows the cursor.
  QWidget* ClientArea() const { return client_; }
  bool HasMaximizeButton() const;

  // IJpegViewerHost: the window as the view engine uses it.
  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientWidth(int w) override;
  void SetClientHeight(int h) override;
  int OuterHeight() const override;
  void RemoveMaximizeButton() override;
  bool WasMaximized() const override;
  QRect ScreenRect() const override;
  QRect WorkArea() const override;
  void Present() override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void BuildMenu();
  int MenuHeight(int width) const;
  void Layout();

  QWidget* client_ = nullptr;
  QSize heldClient_;  // the window's size as the view engine set it
  bool leftMaximized_ = false;  // the user has just left the maximized state
};
