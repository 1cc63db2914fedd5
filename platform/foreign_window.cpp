#include "platform/foreign_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/tick.h"

struct ForeignChildWindow {
  ForeignWindowEvents events;
  Display* display = nullptr;
  Window outer = None;
  Window window = None;
  unsigned int source = 0;
  Atom messageAtom = None;
  SealedLink* link = nullptr;
  unsigned int width = 0;
  unsigned int height = 0;
  // What the text properties of our window held when last read, by their
  // atoms; a property is read again only after it has changed, so a message
  // naming it costs nothing more than its seal unless someone wrote to it.
  struct KnownText {
    bool changed = true;
    bool held = false;
    std::string text;
  };
  std::map<Atom, KnownText> texts;
};

namespace {

std::vector<Display*> g_our_displays;
XErrorHandler g_previous_handler = nullptr;

int IgnoreOurXErrors(Display* display, XErrorEvent* error) {
  for (Display* ours : g_our_displays) {
    if (ours == display) return 0;
  }
  return g_previous_handler != nullptr ? g_previous_handler(display, error) : 0;
}

gboolean OnConnectionReady(gint, GIOCondition, gpointer data) {
  DispatchForeignEvents(static_cast<ForeignChildWindow*>(data));
  return G_SOURCE_CONTINUE;
}

// A message of ours to `window`, of the kind `message` when that is not 0.
bool IsOurMessage(const XEvent& event, Window window, Atom type, std::uint32_t message) {
  if (event.type != ClientMessage || event.xclient.window != window || event.xclient.message_type != type ||
      event.xclient.format != 32) {
    return false;
  }
  std::uint32_t words[5];
  TakeWindowWords(event.xclient.data.l, words);
  return message == 0 || SealedKind(words) == message;
}

// The text a message of a text kind names, as it lies in our window now
// (left there); false when there is none of that name.
bool ReadText(ForeignChildWindow* w, const SealedTextKind& kind, std::uintptr_t property, std::string* out) {
  if (property == 0 || property != XInternAtom(w->display, kind.property, False)) return false;
  ForeignChildWindow::KnownText& known = w->texts[static_cast<Atom>(property)];
  if (known.changed) {
    known.changed = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const long words = static_cast<long>((kind.limit + 3) / 4);
    const int status = XGetWindowProperty(w->display, w->window, static_cast<Atom>(property), 0, words, False,
                                          XA_STRING, &type, &format, &count, &after, &data);
    // A longer text than the kind holds is no text of the link's.
    known.held = status == Success && data != nullptr && type == XA_STRING && format == 8 && after == 0 &&
                 count <= kind.limit;
    if (known.held) known.text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
  }
  if (known.held) *out = known.text;
  return known.held;
}

// Opens the seal of one of our messages, with its text when its kind carries
// one. The text's property is removed only once the seal holds: a stranger's
// message naming it takes nothing away from the link's.
bool OpenMessage(ForeignChildWindow* w, const XEvent& event, SealedMessage* out, std::string* text) {
  std::uint32_t words[5];
  TakeWindowWords(event.xclient.data.l, words);
  const SealedTextKind* kind = FindSealedTextKind(SealedKind(words));
  text->clear();
  if (kind != nullptr && !ReadText(w, *kind, words[2], text)) return false;
  if (!OpenSealedWindowMessage(*w->link, w->window, event.xclient.data.l, *text, out)) return false;
  if (kind != nullptr) {
    XDeleteProperty(w->display, w->window, static_cast<Atom>(words[2]));
    w->texts[static_cast<Atom>(words[2])].held = false;
  }
  return true;
}

void CloseConnection(ForeignChildWindow* w) {
  XSync(w->display, False);
  XCloseDisplay(w->display);
  std::erase(g_our_displays, w->display);
  w->display = nullptr;
}

}  // namespace

