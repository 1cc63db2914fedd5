#include "platform/window_message.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/message_auth.h"

constinit LinkSecret OrvaneLinkSecret = 0;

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

// The five data words of a message: an ordinary one keeps the second
// parameter's high half in the fourth and 0 in the fifth; a sealed one its
// secret in both.
bool SendWords(Display* display, WindowHandle window, const std::uint32_t (&words)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = static_cast<long>(words[i]);
  g_x_error = false;
  Status sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
  XSync(display, False);
  return sent != 0 && !g_x_error;
}

bool SendMessage(Display* display, WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                 std::uintptr_t lparam) {
  if (wparam > 0xFFFFFFFFu) return false;
  const std::uint32_t words[5] = {message, static_cast<std::uint32_t>(wparam),
                                  static_cast<std::uint32_t>(lparam & 0xFFFFFFFFu),
                                  static_cast<std::uint32_t>(static_cast<std::uint64_t>(lparam) >> 32), 0};
  return SendWords(display, window, words);
}

bool SendSealed(Display* display, WindowHandle window, std::uint32_t message, std::uint32_t wparam,
                std::uint32_t lparam, LinkSecret secret) {
  const std::uint32_t words[5] = {message, wparam, lparam, static_cast<std::uint32_t>(secret),
                                  static_cast<std::uint32_t>(secret >> 32)};
  return SendWords(display, window, words);
}

// A 32-bit data word as Xlib hands it over, widened with its sign.
std::uint64_t Word(long value) { return static_cast<std::uint64_t>(value) & 0xFFFFFFFFu; }

}  // namespace

LinkSecret MakeLinkSecret() {
  LinkSecret secret = 0;
  // A high half of 0 would match an ordinary message's last word.
  for (int attempt = 0; attempt < 8 && (secret >> 32) == 0; ++attempt) {
    if (!FillSecretRandom(&secret, sizeof secret)) return 0;
  }
  return (secret >> 32) != 0 ? secret : 0;
}

LinkSecret ProcessLinkSecret() {
  if (OrvaneLinkSecret == 0) OrvaneLinkSecret = MakeLinkSecret();
  return OrvaneLinkSecret;
}

std::string LinkSecretText(LinkSecret secret) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 0; i < 16; ++i) text[static_cast<std::size_t>(i)] = kDigits[(secret >> (60 - 4 * i)) & 15];
  return text;
}

LinkSecret ParseLinkSecret(const char* text) {
  if (text == nullptr) return 0;
  LinkSecret secret = 0;
  for (int i = 0; i < 16; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return 0;
    secret = (secret << 4) | static_cast<LinkSecret>(digit);
  }
  if (text[16] != '\0' && text[16] != '\n') return 0;
  return (secret >> 32) != 0 ? secret : 0;
}

bool TakeInheritedLinkSecret() {
  const char* named = std::getenv(LINK_SECRET_DESCRIPTOR_VARIABLE);
  if (named == nullptr) return false;
  char* end = nullptr;
  const long fd = std::strtol(named, &end, 10);
  const bool number = end != named && *end == '\0';
  // Children of ours never see it.
  unsetenv(LINK_SECRET_DESCRIPTOR_VARIABLE);
  struct stat info {};
  // Only a pipe is ours to read and close.
  if (!number || fd < 3 || fd > 1023 || fstat(static_cast<int>(fd), &info) != 0 || !S_ISFIFO(info.st_mode)) {
    return false;
  }
  const int descriptor = static_cast<int>(fd);
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL, 0) | O_NONBLOCK);
  char text[18] = {};
  const ssize_t got = read(descriptor, text, sizeof text - 1);
  close(descriptor);
  const LinkSecret secret = got > 0 ? ParseLinkSecret(text) : 0;
  if (secret == 0) return false;
  OrvaneLinkSecret = secret;
  return true;
}

ReceivedWindowMessage ReadWindowMessage(const long words[5]) {
  ReceivedWindowMessage m{};
  m.message = static_cast<std::uint32_t>(Word(words[0]));
  m.wparam = static_cast<std::uintptr_t>(Word(words[1]));
  m.lparam = static_cast<std::uintptr_t>(Word(words[2]) | (Word(words[3]) << 32));
  m.seal = Word(words[3]) | (Word(words[4]) << 32);
  return m;
}

bool IsSealedWith(const ReceivedWindowMessage& received, LinkSecret secret) {
  return secret != 0 && SameBytes(&received.seal, &secret, sizeof secret);
}

std::uint32_t LinkTextTag(LinkSecret secret, std::uint32_t message, const std::string& text) {
  std::uint8_t key[8];
  for (int i = 0; i < 8; ++i) key[i] = static_cast<std::uint8_t>(secret >> (8 * i));
  std::uint8_t number[4];
  for (int i = 0; i < 4; ++i) number[i] = static_cast<std::uint8_t>(message >> (8 * i));
  HmacSha256 mac(key, sizeof key);
  mac.Add(number, sizeof number);
  mac.Add(text.data(), text.size());
  std::uint8_t digest[SHA256_SIZE];
  mac.Finish(digest);
  return static_cast<std::uint32_t>(digest[0]) | (static_cast<std::uint32_t>(digest[1]) << 8) |
         (static_cast<std::uint32_t>(digest[2]) << 16) | (static_cast<std::uint32_t>(digest[3]) << 24);
}

bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                       std::uintptr_t lparam) {
  if (window == 0) return false;
  DisplayConnection connection;
  if (connection.get() == nullptr) return false;
  return SendMessage(connection.get(), window, message, wparam, lparam);
}

bool PostSealedWindowMessage(WindowHandle window, std::uint32_t message, std::uint32_t wparam,
                             std::uint32_t lparam, LinkSecret secret) {
  if (window == 0 || secret == 0) return false;
  DisplayConnection connection;
  if (connection.get() == nullptr) return false;
  return SendSealed(connection.get(), window, message, wparam, lparam, secret);
}

namespace {

// Puts `data` into `propertyName` on `window`, then posts `message` naming it,
// sealed, with the data's tag.
bool StoreAndPost(WindowHandle window, const char* propertyName, const std::string& data,
                  std::uint32_t message, LinkSecret secret) {
  if (secret == 0) return false;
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
  return SendSealed(display, window, message, LinkTextTag(secret, message, data), static_cast<std::uint32_t>(property),
                    secret);
}

}  // namespace

bool SendUrlToPluginWindow(WindowHandle window, const char* url, const char* target, LinkSecret secret) {
  if (window == 0 || url == nullptr) return false;
  std::string data(url);
  data.push_back('\0');
  data.append(target != nullptr ? target : "");
  data.push_back('\0');
  return StoreAndPost(window, URL_REQUEST_PROPERTY, data, PLUGIN_MSG_URL_REQUEST, secret);
}

bool SendStatusToPluginWindow(WindowHandle window, const char* text, LinkSecret secret) {
  if (window == 0 || text == nullptr) return false;
  // The browser's status line takes 255 characters.
  std::string data(text, strnlen(text, 255));
  data.push_back('\0');
  return StoreAndPost(window, STATUS_TEXT_PROPERTY, data, PLUGIN_MSG_STATUS_TEXT, secret);
}
