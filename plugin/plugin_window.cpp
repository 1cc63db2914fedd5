// NPORVN32: our window inside the browser's and the messages it handles.
#include "plugin/plugin_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/tick.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_link.h"

namespace {

// A browser window that went away under us must not end the browser: X
// errors on our own connections are ignored, the browser's go to its handler.
std::vector<Display*> g_our_displays;
XErrorHandler g_previous_handler = nullptr;

int IgnoreOurXErrors(Display* display, XErrorEvent* error) {
  for (Display* ours : g_our_displays) {
    if (ours == display) return 0;
  }
  return g_previous_handler != nullptr ? g_previous_handler(display, error) : 0;
}

Display* AsDisplay(_XDisplay* display) { return display; }

gboolean OnConnectionReady(gint, GIOCondition, gpointer data) {
  static_cast<CPluginWnd*>(data)->Dispatch();
  return G_SOURCE_CONTINUE;
}

// Reads up to `limit` bytes of a text property of `window`, removing it.
bool ReadTextProperty(Display* display, Window window, Atom property, std::size_t limit,
                      std::string* out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long words = static_cast<long>((limit + 3) / 4);
  if (XGetWindowProperty(display, window, property, 0, words, True, XA_STRING, &type, &format,
                         &count, &after, &data) != Success) {
    return false;
  }
  bool ok = data != nullptr && type == XA_STRING && format == 8;
  if (ok) out->assign(reinterpret_cast<const char*>(data), count);
  if (data != nullptr) XFree(data);
  return ok;
}

// The n-th NUL-ended text of `data` (at most `limit` characters), or false.
bool NthText(const std::string& data, int n, std::size_t limit, std::string* out) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t end = data.find('\0', start);
    if (end == std::string::npos) return false;
    start = end + 1;
  }
  std::size_t end = data.find('\0', start);
  if (end == std::string::npos || end - start > limit) return false;
  out->assign(data, start, end - start);
  return true;
}

// The key message parameter a window would get: repeat count 1, the key's
// scan code, and for a release the previous-state and transition bits.
std::uintptr_t KeyParameter(unsigned int scanCode, bool release) {
  std::uintptr_t lparam = 1u | (scanCode << 16);
  if (release) lparam |= (1u << 30) | (1u << 31);
  return lparam;
}

constexpr unsigned int kSpaceScanCode = 0x39;

// A 32-bit word of a client message: Xlib widens it with its sign.
unsigned long Word(long value) { return static_cast<unsigned long>(value) & 0xFFFFFFFFul; }

// The viewer's frame named by a hello.
WindowHandle HelloFrame(const XEvent& event) { return Word(event.xclient.data.l[1]); }

}  // namespace

CPluginWnd::CPluginWnd(WindowHandle browserWindow, NPP instance)
    : instance_(instance), browserWindow_(browserWindow) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  display_ = display;
  g_our_displays.push_back(display);
  XErrorHandler previous = XSetErrorHandler(IgnoreOurXErrors);
  if (previous != IgnoreOurXErrors) g_previous_handler = previous;
  Window root = None;
  int x = 0;
  int y = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (XGetGeometry(display, browserWindow, &root, &x, &y, &width_, &height_, &border, &depth) ==
      0) {
    return;
  }
  Window window = XCreateSimpleWindow(display, browserWindow, 0, 0, width_ ? width_ : 1,
                                      height_ ? height_ : 1, 0, 0, 0);
  XSync(display, False);
  if (window == None) return;
  window_ = window;
  messageAtom_ = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  urlAtom_ = XInternAtom(display, URL_REQUEST_PROPERTY, False);
  statusAtom_ = XInternAtom(display, STATUS_TEXT_PROPERTY, False);
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  // The browser's window: its size for ours, and the keys that reach it.
  XSelectInput(display, browserWindow, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
  XMapWindow(display, window);
  XSync(display, False);
  source_ = g_unix_fd_add(ConnectionNumber(display), G_IO_IN, OnConnectionReady, this);
}

CPluginWnd::~CPluginWnd() {
  if (source_ != 0) g_source_remove(source_);
  Display* display = AsDisplay(display_);
  if (display == nullptr) return;
  if (window_ != 0) {
    XSelectInput(display, browserWindow_, NoEventMask);
    // Our window goes, and the viewer's frame inside it: the viewer notices
    // and ends itself.
    XDestroyWindow(display, window_);
  }
  XSync(display, False);
  XCloseDisplay(display);
  std::erase(g_our_displays, display);
}

void CPluginWnd::SetViewer(WindowHandle frame) {
  viewer_ = frame;
  parentBridge_.viewer = frame;
}

WindowHandle CPluginWnd::FirstChild() const {
  Display* display = AsDisplay(display_);
  if (display == nullptr || window_ == 0) return 0;
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  WindowHandle first = 0;
  if (XQueryTree(display, window_, &root, &parent, &children, &count) != 0 && count > 0) {
    first = children[0];
  }
  if (children != nullptr) XFree(children);
  return first;
}

