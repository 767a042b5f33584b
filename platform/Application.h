// The application object of the program: the one GUI thread's message loop,
// the title, and the termination request. The Qt application object is
// created on demand, so that the start code can do its first checks (and show
// their boxes) before the application is initialized.
#pragma once

#include "platform/Text.h"

class QApplication;

namespace app {

// Keeps the command line for the Qt application object made later.
void SetArgs(int argc, char** argv);
// The application object, created now when there is none yet. It loads Qt's
// own translations for the user's language, so that the standard dialogs
// speak it.
QApplication& Instance();
bool Exists();

// The lifetime of the program's application object: made by the program's
// entry before anything else, it ends the application object made on demand
// (with the windows that are still there) when the entry returns, on every
// path. Qt's own static objects, some of them made while a box is shown, go
// later at exit and must outlive the application object.
class TApplicationScope {
public:
  TApplicationScope(int argc, char** argv);
  ~TApplicationScope();
  TApplicationScope(const TApplicationScope&) = delete;
  TApplicationScope& operator=(const TApplicationScope&) = delete;
};

// Handles the pending events and returns at once.
void ProcessMessages();
// Asks the program to end: the message loop ends at its next pass.
void Terminate();
bool Terminated();
void ResetTerminated();

} // namespace app
