/*
 * Operates a program on an X11 desktop as a user would, through command line tools such as
 * xdotool, xprop and xwininfo. Run starts each tool and returns what it prints; the other
 * functions build the command and read the answer out of the text. The waiting functions poll
 * until a deadline and report failure by their return value. UseDialog and AnswerBox join these
 * pieces: wait for a dialog, note whether it is in front, activate it if not, then act. That order
 * matters, because keys and typed text go to whichever window has the focus.
 */
#include "DesktopUser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

namespace testing_support::desktop {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(50);

// Makes one shell word of any text. Nothing can be escaped inside single quotes, so a quote in the
// text closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Hex(XWindow w) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%lx", w);
  return b;
}

// The window ids that an xprop line lists ("... window id # 0x600006, 0x...").
std::vector<XWindow> WindowIds(const std::string& line) {
  std::vector<XWindow> out;
  const auto hash = line.find('#');
  // A property that is not set gives a line without '#', and so an empty list.
  if (hash == std::string::npos) return out;
  static const std::regex id("0x[0-9a-fA-F]+");
  // Needs a name of its own: the regex iterators point into this string, and a temporary would be
  // gone before the loop body runs.
  const std::string tail = line.substr(hash);
  for (auto it = std::sregex_iterator(tail.begin(), tail.end(), id); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoul(it->str(), nullptr, 16));
  return out;
}

// A window that xwininfo cannot find counts as not viewable, so WaitUntilGone ends both for hidden
// and for destroyed windows.
bool Viewable(XWindow w) {
  int status = 0;
  const std::string info = Run("xwininfo -id " + Hex(w), &status);
  return status == 0 && info.find("IsViewable") != std::string::npos;
}

std::string Describe(XWindow w) { return Hex(w) + " \"" + Title(w) + "\""; }

// The window manager's view of a window, for the messages.
std::string State(XWindow w) {
  std::string state = Run("xprop -id " + Hex(w) + " _NET_WM_STATE WM_TRANSIENT_FOR");
  // Keeps the several property lines on one line of the failure message.
  std::replace(state.begin(), state.end(), '\n', ';');
  return state;
}

} // namespace

// Waits for the command to end and drops its error output, so a failed command often looks like an
// empty answer. Callers that must tell the two apart pass status. It receives the raw value of
// pclose, not the exit code: 0 means success, and -1 that the shell could not be started.
std::string Run(const std::string& command, int* status) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(p);
    if (status) *status = rc;
  } else if (status) {
    *status = -1;
  }
  return out;
}

std::string Title(XWindow w) {
  const std::string line = Run("xprop -id " + Hex(w) + " _NET_WM_NAME");
  const auto first = line.find('"');
  const auto last = line.rfind('"');
  // Covers a window without a title property as well as a line with a single quote mark.
  if (first == std::string::npos || last <= first) return {};
  std::string title;
  for (std::size_t i = first + 1; i < last; ++i) {
    // xprop puts a backslash before quotes and backslashes inside the title; skipping it leaves
    // the character itself.
    if (line[i] == '\\' && i + 1 < last) ++i;
    title += line[i];
  }
  return title;
}

pid_t WindowPid(XWindow w) {
  const std::string line = Run("xprop -id " + Hex(w) + " _NET_WM_PID");
  const auto eq = line.find('=');
  // The line reads like "_NET_WM_PID(CARDINAL) = 1234", and atol skips the blank after '='. A
  // window without the property gives -1, which matches no process.
  return eq == std::string::npos ? -1 : static_cast<pid_t>(std::atol(line.c_str() + eq + 1));
}

