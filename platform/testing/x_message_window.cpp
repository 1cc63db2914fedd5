/*
 * Opens its own X connection with a one-pixel window and polls it for client messages of the
 * window-message type, rebuilding each one's parameters.
 */
#include "platform/testing/x_message_window.h"

#include <X11/Xlib.h>

#include <thread>

XMessageWindow::XMessageWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  display_ = display;
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // The server has made the window once this returns, so other connections can post to it.
  XSync(display, False);
}

XMessageWindow::~XMessageWindow() {
  Display* display = static_cast<Display*>(display_);
  if (display == nullptr) return;
  if (window_ != 0) XDestroyWindow(display, window_);
  XCloseDisplay(display);
}

std::optional<ReceivedMessage> XMessageWindow::Next(std::chrono::milliseconds wait) {
  Display* display = static_cast<Display*>(display_);
  if (display == nullptr) return std::nullopt;
  const Atom type = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  const auto end = std::chrono::steady_clock::now() + wait;
  // The queue is checked at least once, even with a wait of zero.
  do {
    XEvent event{};
    while (XCheckTypedWindowEvent(display, window_, ClientMessage, &event)) {
      if (event.xclient.message_type != type) continue;
      // Xlib holds each 32-bit item in a long; the cast drops sign extension, so words 2 and 3
      // join cleanly: 1 and 2 give 0x200000001.
      const auto word = [&](int i) { return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(event.xclient.data.l[i])); };
      return ReceivedMessage{static_cast<std::uint32_t>(word(0)), word(1), word(2) | (word(3) << 32)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}
