#include "platform/window_message.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

namespace {

// Xlib reports a bad window through a process-wide handler; the calls here
// run it synchronously and only remember that something failed.
thread_local bool g_x_error = false;

int RememberXError(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

class DisplayConnection {
 public:
  DisplayConnection() : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) previous_ = XSetErrorHandler(RememberXError);
  }
  ~DisplayConnection() {
    if (display_ == nullptr) return;
    XSync(display_, False);
    XSetErrorHandler(previous_);
    XCloseDisplay(display_);
  }
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
  XErrorHandler previous_ = nullptr;
};

bool SendMessage(Display* display, WindowHandle window, std::uint32_t message,
                 std::uintptr_t wparam, std::uintptr_t lparam) {
  if (wparam > 0xFFFFFFFFu) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(message);
  event.xclient.data.l[1] = static_cast<long>(wparam);
  event.xclient.data.l[2] = static_cast<long>(lparam & 0xFFFFFFFFu);
  event.xclient.data.l[3] = static_cast<long>(static_cast<std::uint64_t>(lparam) >> 32);
  g_x_error = false;
  Status sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
  XSync(display, False);
  return sent != 0 && !g_x_error;
}

}  // namespace

bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                       std::uintptr_t lparam) {
  if (window == 0) return false;
  DisplayConnection connection;
  if (connection.get() == nullptr) return false;
  return SendMessage(connection.get(), window, message, wparam, lparam);
}

namespace {

// Puts `data` into `propertyName` on `window`, then posts `message` naming it.
bool StoreAndPost(WindowHandle window, const char* propertyName, const std::string& data,
                  std::uint32_t message) {
  DisplayConnection connection;
  Display* display = connection.get();
  if (display == nullptr) return false;
  Atom property = XInternAtom(display, propertyName, False);
  g_x_error = false;
  XChangeProperty(display, static_cast<Window>(window), property, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
  XSync(display, False);
  if (g_x_error) return false;
  return SendMessage(display, window, message, 0, property);
}

}  // namespace

bool SendUrlToPluginWindow(WindowHandle window, const char* url, const char* target) {
  if (window == 0 || url == nullptr) return false;
  std::string data(url);
  data.push_back('\0');
  data.append(target != nullptr ? target : "");
  data.push_back('\0');
  return StoreAndPost(window, URL_REQUEST_PROPERTY, data, PLUGIN_MSG_URL_REQUEST);
}

bool SendStatusToPluginWindow(WindowHandle window, const char* text) {
  if (window == 0 || text == nullptr) return false;
  std::string data(text);
  data.push_back('\0');
  return StoreAndPost(window, STATUS_TEXT_PROPERTY, data, PLUGIN_MSG_STATUS_TEXT);
}
