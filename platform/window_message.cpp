/*
 * Posts messages of five 32-bit words to X11 windows and turns received ones back into values.
 * Sealed messages are made and opened with a link's secret; longer text is stored in a window
 * property first and the message then names that property. All sending shares one display
 * connection, opened on first use and held under a lock. The process's own link gets its secret
 * from an inherited pipe or, failing that, from ProcessLink, so the pipe should be read before
 * ProcessLink is first called.
 */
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
#include "platform/message_display.h"
#include "platform/file_calls.h"

constinit SealedLink OrvaneLink{};

namespace {

// Xlib reports a bad window through a process-wide handler; the calls here
// run it synchronously and only remember that something failed.
thread_local bool g_x_error = false;

// Xlib's default handler would end the program on such an error; this one returns, and the call
// reports failure instead.
int RememberXError(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

// Recursive, so that a thread already holding a MessageDisplayLock can construct another.
std::recursive_mutex g_display_lock;
Display* g_display = nullptr;
// Once set, no connection is opened again: a late MessageDisplayLock gets a null display, which
// the senders here test for.
bool g_display_closed = false;

// Closes the kept connection when the program ends or the library that holds
// this copy is unloaded: a library loaded and let go again leaves no
// connection behind.
struct KeptDisplayCloser {
  ~KeptDisplayCloser() {
    std::lock_guard<std::recursive_mutex> hold(g_display_lock);
    if (g_display != nullptr) XCloseDisplay(g_display);
    g_display = nullptr;
    g_display_closed = true;
  }
} g_display_closer;

}  // namespace

MessageDisplayLock::MessageDisplayLock() : lock_(g_display_lock), display_(nullptr) {
  // A failed open leaves the pointer null, so the next lock tries again.
  if (g_display == nullptr && !g_display_closed) g_display = XOpenDisplay(nullptr);
  display_ = g_display;
}

// There is room for one previous handler, so each Begin needs its End before the next Begin on the
// same object.
void MessageDisplayLock::Begin() {
  g_x_error = false;
  previous_ = XSetErrorHandler(RememberXError);
}

bool MessageDisplayLock::End() {
  // Requests are buffered and errors arrive later. The sync brings them in while RememberXError is
  // still installed; restoring first would hand them to the previous handler.
  XSync(display_, False);
  XSetErrorHandler(previous_);
  return !g_x_error;
}

namespace {

bool SendWords(MessageDisplayLock& connection, WindowHandle window, const std::uint32_t (&words)[5]) {
  Display* display = connection.display();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = static_cast<long>(words[i]);
  Status sent = 0;
  // The status only tells whether the event could be encoded; a window that no longer exists shows
  // up as an X error, so both are needed. With an empty event mask the event goes to the client
  // that created the window.
  const bool clean = connection.Guarded(
      [&] { sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event); });
  return sent != 0 && clean;
}

// A 32-bit data word as Xlib hands it over, widened with its sign.
std::uint64_t Word(long value) { return static_cast<std::uint64_t>(value) & 0xFFFFFFFFu; }

constexpr SealedTextKind kTextKinds[] = {
    // The browser's status line takes 255 characters, and the NUL.
    {PLUGIN_MSG_STATUS_TEXT, STATUS_TEXT_PROPERTY, 256},
    // A link and its frame, each up to 259 characters and a NUL.
    {PLUGIN_MSG_URL_REQUEST, URL_REQUEST_PROPERTY, 2 * 260},
};

}  // namespace

LinkSecret MakeLinkSecret() {
  LinkSecret secret = 0;
  // Zero stands for "no secret" throughout, so a zero draw is repeated; a failing random source
  // gives zero at once.
  for (int attempt = 0; attempt < 8 && secret == 0; ++attempt) {
    if (!FillSecretRandom(&secret, sizeof secret)) return 0;
  }
  return secret;
}

SealedLink& ProcessLink() {
  if (OrvaneLink.secret == 0) StartSealedLink(&OrvaneLink, MakeLinkSecret(), LinkEnd::VIEWER);
  return OrvaneLink;
}

std::string LinkSecretText(LinkSecret secret) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  // The highest four bits come first: the shift runs from 60 down to 0, so 0x1f becomes fourteen
  // zeros and "1f".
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
    // A text that ends early stops here too, as its NUL is no digit, so nothing is read beyond it.
    if (digit < 0) return 0;
    secret = (secret << 4) | static_cast<LinkSecret>(digit);
  }
  if (text[16] != '\0' && text[16] != '\n') return 0;
  return secret;
}

bool TakeInheritedLinkSecret() {
  const char* named = std::getenv(LINK_SECRET_DESCRIPTOR_VARIABLE);
  if (named == nullptr) return false;
  char* end = nullptr;
  const long fd = std::strtol(named, &end, 10);
  // An empty value leaves end at the start and "12x" leaves it at the x; neither counts as a
  // number.
  const bool number = end != named && *end == '\0';
  // Children of ours never see it.
  unsetenv(LINK_SECRET_DESCRIPTOR_VARIABLE);
  struct stat info {};
  // Only a pipe is ours to read and close.
  if (!number || fd < 3 || fd > 1023 || FsStatusOfOpen(static_cast<int>(fd), &info) != 0 || !S_ISFIFO(info.st_mode)) {
    return false;
  }
  const int descriptor = static_cast<int>(fd);
  // Without this, an empty pipe whose writing end is still open would hang the read; now the read
  // fails and no secret is taken.
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL, 0) | O_NONBLOCK);
  // Holds 16 digits, a newline and a NUL: at most 17 bytes are read, so the last stays zero.
  char text[18] = {};
  const ssize_t got = read(descriptor, text, sizeof text - 1);
  FsClose(descriptor);
  const LinkSecret secret = got > 0 ? ParseLinkSecret(text) : 0;
  if (secret == 0) return false;
  StartSealedLink(&OrvaneLink, secret, LinkEnd::VIEWER);
  return true;
}

