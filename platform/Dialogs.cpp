#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/Files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <fstream>

namespace {

AnsiString gTitle;

// A window of the program that a box can belong to (menus and tool tips
// cannot).
bool IsProgramWindow(const QWidget* w) {
  if (!w || !w->isWindow() || !w->isVisible() || w->isMinimized()) return false;
  return w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
}

bool StaysOnTop(const QWidget* w) { return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// The window that a box or dialog belongs to: the dialog in front; else a
// window that stays on top (the active one if it does), since the window
// manager keeps a dialog above the window it belongs to; else the program's
// active window, else any window of the program shown; none before the
// first window.
QWidget* OwnerWindow() {
  if (QWidget* w = QApplication::activeModalWidget(); IsProgramWindow(w)) return w;
  QWidget* active = QApplication::activeWindow();
  if (IsProgramWindow(active) && StaysOnTop(active)) return active;
  QWidget* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!IsProgramWindow(w)) continue;
    if (StaysOnTop(w)) return w;
    if (!shown) shown = w;
  }
  return IsProgramWindow(active) ? active : shown;
}

bool OnTopWindowShown() {
  const auto windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return IsProgramWindow(w) && StaysOnTop(w); });
}

// Keeps a modal dialog in front while it runs: whenever the window system
// shows a window of the program (the dialog itself, once it is on the
// screen, or a window that a command served meanwhile shows or shows
// again), the dialog comes to the front with the focus.
class TKeepInFront : public QObject {
public:
  explicit TKeepInFront(QWidget* dialog) : QObject(dialog), dialog_(dialog) { qApp->installEventFilter(this); }
  ~TKeepInFront() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Expose || !watched->isWindowType() || pending_) return false;
    auto* window = static_cast<QWindow*>(watched);
    if (!window->isExposed() || !window->isTopLevel()) return false;
    const bool itself = window == dialog_->windowHandle();
    if (itself) {
      // The dialog itself: once, when it first comes on the screen.
      if (shown_) return false;
      shown_ = true;
    } else {
      // Another window of the program; not a menu, list or tip, and not one
      // of the dialog's own windows.
      if (window->type() != Qt::Window && window->type() != Qt::Dialog) return false;
      for (QWindow* p = window->transientParent(); p; p = p->transientParent())
        if (p == dialog_->windowHandle()) return false;
    }
    pending_ = true;
    QTimer::singleShot(0, this, [this, itself] {
      pending_ = false;
      // A box that the dialog itself opened stays in front of it; and while
      // the user works in another program, only a new dialog asks for the
      // front.
      if (QApplication::activeModalWidget() != dialog_) return;
      if (!itself && QGuiApplication::applicationState() != Qt::ApplicationActive) return;
      dialog_->raise();
      dialog_->activateWindow();
    });
    return false;
  }

private:
  QWidget* dialog_;
  bool pending_ = false;
  bool shown_ = false;
};

// A box or dialog made with OwnerWindow() as its parent. Its parent may go
// while it runs (a window closed by a command served in its message loop),
// taking the dialog with it; otherwise it is freed here.
template <class Dialog>
class TModal {
public:
  template <class... Args>
  explicit TModal(Args&&... args) : dialog_(new Dialog(std::forward<Args>(args)..., OwnerWindow())) {}
  ~TModal() { delete dialog_.data(); }
  TModal(const TModal&) = delete;
  TModal& operator=(const TModal&) = delete;

  Dialog* operator->() const { return dialog_.data(); }

  // Runs the dialog modal over the whole program, above every window of it,
  // with the focus. True when it was accepted and still exists.
  bool Exec() {
    Dialog* d = dialog_.data();
    d->setWindowModality(Qt::ApplicationModal);
    // Above the viewer windows, which stay on top of everything; a box
    // without a window of the program (a start that ends with it) also
    // above another running book's viewer windows.
    if (OnTopWindowShown() || !d->parentWidget()) d->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // (A request made before the window system shows the dialog goes
    // unheard.)
    auto* keep = new TKeepInFront(d);
    const int result = d->exec();
    if (dialog_) delete keep;
    return dialog_ && result == QDialog::Accepted;
  }

private:
  QPointer<Dialog> dialog_;
};

// A message box that copies its caption, text and button with Ctrl+C, as
// the system's boxes do on the desktops that the book was made for.
class TMessageBox : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->matches(QKeySequence::Copy)) {
      const QString line = QStringLiteral("---------------------------\n");
      QString copy = line + windowTitle() + '\n' + line + text() + '\n' + line;
      for (QAbstractButton* b : buttons()) copy += b->text().remove('&') + QStringLiteral("   ");
      copy = copy.trimmed() + '\n' + line;
      QGuiApplication::clipboard()->setText(copy);
      e->accept();
      return;
    }
    QMessageBox::keyPressEvent(e);
  }
};

