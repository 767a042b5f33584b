// Every message box, save and print dialog and the printer list go through
// one service, so that tests can replace it and record what would be shown.
#pragma once

#include "Text.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPrinter;

enum class TMsgDlgType { mtWarning, mtError, mtInformation };

struct TSaveDialogOptions {
  AnsiString title;
  AnsiString fileName;     // proposed name
  AnsiString filter;       // "Description|*.ext" pairs as the caller gives them
  AnsiString defaultExt;
};

// The program's own service shows every box and dialog above every window of
// the program (also the viewer windows, which stay on top), with the focus,
// modal over the whole program and belonging to its window in front.
class IDialogService {
public:
  virtual ~IDialogService() = default;
  // A modal box with one OK button.
  virtual void MessageDlg(const AnsiString& text, TMsgDlgType kind) = 0;
  // A plain box carrying the application's title.
  virtual void ShowMessage(const AnsiString& text) = 0;
  // The chosen path, or nullopt when the user cancelled.
  virtual std::optional<AnsiString> SaveDialog(const TSaveDialogOptions& options) = 0;
  // Lets the user set up the printer (the printer itself, copies,
  // orientation, paper, page range, printing to a file): true when the user
  // confirmed; the caller then prints on the printer so set up.
  virtual bool PrintDialog(QPrinter& printer) = 0;
  // Names of the installed printers.
  virtual std::vector<AnsiString> Printers() = 0;
};

// The service in use; the program's own (Qt) one unless a test replaced it.
IDialogService& Dialogs();
// Installs a replacement (nullptr restores the default). Not owned.
void SetDialogService(IDialogService* service);

// The name filters of a save dialog for a "Description|*.ext|..." filter:
// each description with its patterns in brackets, unless it ends with them
// already ("Pictures (*.jpg)" and "*.jpg" give "Pictures (*.jpg)").
std::vector<AnsiString> SaveDialogNameFilters(const AnsiString& filter);

// The application's title, carried by plain boxes.
void SetApplicationTitle(const AnsiString& title);
AnsiString ApplicationTitle();

inline void MessageDlg(const AnsiString& text, TMsgDlgType kind) { Dialogs().MessageDlg(text, kind); }
inline void ShowMessage(const AnsiString& text) { Dialogs().ShowMessage(text); }

// A service that records every box and answers at once, for tests; with a
// log file each box is also appended to it as a line "kind<TAB>text" in
// UTF-8, kind one of warning, error, information, message.
class TRecordingDialogService : public IDialogService {
public:
  struct Box {
    AnsiString kind; // "warning", "error", "information", "message"
    AnsiString text;
  };
  explicit TRecordingDialogService(std::string logFile = {});
  void MessageDlg(const AnsiString& text, TMsgDlgType kind) override;
  void ShowMessage(const AnsiString& text) override;
  std::optional<AnsiString> SaveDialog(const TSaveDialogOptions& options) override;
  bool PrintDialog(QPrinter& printer) override;
  std::vector<AnsiString> Printers() override;

  std::vector<Box> boxes;
  std::vector<TSaveDialogOptions> saveRequests;
  std::optional<AnsiString> nextSavePath;  // answer of the next SaveDialog
  bool printAnswer = false;      // the user confirms printing
  std::function<void(QPrinter&)> printSetup;  // ... after these choices (none: as it was)
  std::vector<AnsiString> printers;
  int printDialogs = 0;

private:
  void Record(const char* kind, const AnsiString& text);
  std::string logFile_;
};