bool IsDialog(XWindow w) {
  return Run("xprop -id " + Hex(w) + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos;
}

bool StaysOnTop(XWindow w) {
  return Run("xprop -id " + Hex(w) + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

// The empty pattern makes xdotool list the windows under any title; the title is matched here
// instead. The match is a search, so "Save" also finds "Save as" unless the expression is anchored
// with ^ and $.
std::vector<XWindow> FindWindows(pid_t pid, const std::string& titleRegex) {
  const std::regex title(titleRegex, std::regex::extended);
  std::vector<XWindow> out;
  std::istringstream ids(Run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " ''"));
  for (std::string id; std::getline(ids, id);) {
    if (id.empty()) continue;
    // xdotool prints decimal ids, unlike the hexadecimal ones of xprop.
    const XWindow w = std::stoul(id);
    // Only windows that the window manager shows (no Qt helper windows).
    const auto stack = Stacking();
    if (std::find(stack.begin(), stack.end(), w) == stack.end()) continue;
    if (std::regex_search(Title(w), title)) out.push_back(w);
  }
  return out;
}

namespace {
std::optional<XWindow> WaitForShown(pid_t pid, const std::string& titleRegex, bool dialog,
                                    std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // The check comes before the deadline test, so even a timeout of zero looks once.
  do {
    for (XWindow w : FindWindows(pid, titleRegex))
      if (!dialog || IsDialog(w)) return w;
    std::this_thread::sleep_for(kPoll);
  } while (Clock::now() < end);
  return std::nullopt;
}
} // namespace

std::optional<XWindow> WaitForWindow(pid_t pid, const std::string& titleRegex, std::chrono::milliseconds timeout) {
  return WaitForShown(pid, titleRegex, false, timeout);
}

std::optional<XWindow> WaitForDialog(pid_t pid, const std::string& titleRegex, std::chrono::milliseconds timeout) {
  return WaitForShown(pid, titleRegex, true, timeout);
}

// The window manager lists its windows from bottom to top, and InFrontProblem relies on that
// order.
std::vector<XWindow> Stacking() { return WindowIds(Run("xprop -root _NET_CLIENT_LIST_STACKING")); }

XWindow ActiveWindow() {
  const auto ids = WindowIds(Run("xprop -root _NET_ACTIVE_WINDOW"));
  return ids.empty() ? 0 : ids.front();
}

// Returns an empty text when the window is in front. Only windows of the same process lying above
// it count as covering it; those of other programs are passed over. The window must also hold the
// focus.
std::string InFrontProblem(XWindow w, pid_t pid) {
  const auto stack = Stacking();
  const auto at = std::find(stack.begin(), stack.end(), w);
  if (at == stack.end()) return Describe(w) + " is not shown by the window manager";
  for (auto above = at + 1; above != stack.end(); ++above)
    if (WindowPid(*above) == pid) {
      const XWindow active = ActiveWindow();
      return Describe(w) + " lies behind " + Describe(*above) + " [" + State(w) + " / " + State(*above) +
             " / active " + Hex(active) + "]";
    }
  if (const XWindow active = ActiveWindow(); active != w)
    return Describe(w) + " has no focus; the active window is " + (active ? Describe(active) : "none");
  return {};
}

// Returns as soon as the window is in front, otherwise the problem seen last. The wait gives the
// window manager time to raise and focus a new window.
std::string WaitInFront(XWindow w, pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  std::string problem;
  do {
    problem = InFrontProblem(w, pid);
    if (problem.empty()) return problem;
    std::this_thread::sleep_for(kPoll);
  } while (Clock::now() < end);
  return problem;
}

void Activate(XWindow w) { Run("xdotool windowactivate --sync " + Hex(w)); }

// Asks the window to close, as its close button does. The program may answer with a question, so a
// caller that needs the window gone has to wait for that.
void Close(XWindow w) { Run("wmctrl -i -c " + Hex(w)); }

std::optional<unsigned> ScreenPixel(int x, int y) {
  const std::string out = Run("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                              " -depth 8 txt:-");
  // "# ImageMagick pixel enumeration: ...", then "0,0: (r,g,b)  #RRGGBB  srgb(...)".
  const auto line = out.find('\n');
  // The first line begins with '#' itself, so the colour is looked for only after the line break.
  // "#FF8000" comes back as 0xFF8000.
  const auto hash = line == std::string::npos ? line : out.find('#', line);
  if (hash == std::string::npos || out.size() < hash + 7) return std::nullopt;
  const std::string hex = out.substr(hash + 1, 6);
  if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return std::nullopt;
  return static_cast<unsigned>(std::stoul(hex, nullptr, 16));
}

bool WaitForScreen(int x, int y, unsigned rgb, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  do {
    // A failed reading is an empty optional and equals no colour, so it is simply tried again.
    if (ScreenPixel(x, y) == rgb) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < end);
  return false;
}

std::pair<int, int> ScreenSize() {
  int w = 0, h = 0;
  // If the tool gives no answer, both values stay 0.
  std::sscanf(Run("xdotool getdisplaygeometry").c_str(), "%d %d", &w, &h);
  return {w, h};
}

std::optional<Area> ClientArea(XWindow w) {
  int status = 0;
  const std::string info = Run("xwininfo -id " + Hex(w), &status);
  if (status != 0) return std::nullopt;
  const auto field = [&](const std::string& name) -> std::optional<int> {
    const auto at = info.find(name + ":");
    if (at == std::string::npos) return std::nullopt;
    // Skips the name and its colon; atoi passes over the blanks before the number.
    return std::atoi(info.c_str() + at + name.size() + 1);
  };
  const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
  const auto width = field("Width"), height = field("Height");
  if (!x || !y || !width || !height) return std::nullopt;
  return Area{*x, *y, *width, *height};
}

bool WaitUntilGone(XWindow w, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // The window is looked at before the clock, so one that is already gone gives true even with a
  // timeout of zero.
  while (Viewable(w)) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

void Click(int x, int y) {
  Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void Key(const std::string& keys) { Run("xdotool key --clearmodifiers " + keys); }
// The "--" ends the options, so a text that begins with a dash is typed and not taken as one.
void Type(const std::string& text) { Run("xdotool type --delay 20 -- " + Quote(text)); }

// The problem is recorded before Activate repairs it, and use runs in either case. The caller
// therefore gets the dialog dealt with and still learns that a user would not have reached it.
std::string UseDialog(pid_t pid, const std::string& titleRegex, const std::function<void()>& use,
                      std::chrono::milliseconds timeout) {
  const auto w = WaitForDialog(pid, titleRegex, timeout);
  if (!w) return "no dialog \"" + titleRegex + "\" was shown";
  const std::string problem = WaitInFront(*w, pid);
  if (!problem.empty()) Activate(*w);
  use();
  return problem;
}

std::optional<ShownBox> AnswerBox(pid_t pid, const std::string& titleRegex, std::chrono::milliseconds timeout) {
  const auto w = WaitForDialog(pid, titleRegex, timeout);
  if (!w) return std::nullopt;
  ShownBox box;
  box.window = *w;
  box.title = Title(*w);
  box.problem = WaitInFront(*w, pid);
  box.onTop = StaysOnTop(*w);
  // A box that the user cannot reach is brought forward so that it can be
  // answered at all (the test fails on its problem).
  if (!box.problem.empty()) Activate(*w);
  // A message box copies its caption, text and buttons with Ctrl+C:
  // "---\ncaption\n---\ntext\n---\nOK\n---" (lines of dashes). Pressed
  // again until the clipboard holds this box's copy.
  const auto end = Clock::now() + std::chrono::seconds(10);
  // The copy starts with a dashed line, so piece 0 is empty, piece 1 the caption and piece 2 the
  // text.
  std::vector<std::string> pieces;
  do {
    Key("ctrl+c");
    std::this_thread::sleep_for(kPoll);
    // The clipboard may still hold an older copy, so each round starts again from nothing.
    pieces.clear();
    std::istringstream copy(Run("xclip -selection clipboard -o"));
    std::string piece;
    for (std::string line; std::getline(copy, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Three or more dashes alone on a line separate the pieces. The length test keeps empty
      // lines, which also contain nothing but dashes, as part of the text.
      if (line.find_first_not_of('-') == std::string::npos && line.size() >= 3) {
        pieces.push_back(piece);
        piece.clear();
      } else {
        piece += (piece.empty() ? "" : "\n") + line;
      }
    }
    if (pieces.size() >= 3 && pieces[1] == box.title) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (Clock::now() < end);
  // If no matching copy arrived in time the text stays empty, and the box is answered all the same
  // so that it does not block what follows.
  if (pieces.size() >= 3 && pieces[1] == box.title) box.text = pieces[2];
  Key("Return");
  WaitUntilGone(*w, timeout);  // answered: the box goes away
  return box;
}

} // namespace testing_support::desktop
