/*
 * Shows a Flash movie in a window with a menu bar, and holds the save and print helpers that other
 * movie windows share. The constructor builds the menus, the player and its callbacks; FormCreate
 * then settles which menus show, loads the stream and sizes the window, in that order, because the
 * size depends on the movie and on the menu bar. Afterwards control comes from the menu items or
 * from commands the movie sends, and both lead to the same save handlers. A request to open other
 * media is split into its parts and passed to OnOpenMedia.
 */
#include "viewers/SwfFrm.h"

#include "content/uMisc.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace moviecommands {

namespace {
// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers.
const AnsiString& NoPrinterText() {
  static const AnsiString t = "Принтеров не обнаружено. Перед началом печати требуется установить принтер!"_cp;
  return t;
}
const AnsiString& CopyFailedText() {
  static const AnsiString t = "Не удалось скопировать файл."_cp;
  return t;
}
} // namespace

// Replaces the last three characters of the name and keeps the dot: "map.swf" with ext "doc" gives
// mediaDir + "map.doc". A name of three characters or fewer leaves only mediaDir + ext. No
// separator is inserted, so mediaDir must already end with one.
AnsiString CompanionFile(const AnsiString& mediaDir, const AnsiString& fileName, const AnsiString& ext) {
  const AnsiString base = fileName.size() > 3 ? fileName.substr(0, fileName.size() - 3) : AnsiString();
  return mediaDir + base + ext;
}

// Each call returns a fresh set of options, so a caller can change its own without affecting
// another window's.
TSaveDialogOptions SaveOtherDialog() {
  TSaveDialogOptions o;
  o.filter = "Документы Microsoft Word (*.doc)|*.doc|Все файлы (*.*)|*.*"_cp;
  o.defaultExt = "doc";
  return o;
}

void SaveToPersonal(const AnsiString& mediaDir, const AnsiString& fileName, const AnsiString& userFolder,
                    const AnsiString& ext) {
  if (SaveToPersonalFolder(mediaDir, fileName, userFolder, ext))
    MessageDlg("Файл успешно скопирован в Вашу личную директорию."_cp, TMsgDlgType::mtInformation);
  else
    MessageDlg(CopyFailedText(), TMsgDlgType::mtWarning);
}

// Unlike SaveToPersonal, this reports only a failure; a successful copy and a cancelled dialog
// both end without a message.
void SaveToOther(const AnsiString& mediaDir, const AnsiString& fileName, const AnsiString& ext) {
  const auto path = Dialogs().SaveDialog(SaveOtherDialog());
  if (!path) return;  // cancelled
  if (!SaveToPath(mediaDir, fileName, *path, ext)) MessageDlg(CopyFailedText(), TMsgDlgType::mtWarning);
}

// Starts no print job itself: it only hands the variable print_mode to the player. With no printer
// installed the movie is left untouched, and the caller chooses the kind of message shown.
void PrintMovie(flash::TFlashPlayerControl& player, TMsgDlgType noPrinterKind) {
  if (Dialogs().Printers().empty()) {
    MessageDlg(NoPrinterText(), noPrinterKind);
    return;
  }
  player.SetFlashVars(u"print_mode=true");
}

} // namespace moviecommands

namespace {
// Stage sizes beyond this are no sizes a window can take.
constexpr int kMaxStageSize = 16384;
} // namespace

