// The main window: one Flash player that plays the book's menu movie
// "start.swf", and the dispatcher of the movie's commands.
#pragma once

#include "platform/Text.h"

#include <QWidget>

#include <memory>
#include <string>

namespace flash { class TFlashPlayerControl; }
class TPlayerSet;
class TMediaObjects;
class TDBTransaction;

class TMainForm : public QWidget {
  Q_OBJECT
public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  flash::TFlashPlayerControl* ShPlayer = nullptr;
  std::unique_ptr<TPlayerSet> PlayerSet;

  // The OnFSCommand handler of ShPlayer: serves one command of the movie.
  void ShPlayerFSCommand(flash::TFlashPlayerControl* sender, const WideString& command, const WideString& args);

  // Closes the window for real (the end of the program), unlike the close
  // button, which only asks the movie.
  void Close();
  bool Closed() const { return closed_; }

  // The ini file: the executable's path with its extension made ".ini".
  static AnsiString IniFileName();
  static void SetIniFileNameForTests(const AnsiString& path);

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void FormCreate();
  void FormActivate();
  void FormDestroy();

  // One command's work, with the objects that the frame made for it.
  struct Command {
    AnsiString args;
    TMediaObjects& media;
    TDBTransaction* db;  // null without a database
  };
  void Answer(const AnsiString& variable, const AnsiString& value);
  // The whole text handed to the movie as the command's answer.
  void AnswerText(const AnsiString& answer);
  void CmdDebug(Command& c);
  void CmdAskLogin(Command& c);
  void CmdAddUser(Command& c);
  void CmdValidateUser(Command& c);
  void CmdGetUsersData(Command& c);
  void CmdGetUserResults(Command& c);
  void CmdAddTestResult(Command& c);
  void CmdDeleteUser(Command& c);
  void CmdSetPassword(Command& c);
  void CmdOpenFile(Command& c);
  void CmdSaveFile(Command& c);
  void CmdSaveTestToHtml(Command& c);
  void CmdGetUsersFiles(Command& c);
  void CmdAppExit(Command& c);

  bool closed_ = false;
  bool closing_ = false;
  unsigned answers_ = 0;  // answers given so far, so that a failing command answers once
};

// Process-wide state of the main window's unit.
extern TMainForm* MainForm;
extern bool DatabaseAvailable;
extern int CurrentUserId;
extern AnsiString CurrentUserFolder;
extern bool FirstActivation;

// The main window's caption and the application's title.
AnsiString ProgramTitle();

// Hands the player engine its code from the program's resource "FLASHOCX";
// shows the error box and requests termination when that fails.
void PrepareFlashCode();
// The error box of a folder for the user's run-time files (native path, the
// system's reason) that cannot be used.
void ReportRuntimeFolder(const std::string& folder, const std::string& reason);
