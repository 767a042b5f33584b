#include "platform/Application.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace app {
namespace {
int gArgc = 1;
char gArg0[] = "velmira";
char* gDefaultArgv[] = {gArg0, nullptr};
char** gArgv = gDefaultArgv;
std::unique_ptr<QApplication> gOwned;
bool gTerminated = false;
} // namespace

void SetArgs(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
}

QApplication& Instance() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  gOwned = std::make_unique<QApplication>(gArgc, gArgv);
  // Freed at exit before Qt's own static objects that it still uses (left
  // to the destructor of gOwned it would go after them, and crash).
  std::atexit([] { gOwned.reset(); });
  return *gOwned;
}

void DestroyInstance() { gOwned.reset(); }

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

} // namespace app