// The callbacks are set before FormCreate loads the movie, so events raised during the load
// already find their handlers. An exception from FormCreate is not caught here and leaves the
// constructor, so the creator has to expect it.
TSwfForm::TSwfForm(QWidget* owner, TOpenMediaEvent onOpenMedia, const AnsiString& fileName,
                   const AnsiString& mediaDir, const AnsiString& mediaId, std::unique_ptr<TMemoryStream> stream,
                   const AnsiString& mediaCaption, const AnsiString& userFolder, const AnsiString& saveExt,
                   bool printAllowed, bool saveAllowed, bool fixedSize, int defaultWidth, int defaultHeight)
    : TPlayerForm(owner),
      FileName(fileName),
      MediaDir(mediaDir),
      MediaCaption(mediaCaption),
      UserFolder(userFolder),
      SaveExt(saveExt),
      Stream(std::move(stream)),
      PrintAllowed(printAllowed),
      SaveAllowed(saveAllowed),
      FixedSize(fixedSize),
      DefaultWidth(defaultWidth),
      DefaultHeight(defaultHeight),
      OnOpenMedia(std::move(onOpenMedia)) {
  MediaId = mediaId;
  setAttribute(Qt::WA_DeleteOnClose);

  // The menu bar: "Файл", "Сохранение", "Печать".
  MainMenu = new QMenuBar(this);
  mnuFile = MainMenu->addMenu(text::ToQString("Файл"_cp));
  mnuExit = mnuFile->addAction(text::ToQString("Выход"_cp));
  mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  mnuSave = MainMenu->addMenu(text::ToQString("Сохранение"_cp));
  mnuSavePersonal = mnuSave->addAction(text::ToQString("Сохранить в личную папку"_cp));
  mnuSavePersonal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  mnuSaveOther = mnuSave->addAction(text::ToQString("Сохранить в ..."_cp));
  mnuSaveOther->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
  mnuPrint = MainMenu->addAction(text::ToQString("Печать"_cp));
  connect(mnuExit, &QAction::triggered, this, [this] { mnuExitClick(); });
  connect(mnuSavePersonal, &QAction::triggered, this, [this] { mnuSavePersonalClick(); });
  connect(mnuSaveOther, &QAction::triggered, this, [this] { mnuSaveOtherClick(); });
  connect(mnuPrint, &QAction::triggered, this, [this] { mnuPrintClick(); });
  sdSaveOther = moviecommands::SaveOtherDialog();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The layout keeps the bar's height free above the player, which is why SetClientSize has to add
  // that height to the window.
  layout->setMenuBar(MainMenu);
  ShPlayer = new flash::TFlashPlayerControl(this);
  ShPlayer->SetLoop(true);
  ShPlayer->SetMenu(true);
  if (QWidget* view = ShPlayer->Widget()) {
    layout->addWidget(view);
    view->setFocus();
  }
  ShPlayer->OnFSCommand = [this](flash::TFlashPlayerControl* sender, const WideString& command,
                                 const WideString& args) {
    // The strings are captured by value, so the closure does not depend on how long the player's
    // references live.
    ServeMovieEvent([this, sender, command, args] { ShPlayerFSCommand(sender, command, args); });
  };
  ShPlayer->OnFlashCall = [this](flash::TFlashPlayerControl* sender, const WideString& request) {
    ShPlayerFlashCall(sender, request);
  };
  // A movie that starts after the load sets its stage size only then.
  ShPlayer->OnMovieStarted = [this](flash::TFlashPlayerControl*) {
    int width = 0, height = 0;
    if (!FixedSize && MovieStageSize(width, height)) SetClientSize(width, height);
  };

  mnuPrint->setVisible(PrintAllowed);
  FormCreate();
}

TSwfForm::~TSwfForm() = default;

// Menu visibility is settled before SetClientSize, since a hidden bar counts as height 0. The load
// comes before MovieStageSize, which reads its variables from the loaded movie. A null stream
// raises an exception.
void TSwfForm::FormCreate() {
  setWindowTitle(text::ToQString(MediaCaption));
  // The save menu is offered only for a type that may be saved and whose
  // companion document is there (looked at once, now).
  mnuSave->menuAction()->setVisible(SaveAllowed &&
                                    fs1251::FileExists(moviecommands::CompanionFile(MediaDir, FileName, SaveExt)));
  mnuPrint->setVisible(PrintAllowed);

  if (!Stream) throw Exception("no movie to show");
  ShPlayer->LoadLayerFromStream(0, *Stream);
  Stream.reset();  // the player keeps its own copy

  int width = DefaultWidth;
  int height = DefaultHeight;
  if (!FixedSize && !MovieStageSize(width, height)) {
    width = DefaultWidth;
    height = DefaultHeight;
  }
  SetClientSize(width, height);
  ShPlayer->SetMenu(false);
}