ForeignChildWindow* CreateForeignChildWindow(WindowHandle outer, const ForeignWindowEvents& events,
                                             SealedLink* link) {
  if (link == nullptr) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  auto* w = new ForeignChildWindow;
  w->events = events;
  w->link = link;
  w->display = display;
  w->outer = static_cast<Window>(outer);
  g_our_displays.push_back(display);
  XErrorHandler previous = XSetErrorHandler(IgnoreOurXErrors);
  if (previous != IgnoreOurXErrors) g_previous_handler = previous;
  Window root = None;
  int x = 0;
  int y = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  Window made = None;
  if (XGetGeometry(display, w->outer, &root, &x, &y, &w->width, &w->height, &border, &depth) != 0) {
    made = XCreateSimpleWindow(display, w->outer, 0, 0, w->width ? w->width : 1, w->height ? w->height : 1, 0,
                               0, 0);
    XSync(display, False);
  }
  if (made == None) {
    CloseConnection(w);
    delete w;
    return nullptr;
  }
  w->window = made;
  w->messageAtom = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  // Property changes tell when a text has to be read again.
  XSelectInput(display, made, ExposureMask | StructureNotifyMask | PropertyChangeMask);
  // The outer window: its size for ours, and the keys that reach it.
  XSelectInput(display, w->outer, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
  XMapWindow(display, made);
  XSync(display, False);
  w->source = g_unix_fd_add(ConnectionNumber(display), G_IO_IN, OnConnectionReady, w);
  return w;
}

void DestroyForeignChildWindow(ForeignChildWindow* w) {
  if (w == nullptr) return;
  if (w->source != 0) g_source_remove(w->source);
  XSelectInput(w->display, w->outer, NoEventMask);
  XDestroyWindow(w->display, w->window);
  CloseConnection(w);
  delete w;
}

WindowHandle ForeignChildHandle(const ForeignChildWindow* w) { return w != nullptr ? w->window : 0; }

WindowHandle FirstWindowInside(const ForeignChildWindow* w) {
  if (w == nullptr) return 0;
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  WindowHandle first = 0;
  if (XQueryTree(w->display, w->window, &root, &parent, &children, &count) != 0 && count > 0) {
    first = children[0];
  }
  if (children != nullptr) XFree(children);
  return first;
}

std::uintptr_t WaitForForeignMessage(ForeignChildWindow* w, std::uint32_t message, ProcessId process,
                                     int timeLimitMs) {
  if (w == nullptr) return 0;
  struct Filter {
    Window window;
    Atom type;
    std::uint32_t message;
  } filter{w->window, w->messageAtom, message};
  auto wanted = [](Display*, XEvent* event, XPointer arg) -> Bool {
    auto* f = reinterpret_cast<Filter*>(arg);
    return IsOurMessage(*event, f->window, f->type, f->message);
  };
  // Messages of the kind taken out of turn: a stranger's goes, and the wait
  // goes on.
  auto take = [&](std::uintptr_t* wparam) {
    XEvent event;
    std::string text;
    SealedMessage m{};
    while (XCheckIfEvent(w->display, &event, wanted, reinterpret_cast<XPointer>(&filter))) {
      if (OpenMessage(w, event, &m, &text)) {
        *wparam = m.wparam;
        return true;
      }
    }
    return false;
  };
  const std::uint32_t started = TickCount();
  std::uintptr_t wparam = 0;
  for (;;) {
    if (take(&wparam)) return wparam;
    if (ChildProcessHasEnded(process)) {
      // Ended: one last look at what it posted.
      XSync(w->display, False);
      return take(&wparam) ? wparam : 0;
    }
    const long left = timeLimitMs - static_cast<long>(TickCount() - started);
    if (left <= 0) return 0;
    pollfd ready{ConnectionNumber(w->display), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left < 20 ? left : 20));
    XEventsQueued(w->display, QueuedAfterReading);
  }
}

void DispatchForeignEvents(ForeignChildWindow* w) {
  if (w == nullptr) return;
  const ForeignWindowEvents& e = w->events;
  while (XPending(w->display) > 0) {
    XEvent event;
    XNextEvent(w->display, &event);
    switch (event.type) {
      case ClientMessage: {
        // Messages without the link's seal come from some other program (or
        // were taken already): dropped.
        SealedMessage m{};
        std::string text;
        if (IsOurMessage(event, w->window, w->messageAtom, 0) && OpenMessage(w, event, &m, &text) &&
            e.message != nullptr) {
          e.message(e.context, m.message, m.wparam, m.lparam, text);
        }
        break;
      }
      case PropertyNotify:
        if (event.xproperty.window == w->window) {
          // Only the text properties read so far are kept (any program may
          // set any number of others); one not yet read is read anyway.
          auto known = w->texts.find(event.xproperty.atom);
          if (known != w->texts.end()) known->second.changed = true;
        }
        break;
      case Expose:
        if (event.xexpose.window == w->window && event.xexpose.count == 0 && e.exposed != nullptr) {
          e.exposed(e.context);
        }
        break;
      case ConfigureNotify:
        if (event.xconfigure.window == w->outer) {
          XResizeWindow(w->display, w->window, event.xconfigure.width > 0 ? event.xconfigure.width : 1,
                        event.xconfigure.height > 0 ? event.xconfigure.height : 1);
        } else if (event.xconfigure.window == w->window) {
          const auto width = static_cast<unsigned int>(event.xconfigure.width);
          const auto height = static_cast<unsigned int>(event.xconfigure.height);
          if (width != w->width || height != w->height) {
            w->width = width;
            w->height = height;
            if (e.resized != nullptr) e.resized(e.context);
          }
        }
        break;
      case KeyPress:
      case KeyRelease:
        if (XLookupKeysym(&event.xkey, 0) == XK_space && e.spaceKey != nullptr) {
          e.spaceKey(e.context, event.type == KeyRelease);
        }
        break;
      default:
        break;
    }
  }
}
