// A DDE server for the tests: application "TESTSRV", topic "data". It
// answers a request for "greeting" with a text, takes pokes of any item and
// writes them to standard output ("poke ITEM=TEXT"), and advises "clock"
// with "tick N" every 200 ms until it is unadvised. It ends when its client
// terminates or after the seconds given as its argument.
//   dde_test_server [seconds]
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde_link.h"
#include "platform/text_case.h"

namespace {

Display* g_display = nullptr;
Window g_window = 0;
Atom g_message = 0;

// The sender travels as the message's second word, the one main reads back as `from`, so a client
// that answers it reaches g_window.
void Send(WindowHandle to, std::uint32_t message, std::uintptr_t lparam) {
  PostWindowMessage(to, message, g_window, lparam);
}

// A block of data as the server hands it out, with the release bit set so
// that the receiver frees it, and an acknowledgement asked for when wanted.
std::uint32_t Block(const std::string& text, std::uint16_t flags) {
  // The header is four bytes: the flags with their low byte first, then the format, whose high
  // byte stays 0 from the fill. Text and a closing zero follow, so "tick 1" makes a block of 4 + 6
  // + 1 = 11 bytes.
  std::vector<std::uint8_t> bytes(4, 0);
  bytes[0] = static_cast<std::uint8_t>(flags);
  bytes[1] = static_cast<std::uint8_t>(flags >> 8);
  bytes[2] = CF_TEXT;
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return DdeStoreData(g_window, bytes.data(), bytes.size());
}

// Skips the four header bytes. A block with nothing behind them gives an empty string, and strnlen
// stops at the block's end when the sender left out the closing zero.
std::string BlockText(const std::vector<std::uint8_t>& block) {
  if (block.size() <= 4) return std::string();
  const char* text = reinterpret_cast<const char*>(block.data() + 4);
  return std::string(text, strnlen(text, block.size() - 4));
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number counts as 0 seconds, and the loop below then never runs.
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  g_display = XOpenDisplay(nullptr);
  if (g_display == nullptr) return 2;
  // The window is never mapped; it exists only as an address for messages.
  g_window = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, 1, 1, 0, 0, 0);
  g_message = XInternAtom(g_display, WINDOW_MESSAGE_ATOM, False);
  // The display must have created the window before its number is used and printed for others to
  // send to.
  XSync(g_display, False);
  if (!EnableDdeWindow(g_window)) return 3;
  std::printf("ready %lu\n", static_cast<unsigned long>(g_window));
  // Output to a pipe is held back until flushed, and whoever started the server needs this line to
  // find the window.
  std::fflush(stdout);

  // Zero means no conversation yet; likewise a clockAtom of zero means that nobody is advised.
  WindowHandle client = 0;
  std::uint32_t clockAtom = 0;
  int ticks = 0;
  auto nextTick = std::chrono::steady_clock::now();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool running = true;
  while (running && std::chrono::steady_clock::now() < end) {
    // XNextEvent blocks on an empty queue, which would hold up both the ticks and the time limit,
    // so it is called only for events already waiting.
    while (XPending(g_display) > 0) {
      XEvent event{};
      XNextEvent(g_display, &event);
      if (event.type != ClientMessage || event.xclient.message_type != g_message) continue;
      const auto message = static_cast<std::uint32_t>(event.xclient.data.l[0]);
      const auto from = static_cast<WindowHandle>(static_cast<std::uint32_t>(event.xclient.data.l[1]));
      // Xlib hands 32-bit items over as sign-extended longs. Without the inner casts a low word of
      // 0x80000001 would arrive as 0xFFFFFFFF80000001 and overwrite the high half taken from l[3].
      const auto lparam = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(event.xclient.data.l[2])) |
                          (static_cast<std::uintptr_t>(static_cast<std::uint32_t>(event.xclient.data.l[3])) << 32);
      const std::uint32_t low = DdeParameterLow(lparam);
      const std::uint32_t high = DdeParameterHigh(lparam);
      switch (message) {
        case WM_DDE_INITIATE: {
          const std::string application = DdeAtomName(low);
          const std::string topic = DdeAtomName(high);
          std::printf("initiate %s %s\n", application.c_str(), topic.c_str());
          // An initiation for other names gets no answer at all. An accepted one gets its own
          // lparam back, and its sender replaces any earlier client as the receiver of ticks.
          if (EqualIgnoringCase(application.c_str(), "TESTSRV") && EqualIgnoringCase(topic.c_str(), "data")) {
            client = from;
            Send(from, WM_DDE_ACK, lparam);
          }
          break;
        }
        case WM_DDE_REQUEST: {
          const std::string item = DdeAtomName(high);
          std::printf("request %s\n", item.c_str());
          if (item == "greeting") {
            // The item's atom goes back in the high half, so the client can tell which request is
            // answered. The format asked for in the low half is not looked at: the answer is text.
            Send(from, WM_DDE_DATA, PackDdeParameter(Block("hello from the server", DDE_RESPONSE | DDE_RELEASE), high));
          } else {
            Send(from, WM_DDE_ACK, PackDdeParameter(0, high));
          }
          break;
        }
        case WM_DDE_POKE: {
          std::vector<std::uint8_t> block;
          const bool read = DdeReadData(from, low, &block);
          std::printf("poke %s=%s\n", DdeAtomName(high).c_str(), read ? BlockText(block).c_str() : "?");
          // The sender keeps its block unless the release bit is set, so it is freed only then,
          // and only after its text was printed. The flags are put together low byte first: bytes
          // 0x00 and 0x20 give 0x2000.
          if (read && block.size() >= 2 && ((block[0] | block[1] << 8) & DDE_RELEASE) != 0) DdeFreeData(from, low);
          Send(from, WM_DDE_ACK, PackDdeParameter(read ? DDE_ACK_POSITIVE : 0, high));
          break;
        }
        case WM_DDE_ADVISE: {
          const std::string item = DdeAtomName(high);
          // The options block is released unread, so nothing the client put there changes how the
          // ticks are sent.
          DdeFreeData(from, low);
          std::printf("advise %s\n", item.c_str());
          const bool known = item == "clock";
          if (known) clockAtom = high;
          Send(from, WM_DDE_ACK, PackDdeParameter(known ? DDE_ACK_POSITIVE : 0, high));
          break;
        }
        case WM_DDE_UNADVISE:
          std::printf("unadvise %s\n", DdeAtomName(high).c_str());
          if (high == clockAtom) clockAtom = 0;
          Send(from, WM_DDE_ACK, PackDdeParameter(DDE_ACK_POSITIVE, high));
          break;
        // Ticks ask for an acknowledgement, which ends here; the next tick does not wait for it.
        case WM_DDE_ACK:
          break;
        case WM_DDE_TERMINATE:
          std::printf("terminate\n");
          Send(from, WM_DDE_TERMINATE, 0);
          running = false;
          break;
        default:
          break;
      }
      std::fflush(stdout);
    }
    // Since nextTick starts in the past, the first tick leaves in the same pass as the advise.
    // Later ones count 200 ms from the last one sent, so a late tick is not made up for.
    if (clockAtom != 0 && client != 0 && std::chrono::steady_clock::now() >= nextTick) {
      ++ticks;
      Send(client, WM_DDE_DATA,
           PackDdeParameter(Block("tick " + std::to_string(ticks), DDE_ACK_REQUESTED | DDE_RELEASE), clockAtom));
      nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XDestroyWindow(g_display, g_window);
  XCloseDisplay(g_display);
  return 0;
}
