/*
 * Polls the X server from a thread of its own and copies the state of both Shift keys into the
 * shared keyboard state. StartKeyStateFeed opens the connection and hands it to Feed, which closes
 * it once StopKeyStateFeed clears g_running.
 */
#include "platform/key_state_feed.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/input_state.h"

namespace {

std::atomic<bool> g_running{false};
std::thread g_feed;

bool Held(const char keys[32], KeyCode code) {
  // The key map holds one bit per key code: code 50 is bit 2 of byte 6. Code 0 means the keyboard
  // has no such key.
  return code != 0 && (static_cast<unsigned char>(keys[code / 8]) & (1u << (code % 8))) != 0;
}

void Feed(Display* display, int interval_ms) {
  const KeyCode left = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode right = XKeysymToKeycode(display, XK_Shift_R);
  while (g_running.load()) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    SetKeyDown(KEY_LEFT_SHIFT, Held(keys, left));
    SetKeyDown(KEY_RIGHT_SHIFT, Held(keys, right));
    std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
  }
  XCloseDisplay(display);
}

}  // namespace

bool StartKeyStateFeed(int interval_ms) {
  if (g_running.load()) return true;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // Set before the thread starts, or Feed could find it false and end at once.
  g_running.store(true);
  g_feed = std::thread(Feed, display, interval_ms > 0 ? interval_ms : 20);
  return true;
}

void StopKeyStateFeed() {
  // The exchange lets one caller through to the join, which may last a whole interval.
  if (!g_running.exchange(false)) return;
  if (g_feed.joinable()) g_feed.join();
}