void ShowBox(QMessageBox::Icon icon, const QString& caption, const AnsiString& text) {
  app::Instance();
  TModal<TMessageBox> box(icon, caption, text::ToQString(text), QMessageBox::Ok);
  box.Exec();
}

class QtDialogService : public IDialogService {
public:
  void MessageDlg(const AnsiString& text, TMsgDlgType kind) override {
    switch (kind) {
      case TMsgDlgType::mtWarning: ShowBox(QMessageBox::Warning, QStringLiteral("Warning"), text); break;
      case TMsgDlgType::mtError: ShowBox(QMessageBox::Critical, QStringLiteral("Error"), text); break;
      case TMsgDlgType::mtInformation:
        ShowBox(QMessageBox::Information, QStringLiteral("Information"), text);
        break;
    }
  }

  void ShowMessage(const AnsiString& text) override {
    app::Instance();
    QString caption = text::ToQString(gTitle);
    if (caption.isEmpty()) caption = QCoreApplication::applicationName();
    ShowBox(QMessageBox::NoIcon, caption, text);
  }

  std::optional<AnsiString> SaveDialog(const TSaveDialogOptions& o) override {
    app::Instance();
    TModal<QFileDialog> dlg;
    // Qt's own dialog, so that it stays above the viewer windows like the
    // boxes on every desktop.
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    if (!o.title.empty()) dlg->setWindowTitle(text::ToQString(o.title));
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    if (!o.defaultExt.empty()) dlg->setDefaultSuffix(text::ToQString(o.defaultExt));
    if (!o.filter.empty()) {
      QStringList filters;
      for (const AnsiString& f : SaveDialogNameFilters(o.filter)) filters << text::ToQString(f);
      dlg->setNameFilters(filters);
    }
    if (!o.fileName.empty()) dlg->selectFile(text::ToQString(o.fileName));
    if (!dlg.Exec() || dlg->selectedFiles().isEmpty()) return std::nullopt;
    // A path that the system gives: kept whole where code page 1251 cannot
    // write it.
    return fs1251::FromNative(QFile::encodeName(dlg->selectedFiles().front()).toStdString());
  }

  bool PrintDialog(QPrinter& printer) override {
    app::Instance();
    TModal<QPrintDialog> dlg(&printer);
    return dlg.Exec();
  }

  std::vector<AnsiString> Printers() override {
    std::vector<AnsiString> out;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) out.push_back(text::FromQString(name));
    return out;
  }
};

IDialogService* gReplacement = nullptr;

IDialogService& DefaultService() {
  static QtDialogService qt;
  return qt;
}

} // namespace

IDialogService& Dialogs() { return gReplacement ? *gReplacement : DefaultService(); }
void SetDialogService(IDialogService* service) { gReplacement = service; }
std::vector<AnsiString> SaveDialogNameFilters(const AnsiString& filter) {
  std::vector<AnsiString> parts;
  for (std::size_t from = 0;;) {
    const auto bar = filter.find('|', from);
    parts.push_back(filter.substr(from, bar == AnsiString::npos ? AnsiString::npos : bar - from));
    if (bar == AnsiString::npos) break;
    from = bar + 1;
  }
  std::vector<AnsiString> out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    AnsiString patterns = parts[i + 1];
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    const AnsiString& description = parts[i];
    const AnsiString inBrackets = "(" + patterns + ")";
    const auto endsWith = [&](const AnsiString& tail) {
      return description.size() >= tail.size() &&
             description.compare(description.size() - tail.size(), tail.size(), tail) == 0;
    };
    out.push_back(endsWith(inBrackets) ? description : description + " " + inBrackets);
  }
  return out;
}

void SetApplicationTitle(const AnsiString& title) { gTitle = title; }
AnsiString ApplicationTitle() { return gTitle; }

TRecordingDialogService::TRecordingDialogService(std::string logFile) : logFile_(std::move(logFile)) {}

void TRecordingDialogService::Record(const char* kind, const AnsiString& text) {
  boxes.push_back({kind, text});
  if (!logFile_.empty()) {
    std::ofstream f(logFile_, std::ios::app | std::ios::binary);
    f << kind << '\t' << text::AnsiToUtf8(text) << '\n';
  }
}

void TRecordingDialogService::MessageDlg(const AnsiString& text, TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning: Record("warning", text); break;
    case TMsgDlgType::mtError: Record("error", text); break;
    case TMsgDlgType::mtInformation: Record("information", text); break;
  }
}

void TRecordingDialogService::ShowMessage(const AnsiString& text) { Record("message", text); }

std::optional<AnsiString> TRecordingDialogService::SaveDialog(const TSaveDialogOptions& options) {
  saveRequests.push_back(options);
  auto answer = nextSavePath;
  nextSavePath.reset();
  return answer;
}

bool TRecordingDialogService::PrintDialog(QPrinter& printer) {
  ++printDialogs;
  if (!printAnswer) return false;
  if (printSetup) printSetup(printer);
  return true;
}

std::vector<AnsiString> TRecordingDialogService::Printers() { return printers; }