// Asks the movie for its stage size. Both values must lie between 1 and kMaxStageSize: 640 by 480
// is taken, 640 by 0 or 16385 by 480 is refused. The outputs are written only after both pass, and
// an Exception while reading or converting counts as no size.
bool TSwfForm::MovieStageSize(int& width, int& height) const {
  // Both sizes come from the movie, or neither does.
  try {
    const int w = StrToInt(text::WideToAnsi(ShPlayer->GetVariable(u"Stage_width")));
    const int h = StrToInt(text::WideToAnsi(ShPlayer->GetVariable(u"Stage_height")));
    if (w < 1 || h < 1 || w > kMaxStageSize || h > kMaxStageSize) return false;
    width = w;
    height = h;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

namespace {
// Tests isHidden rather than isVisible because the constructor sizes the window before it is
// shown: until then isVisible is false even for a bar that will appear. The height depends on the
// width since a narrow bar wraps; where heightForWidth gives nothing positive, the size hint
// serves.
int MenuBarHeight(const QMenuBar* bar, int width) {
  if (!bar || bar->isHidden()) return 0;
  const int h = bar->heightForWidth(width);
  return h > 0 ? h : bar->sizeHint().height();
}
} // namespace

int TSwfForm::ClientWidth() const { return width(); }
int TSwfForm::ClientHeight() const { return height() - MenuBarHeight(MainMenu, width()); }
// Takes the size of the area below the menu bar. With a bar 22 pixels high, 800 by 600 resizes the
// window to 800 by 622, and ClientHeight then returns 600 again.
void TSwfForm::SetClientSize(int width, int height) { resize(width, height + MenuBarHeight(MainMenu, width)); }

void TSwfForm::closeEvent(QCloseEvent* e) {
  // Nothing to confirm or save; WA_DeleteOnClose frees the window once the
  // current event has been handled.
  e->accept();
}

void TSwfForm::mnuExitClick() { close(); }

void TSwfForm::mnuSavePersonalClick() { moviecommands::SaveToPersonal(MediaDir, FileName, UserFolder, SaveExt); }

void TSwfForm::mnuSaveOtherClick() { moviecommands::SaveToOther(MediaDir, FileName, SaveExt); }

void TSwfForm::mnuPrintClick() { PrintMovie(); }

void TSwfForm::PrintMovie() { moviecommands::PrintMovie(*ShPlayer, TMsgDlgType::mtWarning); }

void TSwfForm::ShPlayerFSCommand(flash::TFlashPlayerControl*, const WideString& command, const WideString& args) {
  // A command that fails ends here; nothing reaches the player.
  try {
    ServeCommand(command, args);
  } catch (...) {
  }
}

// Names are compared exactly, case included, and an unknown command is ignored. Only open_file
// uses args.
void TSwfForm::ServeCommand(const WideString& command, const WideString& args) {
  if (command == u"print_false") {
    MessageDlg("Принтеров не обнаружено. Перед началом печати требуется установить принтер!"_cp,
               TMsgDlgType::mtError);
  } else if (command == u"save_personal") {
    mnuSavePersonalClick();
  } else if (command == u"save_other") {
    mnuSaveOtherClick();
  } else if (command == u"open_file") {
    CmdOpenFile(args);
  }
}

void TSwfForm::CmdOpenFile(const WideString& args) {
  // A file name that code page 1251 cannot hold would be looked for under
  // another name.
  if (const WideString name = args.substr(0, args.find(u' ')); !text::Representable(name))
    return ReportUnrepresentableName(name);
  TStringList pieces;
  // The pieces are file name, media type and an optional id: "a.swf vocab m5" calls open with
  // "a.swf", "vocab" and "m5", while "a.swf vocab" passes an empty id.
  SplitString(pieces, text::WideToAnsi(args), ' ');
  if (pieces.size() < 2 || !OnOpenMedia) return;  // no media type: nothing to open
  const AnsiString mediaId = pieces.size() > 2 ? pieces[2] : AnsiString();
  // The player set may raise or create windows, this one included; nothing
  // of this window is used once the call has begun.
  const TOpenMediaEvent open = OnOpenMedia;
  ReportOpenResult(open(pieces[0], pieces[1], mediaId, UserFolder));
}

// The request is not examined: whatever the movie asks, it gets the same fixed answer.
void TSwfForm::ShPlayerFlashCall(flash::TFlashPlayerControl* sender, const WideString&) {
  if (sender) sender->SetReturnValue(moviecommands::kFlashCallAnswer);
}
