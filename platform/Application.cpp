#include "platform/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

namespace app {
namespace {
int gArgc = 1;
char gArg0[] = "velmira";
char* gDefaultArgv[] = {gArg0, nullptr};
char** gArgv = gDefaultArgv;
// Made on demand; only a TApplicationScope ends it. Without one (a test
// program that never made its own) it is left to the end of the process:
// destroyed by a static destructor it would go after Qt's statics.
QApplication* gOwned = nullptr;
bool gTerminated = false;

void LoadQtTranslations(QApplication& application) {
  auto* translator = new QTranslator(&application);
  if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}
} // namespace

void SetArgs(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
}

QApplication& Instance() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  gOwned = new QApplication(gArgc, gArgv);
  LoadQtTranslations(*gOwned);
  return *gOwned;
}

bool Exists() { return QCoreApplication::instance() != nullptr; }

void ProcessMessages() {
  if (Exists()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Terminate() {
  gTerminated = true;
  if (Exists()) QCoreApplication::quit();
}

bool Terminated() { return gTerminated; }
void ResetTerminated() { gTerminated = false; }

TApplicationScope::TApplicationScope(int argc, char** argv) { SetArgs(argc, argv); }

TApplicationScope::~TApplicationScope() {
  if (!gOwned) return;
  // The windows that are left go first, while the application still exists.
  // (Deleting one may delete others that it owns.)
  QList<QPointer<QWidget>> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
  for (const QPointer<QWidget>& w : windows) delete w.data();
  delete gOwned;
  gOwned = nullptr;
}

} // namespace app