WindowHandle CPluginWnd::WaitForHello(int process, int timeLimitMs) {
  Display* display = AsDisplay(display_);
  if (display == nullptr || window_ == 0) return 0;
  struct Filter {
    Window window;
    Atom type;
  } filter{static_cast<Window>(window_), static_cast<Atom>(messageAtom_)};
  auto isHello = [](Display*, XEvent* event, XPointer arg) -> Bool {
    auto* f = reinterpret_cast<Filter*>(arg);
    return event->type == ClientMessage && event->xclient.window == f->window &&
           event->xclient.message_type == f->type &&
           Word(event->xclient.data.l[0]) == PLUGIN_MSG_HELLO;
  };
  std::uint32_t started = TickCount();
  for (;;) {
    XEvent event;
    if (XCheckIfEvent(display, &event, isHello, reinterpret_cast<XPointer>(&filter))) {
      return HelloFrame(event);
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == process) {
      // Ended (or not ours to wait on): one last look at what it posted.
      XSync(display, False);
      if (XCheckIfEvent(display, &event, isHello, reinterpret_cast<XPointer>(&filter))) {
        return HelloFrame(event);
      }
      return 0;
    }
    long left = timeLimitMs - static_cast<long>(TickCount() - started);
    if (left <= 0) return 0;
    pollfd ready{ConnectionNumber(display), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left < 20 ? left : 20));
    XEventsQueued(display, QueuedAfterReading);
  }
}

void CPluginWnd::Dispatch() {
  Display* display = AsDisplay(display_);
  if (display == nullptr) return;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case ClientMessage:
        if (event.xclient.window == window_ && event.xclient.message_type == messageAtom_ &&
            event.xclient.format == 32) {
          HandleMessage(Word(event.xclient.data.l[0]), Word(event.xclient.data.l[1]),
                        Word(event.xclient.data.l[2]));
        }
        break;
      case Expose:
        // We draw nothing: the viewer's frame covers the window.
        if (event.xexpose.window == window_ && event.xexpose.count == 0) {
          PostToViewer(PLUGIN_MSG_REPAINT, 0, 0);
        }
        break;
      case ConfigureNotify:
        if (event.xconfigure.window == browserWindow_) {
          XResizeWindow(display, window_, event.xconfigure.width > 0 ? event.xconfigure.width : 1,
                        event.xconfigure.height > 0 ? event.xconfigure.height : 1);
        } else if (event.xconfigure.window == window_) {
          unsigned int width = static_cast<unsigned int>(event.xconfigure.width);
          unsigned int height = static_cast<unsigned int>(event.xconfigure.height);
          if (width != width_ || height != height_) {
            width_ = width;
            height_ = height;
            PostToViewer(PLUGIN_MSG_FIT, 0, 0);
          }
        }
        break;
      case KeyPress:
      case KeyRelease: {
        // Only the space key is the viewer's; the others stay the page's.
        KeySym key = XLookupKeysym(&event.xkey, 0);
        if (key == XK_space && parentBridge_.viewer != 0) {
          bool release = event.type == KeyRelease;
          PostWindowMessage(parentBridge_.viewer,
                            release ? WINDOW_MESSAGE_KEYUP : WINDOW_MESSAGE_KEYDOWN,
                            VIRTUAL_KEY_SPACE, KeyParameter(kSpaceScanCode, release));
        }
        break;
      }
      default:
        break;
    }
  }
}

void CPluginWnd::HandleMessage(unsigned long message, unsigned long, unsigned long lparam) {
  if (message == PLUGIN_MSG_STATUS) {
    HandleStatus(lparam);
  } else if (message == PLUGIN_MSG_GETURL) {
    HandleUrlRequest(lparam);
  }
  // A hello after the wait (a viewer that answered too late) is not taken:
  // that viewer has already been stopped.
}

void CPluginWnd::HandleStatus(unsigned long property) {
  if (property != statusAtom_) return;
  std::string text;
  if (!ReadTextProperty(AsDisplay(display_), window_, property, 256, &text)) return;
  text.resize(std::min(text.find('\0'), std::size_t{255}));
  NPN_Status(instance_, text.c_str());
}

int CPluginWnd::HandleUrlRequest(unsigned long property) {
  if (property != urlAtom_) return 0;
  std::string data;
  std::string url;
  std::string target;
  if (!ReadTextProperty(AsDisplay(display_), window_, property, 2 * 260, &data)) return 0;
  if (!NthText(data, 0, 259, &url) || !NthText(data, 1, 259, &target)) return 0;
  // A request always names the frame it opens in.
  if (url.empty() || target.empty()) return 0;
  auto* record = static_cast<PluginInstance*>(instance_->pdata);
  char full[260];
  if (!ResolveLinkUrl(record != nullptr ? record->baseUrl : "", url.c_str(), full, sizeof full)) {
    return 0;
  }
  return NPN_GetURL(instance_, full, target.c_str()) == NPERR_NO_ERROR ? 1 : 0;
}

void CPluginWnd::PostToViewer(std::uint32_t message, std::uintptr_t wparam,
                              std::uintptr_t lparam) {
  if (viewer_ != 0) PostWindowMessage(viewer_, message, wparam, lparam);
}
