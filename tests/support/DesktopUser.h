// The user at the virtual desktop (with-desktop.sh): finds the program's
// windows as the window manager shows them, checks that a box or dialog lies
// in front of every other window of the program and has the focus, reads a
// box's text and answers it with the keyboard, as a user would. Uses the
// desktop tools xdotool, xprop and xclip; every wait is for a condition,
// with a generous time-out.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using XWindow = unsigned long;

struct ShownBox {
  XWindow window = 0;
  std::string title;    // the window's caption, UTF-8
  std::string text;     // a message box's text (its Ctrl+C copy), UTF-8
  std::string problem;  // empty when it lay in front of the program's windows with the focus
  bool onTop = false;   // the window manager keeps it above the windows of other programs
};

namespace desktop {

// Runs a shell command line; its standard output.
std::string Run(const std::string& command, int* status = nullptr);

// The visible windows of process pid whose caption matches the (extended)
// regular expression, as xdotool finds them.
std::vector<XWindow> FindWindows(pid_t pid, const std::string& titleRegex);
// Waits until such a window is shown; nullopt on time-out.
std::optional<XWindow> WaitForWindow(pid_t pid, const std::string& titleRegex,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
// The same for a dialog window (a box, a save or print dialog).
std::optional<XWindow> WaitForDialog(pid_t pid, const std::string& titleRegex,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
bool IsDialog(XWindow w);
// The window manager keeps w above the windows that do not stay on top
// (_NET_WM_STATE_ABOVE).
bool StaysOnTop(XWindow w);

std::string Title(XWindow w);
// The managed windows from the bottom to the top (_NET_CLIENT_LIST_STACKING).
std::vector<XWindow> Stacking();
XWindow ActiveWindow();
pid_t WindowPid(XWindow w);

// Empty when w lies above every other window of process pid and is the
// active (focused) window; otherwise what is wrong.
std::string InFrontProblem(XWindow w, pid_t pid);
// Waits (the window manager needs a moment) until w is in front; the last
// problem on time-out, empty on success.
std::string WaitInFront(XWindow w, pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// What the user does with a window: bring it forward (a click on it), or
// close it with its close button.
void Activate(XWindow w);
void Close(XWindow w);

// The screen's colour at a point (0xRRGGBB), as the X server shows it;
// nullopt when it cannot be read.
std::optional<unsigned> ScreenPixel(int x, int y);
// Waits until the screen shows the colour at the point.
bool WaitForScreen(int x, int y, unsigned rgb, std::chrono::milliseconds timeout = std::chrono::seconds(90));
// The screen's width and height.
std::pair<int, int> ScreenSize();

// A window's client area in screen pixels (without the frame the window
// manager draws); nullopt when the window is gone.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Area> ClientArea(XWindow w);
// Waits until w is no longer shown.
bool WaitUntilGone(XWindow w, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A real click of the left button at a screen point.
void Click(int x, int y);

// Keys as xdotool names them ("Return", "ctrl+alt+s"), typed to the focused
// window; text typed as it stands.
void Key(const std::string& keys);
void Type(const std::string& text);

// Waits for a dialog of process pid with a caption matching titleRegex,
// checks that it is in front with the focus, then lets `use` work it (type,
// press keys). Empty when all was well; otherwise what was wrong.
std::string UseDialog(pid_t pid, const std::string& titleRegex, const std::function<void()>& use,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Waits for a box of process pid with a caption matching titleRegex, checks
// that it is in front with the focus, reads its text and presses Enter
// (its button OK). nullopt when no such box was shown in time.
std::optional<ShownBox> AnswerBox(pid_t pid, const std::string& titleRegex,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace desktop
} // namespace testing_support
