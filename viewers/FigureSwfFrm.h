// The vocabulary window: a Flash media object of the type "vocab" in a
// borderless window whose outline is cut out by a black-and-white mask
// picture. The user drags the window by pressing the left button anywhere on
// the movie; the movie closes the window, makes it print and saves the
// object's companion document by its commands.
#pragma once

#include "platform/Dialogs.h"
#include "platform/Streams.h"
#include "platform/Text.h"
#include "viewers/uMyCustomFlash.h"
#include "viewers/uPlayerForm.h"

#include <QImage>
#include <QRegion>

#include <memory>
#include <optional>

class TFigureSwfForm : public TPlayerForm {
  Q_OBJECT
public:
  // Stores the arguments, then shapes the window and starts the movie
  // (FormCreate). stream is the deciphered movie, or null when the object's
  // file is no movie (the window then shows an empty player); the window
  // owns it. Nothing that fails while the window is built leaves it.
  TFigureSwfForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir, const AnsiString& mediaId,
                 std::unique_ptr<TMemoryStream> stream, const AnsiString& mediaCaption,
                 const AnsiString& userFolder);
  ~TFigureSwfForm() override;

  // The window's outline: a picture of 800 by 563 pixels, black where the
  // window is and white where it is cut away.
  static QImage VocabularyMask();
  // The picture's rectangle without its white pixels (exactly 0xFFFFFF; any
  // other colour stays), built from one subtraction per run of white pixels
  // in a row; none for a picture without width or height.
  static std::optional<QRegion> CreateRegionFromMask(const QImage& bitmap);

  // Components.
  QImage MaskBmp;
  TSaveDialogOptions sdSaveOther;

  std::optional<QRegion> Region;
  AnsiString FileName;
  AnsiString MediaDir;
  AnsiString MediaCaption;
  AnsiString UserFolder;
  // The deciphered movie until it has been handed to the player; then empty.
  std::unique_ptr<TMemoryStream> Stream;
  TMyCustomFlash* FlashPlayer = nullptr;

  // Dragging: a press (of the left button over the movie, of any button on
  // the window itself) remembers the point in the window's coordinates; a
  // move with the left button held puts that point under the cursor.
  void FormMouseDown(int x, int y);
  void FormMouseMove(bool leftButtonHeld);
  void FlashFSCommand(flash::TFlashPlayerControl* sender, const WideString& command, const WideString& args);
  void FlashFlashCall(flash::TFlashPlayerControl* sender, const WideString& request);

protected:
  void closeEvent(QCloseEvent* e) override;  // FormClose: the window frees itself
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

private:
  void FormCreate();
  void ServeCommand(const WideString& command);
};
