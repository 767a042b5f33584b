#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/Files.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdlib>
#include <fstream>

namespace {

AnsiString gTitle;

class QtDialogService : public IDialogService {
public:
  void MessageDlg(const AnsiString& text, TMsgDlgType kind) override {
    app::Instance();
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString caption = QStringLiteral("Warning");
    switch (kind) {
      case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; caption = QStringLiteral("Warning"); break;
      case TMsgDlgType::mtError: icon = QMessageBox::Critical; caption = QStringLiteral("Error"); break;
      case TMsgDlgType::mtInformation: icon = QMessageBox::Information; caption = QStringLiteral("Information"); break;
    }
    QMessageBox box(icon, caption, text::ToQString(text), QMessageBox::Ok);
    box.exec();
  }

  void ShowMessage(const AnsiString& text) override {
    app::Instance();
    QString caption = text::ToQString(gTitle);
    if (caption.isEmpty()) caption = QCoreApplication::applicationName();
    QMessageBox box(QMessageBox::NoIcon, caption, text::ToQString(text), QMessageBox::Ok);
    box.exec();
  }

  std::optional<AnsiString> SaveDialog(const TSaveDialogOptions& o) override {
    app::Instance();
    QFileDialog dlg(nullptr, text::ToQString(o.title));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!o.defaultExt.empty()) dlg.setDefaultSuffix(text::ToQString(o.defaultExt));
    if (!o.filter.empty()) {
      // "Description|*.ext|Other|*.x" pairs become Qt name filters.
      QStringList parts = text::ToQString(o.filter).split('|');
      QStringList filters;
      for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1].replace(';', ' ') + ")";
      dlg.setNameFilters(filters);
    }
    if (!o.fileName.empty()) dlg.selectFile(text::ToQString(o.fileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    // A path that the system gives: kept whole where code page 1251 cannot
    // write it.
    return fs1251::FromNative(QFile::encodeName(dlg.selectedFiles().front()).toStdString());
  }

  std::optional<AnsiString> PrintDialog() override {
    app::Instance();
    QPrinter printer;
    QPrintDialog dlg(&printer);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return text::FromQString(printer.printerName());
  }

  std::vector<AnsiString> Printers() override {
    std::vector<AnsiString> out;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) out.push_back(text::FromQString(name));
    return out;
  }
};

IDialogService* gReplacement = nullptr;

IDialogService& DefaultService() {
  // A run with VELMIRA_DIALOG_LOG set records its boxes into that file and
  // answers them at once (the program's own end-to-end tests use it).
  if (const char* log = std::getenv("VELMIRA_DIALOG_LOG"); log && *log) {
    static TRecordingDialogService recording(log);
    return recording;
  }
  static QtDialogService qt;
  return qt;
}

} // namespace

IDialogService& Dialogs() { return gReplacement ? *gReplacement : DefaultService(); }
void SetDialogService(IDialogService* service) { gReplacement = service; }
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

std::optional<AnsiString> TRecordingDialogService::PrintDialog() {
  ++printDialogs;
  if (!printAnswer) return std::nullopt;
  return printChoice;
}

std::vector<AnsiString> TRecordingDialogService::Printers() { return printers; }
