#include "platform/Desktop.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace desktop {

namespace {

// How long the window manager may take to announce a frame.
constexpr int kFrameAnswerMs = 2000;

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : XCB_ATOM_NONE;
}

xcb_window_t Root(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return setup ? xcb_setup_roots_iterator(setup).data->root : XCB_WINDOW_NONE;
}

// The window manager lists the atom among the hints it supports.
bool Supported(xcb_connection_t* c, xcb_atom_t atom) {
  const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root(c), supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!r || r->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
  const int n = xcb_get_property_value_length(r.get()) / 4;
  return std::find(atoms, atoms + n, atom) != atoms + n;
}

bool ReadExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents, QMargins& out) {
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 16) return false;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  // left, right, top, bottom
  out = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
  return true;
}

// Asks the window manager for the frame it gives a decorated window, on a
// window of our own that is never shown (the windows that the program shows
// are left as they are until they are shown). Its window manager draws one
// frame for every decorated window that may be resized, and one for every
// window of a fixed size (without the grips to resize it); each is asked
// for once.
QMargins RequestedExtents(bool fixedSize) {
  static bool asked[2] = {false, false};
  static QMargins answer[2];
  if (asked[fixedSize]) return answer[fixedSize];
  xcb_connection_t* c = Connection();
  if (!c) return {};
  asked[fixedSize] = true;
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !Supported(c, request)) return {};
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, Root(c), 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  if (fixedSize) {
    // WM_NORMAL_HINTS: flags (PMinSize | PMaxSize), 4 unused fields, the
    // minimum and the maximum size, then fields not given.
    std::uint32_t hints[18] = {16 | 32, 0, 0, 0, 0, 100, 100, 100, 100};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
  }
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = probe;
  event.type = request;
  xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  const QDeadlineTimer deadline(kFrameAnswerMs);
  QMargins m;
  bool known = false;
  while (!(known = ReadExtents(c, probe, extents, m)) && !deadline.hasExpired()) QThread::msleep(2);
  xcb_destroy_window(c, probe);
  xcb_flush(c);
  if (known) answer[fixedSize] = m;
  return answer[fixedSize];
}

} // namespace

QMargins FrameExtents(QWidget* w) {
  if (!w || !w->isWindow() || w->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
  if (w->isVisible() && w->windowHandle()) {
    const QMargins shown = w->windowHandle()->frameMargins();
    if (!shown.isNull()) return shown;
  }
  return RequestedExtents(w->minimumSize() == w->maximumSize());
}

QSize OuterSize(QWidget* w) {
  if (!w) return {};
  const QMargins m = FrameExtents(w);
  return w->size().grownBy(m);
}

void SetOuterSize(QWidget* w, const QSize& outer) {
  if (!w) return;
  const QMargins m = FrameExtents(w);
  w->resize(outer.shrunkBy(m).expandedTo(QSize(1, 1)));
}

Qt::WindowStates WindowManagerState(QWidget* w) {
  if (!w) return Qt::WindowNoState;
  xcb_connection_t* c = Connection();
  if (!c || !w->windowHandle() || !w->windowHandle()->handle()) return w->windowState();
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, static_cast<xcb_window_t>(w->windowHandle()->winId()), state, XCB_ATOM_ATOM, 0, 64),
      nullptr));
  if (!r || r->format != 32) return w->windowState();
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
  const int n = xcb_get_property_value_length(r.get()) / 4;
  auto has = [&](const char* name) {
    const xcb_atom_t a = Atom(c, name);
    return std::find(atoms, atoms + n, a) != atoms + n;
  };
  Qt::WindowStates out = Qt::WindowNoState;
  if (has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ")) out |= Qt::WindowMaximized;
  if (has("_NET_WM_STATE_FULLSCREEN")) out |= Qt::WindowFullScreen;
  if (has("_NET_WM_STATE_HIDDEN")) out |= Qt::WindowMinimized;
  return out;
}

void MoveFrameTo(QWidget* w, const QPoint& p) {
  if (!w) return;
  // A window not made yet is placed by its frame when it is first shown;
  // an existing one is told that the point is its frame's.
  QWindow* native = w->windowHandle();
  if (native && native->handle())
    native->setFramePosition(p);
  else
    w->move(p);
}

bool PointerButtonHeld() {
  xcb_connection_t* c = Connection();
  if (!c) return QGuiApplication::mouseButtons() != Qt::NoButton;
  Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(c, xcb_query_pointer(c, Root(c)), nullptr));
  constexpr std::uint16_t buttons =
      XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
  return r && (r->mask & buttons) != 0;
}

} // namespace desktop
