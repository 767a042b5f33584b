// The Flash viewer window: one Flash media object of the book, a deciphered
// movie shown by a player that fills the window, with a menu bar to close
// the window, save the object's companion document and print. Its movie may
// ask it to report a missing printer, to save the companion document and to
// open further media objects (through the player set that opened it).
#pragma once

#include "platform/Dialogs.h"
#include "platform/Streams.h"
#include "platform/Text.h"
#include "platform/flash/FlashPlayer.h"
#include "viewers/uPlayerForm.h"

#include <memory>

class QAction;
class QMenu;
class QMenuBar;

// What the Flash and the vocabulary windows do alike for their movies.
namespace moviecommands {

// The companion document of a media file: mediaDir + the file name without
// its last three characters + ext (page12.dfg and "doc" give page12.doc).
AnsiString CompanionFile(const AnsiString& mediaDir, const AnsiString& fileName, const AnsiString& ext);
// The save dialog of "Save to ...": Word documents or all files, ".doc"
// added to a name typed without an extension.
TSaveDialogOptions SaveOtherDialog();
// Copies the companion document into the pupil's personal folder and tells
// the outcome in a box.
void SaveToPersonal(const AnsiString& mediaDir, const AnsiString& fileName, const AnsiString& userFolder,
                    const AnsiString& ext);
// Asks for a destination and copies the companion document there; only a
// failure is told.
void SaveToOther(const AnsiString& mediaDir, const AnsiString& fileName, const AnsiString& ext);
// The movie prints itself: without an installed printer the box of the kind
// given, else the movie gets "print_mode=true".
void PrintMovie(flash::TFlashPlayerControl& player, TMsgDlgType noPrinterKind);
// The one answer to every external-interface call.
inline constexpr char16_t kFlashCallAnswer[] = u"<string>true</string>";

} // namespace moviecommands

class TSwfForm : public TPlayerForm {
  Q_OBJECT
public:
  // Stores the arguments, shows the print menu when printing is allowed,
  // then builds the window (FormCreate). stream is the deciphered movie; the
  // window owns it. Raises when there is no movie to load.
  TSwfForm(QWidget* owner, TOpenMediaEvent onOpenMedia, const AnsiString& fileName, const AnsiString& mediaDir,
           const AnsiString& mediaId, std::unique_ptr<TMemoryStream> stream, const AnsiString& mediaCaption,
           const AnsiString& userFolder, const AnsiString& saveExt, bool printAllowed, bool saveAllowed,
           bool fixedSize, int defaultWidth, int defaultHeight);
  ~TSwfForm() override;

  // Components.
  flash::TFlashPlayerControl* ShPlayer = nullptr;
  QMenuBar* MainMenu = nullptr;
  QMenu* mnuFile = nullptr;
  QMenu* mnuSave = nullptr;
  QAction* mnuExit = nullptr;
  QAction* mnuSavePersonal = nullptr;
  QAction* mnuSaveOther = nullptr;
  QAction* mnuPrint = nullptr;
  TSaveDialogOptions sdSaveOther;

  AnsiString FileName;
  AnsiString MediaDir;
  AnsiString MediaCaption;
  AnsiString UserFolder;
  AnsiString SaveExt;
  // The deciphered movie until it has been handed to the player (which keeps
  // its own copy); then empty.
  std::unique_ptr<TMemoryStream> Stream;
  bool PrintAllowed;
  bool SaveAllowed;
  bool FixedSize;
  int DefaultWidth;
  int DefaultHeight;
  TOpenMediaEvent OnOpenMedia;

  // The area below the menu bar, where the movie plays.
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientSize(int width, int height);

  void mnuExitClick();
  void mnuSavePersonalClick();
  void mnuSaveOtherClick();
  void mnuPrintClick();
  void PrintMovie();
  void ShPlayerFSCommand(flash::TFlashPlayerControl* sender, const WideString& command, const WideString& args);
  void ShPlayerFlashCall(flash::TFlashPlayerControl* sender, const WideString& request);

protected:
  void closeEvent(QCloseEvent* e) override;  // FormClose: the window frees itself

private:
  void FormCreate();
  void ServeCommand(const WideString& command, const WideString& args);
  void CmdOpenFile(const WideString& args);
  // The movie's stage size, when both variables read as sizes.
  bool MovieStageSize(int& width, int& height) const;
};
