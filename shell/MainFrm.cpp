#include "shell/MainFrm.h"

#include "content/uMediaTypes.h"
#include "content/uMisc.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/flash/FlashPlayer.h"
#include "store/uDBTransaction.h"
#include "shell/uPlayerSet.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

TMainForm* MainForm = nullptr;
bool DatabaseAvailable = false;
int CurrentUserId = 0;
AnsiString CurrentUserFolder;
bool FirstActivation = true;

namespace {
AnsiString gIniOverride;

// The first of the argument's name pieces that code page 1251 cannot hold;
// empty when every name can be represented.
WideString UnrepresentableName(const WideString& args, char16_t separator, bool oddPieces) {
  std::size_t index = 0, start = 0;
  for (;;) {
    const std::size_t end = args.find(separator, start);
    const WideString piece = args.substr(start, end == WideString::npos ? WideString::npos : end - start);
    const bool isName = oddPieces ? index % 2 == 1 : index == 0;
    if (isName && !text::Representable(piece)) return piece;
    if (end == WideString::npos || (!oddPieces && index == 0)) return {};
    start = end + 1;
    ++index;
  }
}

} // namespace

AnsiString ProgramTitle() { return "Вельмира"_cp; }

void PrepareFlashCode() {
  try {
    QFile resource(QStringLiteral(":/FLASHOCX"));
    if (!resource.open(QIODevice::ReadOnly)) throw Exception("resource FLASHOCX missing");
    const QByteArray bytes = resource.readAll();
    TMemoryStream stream;
    stream.SetSize(static_cast<std::size_t>(bytes.size()));
    if (bytes.size()) stream.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    stream.Position = 0;
    flash::SetFlashCodeStream(stream);
  } catch (const flash::EFlashFolderError& e) {
    // The engine is whole, but its files have no place.
    ReportRuntimeFolder(e.Folder, e.Reason);
    app::Terminate();
  } catch (...) {
    MessageDlg("Файл драйвера Flash9c.ocx повреждён или удалён. Переустановка приложения может решить эту проблему."_cp,
               TMsgDlgType::mtError);
    app::Terminate();
  }
}

void ReportRuntimeFolder(const std::string& folder, const std::string& reason) {
  MessageDlg("Папка служебных файлов программы недоступна: "_cp + text::Utf8ToAnsi(folder) + " (" +
                 text::Utf8ToAnsi(reason) + "). Проверьте права доступа к этой папке."_cp,
             TMsgDlgType::mtError);
}

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  // The stored look of the window: 800 by 595, white, centred on the desktop.
  setObjectName(QStringLiteral("MainForm"));
  resize(800, 595);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->geometry();
    move(desk.center() - QPoint(400, 297));
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ShPlayer = new flash::TFlashPlayerControl(this);
  ShPlayer->SetLoop(true);
  ShPlayer->SetMenu(true);
  if (QWidget* view = ShPlayer->Widget()) layout->addWidget(view);
  ShPlayer->OnFSCommand = [this](flash::TFlashPlayerControl* sender, const WideString& command, const WideString& args) {
    ShPlayerFSCommand(sender, command, args);
  };
  FormCreate();
}

TMainForm::~TMainForm() {
  FormDestroy();
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormCreate() { PlayerSet = std::make_unique<TPlayerSet>(this); }

void TMainForm::FormDestroy() { PlayerSet.reset(); }

void TMainForm::FormActivate() {
  if (!FirstActivation) return;
  FirstActivation = false;
  activateWindow();
  showMaximized();
  setWindowTitle(text::ToQString(ProgramTitle()));
  SetApplicationTitle(ProgramTitle());
  // The menu movie loads files of the content by relative addresses, but
  // never the pupils' data nor the program's own files.
  ShPlayer->SetClosedToMovie({AppDir + "database", AppDir + "folders"}, {fs1251::ExeName(), IniFileName()});
  ShPlayer->SetMovie(text::AnsiToWide(DataDir + "start.swf"));
  ShPlayer->SetMenu(false);
}

bool TMainForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(e);
}

void TMainForm::closeEvent(QCloseEvent* e) {
  if (closing_) {
    closed_ = true;
    e->accept();
    return;
  }
  // The close button, Alt+F4 and the window menu only tell the movie that
  // the user wants to leave; the movie ends the program with "app_exit".
  // A movie that cannot hear it (of another kind, not loaded, or stopped by
  // the engine) would keep the window open for ever: the window closes, and
  // the remembered log-in stays as it was.
  e->ignore();
  if (!ShPlayer->HearsVariables()) {
    QTimer::singleShot(0, this, [this] { Close(); });
    return;
  }
  ShPlayer->SetFlashVars(u"exit=true");
}

void TMainForm::Close() {
  closing_ = true;
  close();
  closed_ = true;
  // Being the main window, its closing ends the message loop.
  if (MainForm == this && app::Exists()) QCoreApplication::quit();
}

