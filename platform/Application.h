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
// The application object, created now when there is none yet.
QApplication& Instance();
bool Exists();
// Frees the application object made by Instance() (the end of main: the
// web engine must shut down while the program's statics are still there).
void DestroyInstance();

// Handles the pending events and returns at once.
void ProcessMessages();
// Asks the program to end: the message loop ends at its next pass.
void Terminate();
bool Terminated();
void ResetTerminated();

} // namespace app