ReceivedWindowMessage ReadWindowMessage(const long words[5]) {
  ReceivedWindowMessage m{};
  m.message = static_cast<std::uint32_t>(Word(words[0]));
  m.wparam = static_cast<std::uintptr_t>(Word(words[1]));
  // The value travels as two halves, low word first: 5 and 1 give 0x100000005.
  m.lparam = static_cast<std::uintptr_t>(Word(words[2]) | (Word(words[3]) << 32));
  return m;
}

void TakeWindowWords(const long data[5], std::uint32_t words[5]) {
  for (int i = 0; i < 5; ++i) words[i] = static_cast<std::uint32_t>(Word(data[i]));
}

bool OpenSealedWindowMessage(SealedLink& link, WindowHandle destination, const long data[5], const std::string& text,
                             SealedMessage* out) {
  // The seal covers a 32-bit window number; cutting a larger one down would make it name a
  // different window.
  if (destination == 0 || destination > 0xFFFFFFFFu) return false;
  std::uint32_t words[5];
  TakeWindowWords(data, words);
  return OpenSeal(link, static_cast<std::uint32_t>(destination), words, text, out);
}

const SealedTextKind* FindSealedTextKind(std::uint32_t message) {
  for (const SealedTextKind& kind : kTextKinds) {
    if (kind.message == message) return &kind;
  }
  return nullptr;
}

bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                       std::uintptr_t lparam) {
  // Only one word carries wparam, so a larger value is refused rather than cut; lparam is split
  // over two words and the fifth stays 0.
  if (window == 0 || wparam > 0xFFFFFFFFu) return false;
  const std::uint32_t words[5] = {message, static_cast<std::uint32_t>(wparam),
                                  static_cast<std::uint32_t>(lparam & 0xFFFFFFFFu),
                                  static_cast<std::uint32_t>(static_cast<std::uint64_t>(lparam) >> 32), 0};
  MessageDisplayLock connection;
  return connection.display() != nullptr && SendWords(connection, window, words);
}

bool PostWindowWords(WindowHandle window, const std::uint32_t words[5]) {
  if (window == 0) return false;
  // The parameter is really a pointer, while SendWords takes a reference to an array of exactly
  // five.
  const std::uint32_t copy[5] = {words[0], words[1], words[2], words[3], words[4]};
  MessageDisplayLock connection;
  return connection.display() != nullptr && SendWords(connection, window, copy);
}

bool PostSealedWindowMessage(WindowHandle window, std::uint32_t message, std::uint32_t wparam,
                             std::uint32_t lparam, SealedLink& link) {
  if (window == 0 || window > 0xFFFFFFFFu) return false;
  std::uint32_t words[5];
  if (!MakeSeal(link, static_cast<std::uint32_t>(window), message, wparam, lparam, std::string(), words)) return false;
  return PostWindowWords(window, words);
}

namespace {

// Puts `data` into `propertyName` on `window`, then posts `message` naming it,
// sealed over the data.
bool StoreAndPost(WindowHandle window, const char* propertyName, const std::string& data,
                  std::uint32_t message, SealedLink& link) {
  if (link.secret == 0 || window > 0xFFFFFFFFu) return false;
  MessageDisplayLock connection;
  Display* display = connection.display();
  if (display == nullptr) return false;
  const Atom property = XInternAtom(display, propertyName, False);
  // The property is stored, and the store confirmed, before the message goes out, so the receiver
  // finds the text when the message arrives.
  if (!connection.Guarded([&] {
        XChangeProperty(display, static_cast<Window>(window), property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      })) {
    return false;
  }
  std::uint32_t words[5];
  // The property's atom travels as lparam, and the seal covers the text as well as the words.
  if (!MakeSeal(link, static_cast<std::uint32_t>(window), message, 0, static_cast<std::uint32_t>(property), data,
                words)) {
    return false;
  }
  return SendWords(connection, window, words);
}

}  // namespace

bool SendUrlToPluginWindow(WindowHandle window, const char* url, const char* target, SealedLink& link) {
  if (window == 0 || url == nullptr) return false;
  // Two NUL-terminated texts back to back: "a" with target "b" is four bytes, and a null target
  // leaves an empty second text.
  std::string data(url);
  data.push_back('\0');
  data.append(target != nullptr ? target : "");
  data.push_back('\0');
  return StoreAndPost(window, URL_REQUEST_PROPERTY, data, PLUGIN_MSG_URL_REQUEST, link);
}

bool SendStatusToPluginWindow(WindowHandle window, const char* text, SealedLink& link) {
  if (window == 0 || text == nullptr) return false;
  // The result is used without a null test, so kTextKinds must keep its entry for this message.
  const std::size_t limit = FindSealedTextKind(PLUGIN_MSG_STATUS_TEXT)->limit;
  // With a limit of 256, at most 255 characters are copied, leaving room for the NUL; longer text
  // is cut.
  std::string data(text, strnlen(text, limit - 1));
  data.push_back('\0');
  return StoreAndPost(window, STATUS_TEXT_PROPERTY, data, PLUGIN_MSG_STATUS_TEXT, link);
}