AnsiString TMainForm::IniFileName() {
  if (!gIniOverride.empty()) return gIniOverride;
  // ChangeFileExt: the extension of the file's name (not of a folder) is
  // replaced; a name without one gets ".ini" appended.
  AnsiString exe = fs1251::ExeName();
  const auto sep = exe.find_last_of("\\/");
  const auto dot = exe.rfind('.');
  if (dot != AnsiString::npos && (sep == AnsiString::npos || dot > sep)) exe.erase(dot);
  return exe + ".ini";
}

void TMainForm::SetIniFileNameForTests(const AnsiString& path) { gIniOverride = path; }

void TMainForm::Answer(const AnsiString& variable, const AnsiString& value) { AnswerText(variable + "=" + value); }

void TMainForm::AnswerText(const AnsiString& answer) {
  ++answers_;
  ShPlayer->SetFlashVars(text::AnsiToWide(answer));
}

void TMainForm::ShPlayerFSCommand(flash::TFlashPlayerControl*, const WideString& command, const WideString& args) {
  using Handler = void (TMainForm::*)(Command&);
  struct Entry {
    const char16_t* name;
    Handler handler;
    // The account and result commands work on the store; the other
    // commands never open it.
    bool usesStore = false;
    // The answer of a command that has one when it cannot do its work (its
    // store cannot be opened, or an error ends it): every such command is
    // answered on every path.
    const char* failure = nullptr;
    // Where the argument holds file names: the separator of its pieces and
    // which pieces are names (the first, or every odd one).
    char16_t nameSeparator = 0;
    bool oddPieces = false;
  };
  // Compared in this order, exactly and with case.
  static const Entry kCommands[] = {
      {u"debug", &TMainForm::CmdDebug},
      {u"askLogin", &TMainForm::CmdAskLogin, false, "askedLogin = nil"},
      {u"addUser", &TMainForm::CmdAddUser, true, "registred=false"},
      {u"validateUser", &TMainForm::CmdValidateUser, true, "validated=false"},
      {u"getUsersData", &TMainForm::CmdGetUsersData, true, "UsersData=nil"},
      {u"getUserResults", &TMainForm::CmdGetUserResults, true, "UserResults=nil"},
      {u"addTestResult", &TMainForm::CmdAddTestResult, true, "ResultAdded=false"},
      {u"deleteUser", &TMainForm::CmdDeleteUser, true, "UserDeleted=false"},
      {u"setPassword", &TMainForm::CmdSetPassword, true},
      {u"open_file", &TMainForm::CmdOpenFile, false, nullptr, u' '},
      {u"save_file", &TMainForm::CmdSaveFile, false, nullptr, u';', true},
      {u"save_test_to_html", &TMainForm::CmdSaveTestToHtml, false, nullptr, u'|'},
      {u"getUsersFiles", &TMainForm::CmdGetUsersFiles, false, "UsersFiles="},
      {u"app_exit", &TMainForm::CmdAppExit},
  };

  const Entry* entry = nullptr;
  for (const auto& e : kCommands)
    if (command == e.name) {
      entry = &e;
      break;
    }
  if (!entry) return;
  const unsigned answersBefore = answers_;
  const auto answerFailure = [&] {
    if (!entry->failure || answers_ != answersBefore) return;
    try {
      AnswerText(entry->failure);
    } catch (...) {
      // nothing more can reach the movie
    }
  };
  try {
    // A file name that code page 1251 cannot hold would be looked for (or
    // written) under another name: the user is told, and nothing is done.
    if (entry->nameSeparator) {
      const WideString bad = UnrepresentableName(args, entry->nameSeparator, entry->oddPieces);
      if (!bad.empty()) return ReportUnrepresentableName(bad);
    }
    const AnsiString argText = RemoveChars(text::WideToAnsi(args), "\"");
    TMediaObjects media;
    std::unique_ptr<TDBTransaction> db;
    // A connection is opened only for a command that works on the store, so
    // that the others are served while the file is held elsewhere (and while
    // another command's box is open). Opening waits for a held file as the
    // connection's lock retries allow.
    if (entry->usesStore && DatabaseAvailable) {
      try {
        db = std::make_unique<TDBTransaction>();
      } catch (...) {
        return answerFailure();
      }
    }
    Command c{argText, media, db.get()};
    (this->*entry->handler)(c);
  } catch (...) {
    // The command ends here: what it did stays done, a command with an
    // answer gets its failure answer, and nothing reaches the player.
    answerFailure();
  }
}

void TMainForm::CmdDebug(Command& c) { ShowMessage(c.args); }

void TMainForm::CmdOpenFile(Command& c) {
  TStringList pieces;
  SplitString(pieces, c.args, ' ');
  if (pieces.size() < 2) return;  // no media type: nothing to open
  const AnsiString mediaId = pieces.size() > 2 ? pieces[2] : AnsiString();
  ReportOpenResult(PlayerSet->OpenMedia(pieces[0], pieces[1], mediaId, CurrentUserFolder));
}
