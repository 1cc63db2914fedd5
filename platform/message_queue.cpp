/*
 * Holds the windows' procedures, the posted messages and the timers in globals without a lock,
 * which is why one thread must do all the calling. Posted messages join the end of g_queue and
 * leave it by the first match from the front, while sent ones skip it and call the procedure
 * directly. Timers store no messages: a peek makes a WM_TIMER on the spot when the queue has no
 * match. Peeking runs the pump first, so platform events are in the queue before it is searched;
 * with no pump installed, the waits merely sleep.
 */
#include "platform/message_queue.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/tick.h"

namespace {

struct WindowEntry {
  MessageProcedure procedure;
  void* owner;
};

struct Timer {
  WindowHandle window;
  std::uintptr_t id;
  std::uint32_t period;
  std::uint32_t due;
};

std::map<WindowHandle, WindowEntry> g_windows;
std::deque<QueuedMessage> g_queue;
std::deque<Timer> g_timers;
PlatformEventPump g_pump = nullptr;

// The quit message passes any window filter, as it belongs to no window, but not the number
// filter: a peek for WM_KEYDOWN..WM_KEYUP leaves it queued.
bool Matches(const QueuedMessage& m, WindowHandle window, std::uint32_t first, std::uint32_t last) {
  if (window != 0 && m.window != window && m.message != WM_QUIT) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Ticks compared by difference, so the 32-bit wrap is harmless.
bool Due(const Timer& t, std::uint32_t now) {
  // With due = 5 just past the wrap and now = 0xFFFFFFFB, the difference is -10: not due yet,
  // though a plain comparison would say it was.
  return static_cast<std::int32_t>(now - t.due) >= 0;
}

void Pump(bool wait, std::uint32_t waitMs) {
  if (g_pump != nullptr) g_pump(wait, waitMs);
}

// A due timer becomes a queued WM_TIMER, as the queue has nothing older to
// give; its next period counts from now, so a late loop never gets a burst.
bool TakeDueTimer(QueuedMessage* out, WindowHandle window, std::uint32_t first, std::uint32_t last,
                  bool remove) {
  const std::uint32_t now = TickCount();
  // Among several due timers the one set first wins, not the one most overdue.
  for (Timer& t : g_timers) {
    QueuedMessage m{t.window, WM_TIMER, t.id, 0};
    if (!Due(t, now) || !Matches(m, window, first, last)) continue;
    *out = m;
    // A timer of period 100 due at 1000 but seen at 1350 is next due at 1450. When the message is
    // only looked at, `due` stays, so the next peek finds it again.
    if (remove) t.due = now + t.period;
    return true;
  }
  return false;
}

}  // namespace

void SetPlatformEventPump(PlatformEventPump pump) { g_pump = pump; }

void RegisterMessageWindow(WindowHandle window, MessageProcedure procedure, void* owner) {
  if (window == 0 || procedure == nullptr) return;
  g_windows[window] = WindowEntry{procedure, owner};
}

void UnregisterMessageWindow(WindowHandle window) {
  g_windows.erase(window);
  // The test for 0 keeps a waiting quit message, whose window is 0, from being dropped here.
  std::erase_if(g_queue, [window](const QueuedMessage& m) { return m.window == window && window != 0; });
  std::erase_if(g_timers, [window](const Timer& t) { return t.window == window; });
}

bool IsMessageWindow(WindowHandle window) { return g_windows.count(window) != 0; }

bool PostMessageTo(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                   std::uintptr_t lparam) {
  if (!IsMessageWindow(window)) return false;
  // A window needs painting once however often it is asked.
  if (message == WM_PAINT) {
    for (const QueuedMessage& m : g_queue) {
      if (m.window == window && m.message == WM_PAINT) return true;
    }
  }
  g_queue.push_back(QueuedMessage{window, message, wparam, lparam});
  return true;
}

std::intptr_t SendMessageTo(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                            std::uintptr_t lparam) {
  auto found = g_windows.find(window);
  if (found == g_windows.end()) return 0;
  // Copied because the procedure may unregister its own window, which would destroy the map entry
  // during the call.
  const WindowEntry entry = found->second;
  return entry.procedure(entry.owner, message, wparam, lparam);
}

void PostQuitMessage(int exitCode) {
  // Goes straight into the queue: PostMessageTo would refuse window 0, which can never be
  // registered.
  g_queue.push_back(QueuedMessage{0, WM_QUIT, static_cast<std::uintptr_t>(exitCode), 0});
}

bool PeekQueuedMessage(QueuedMessage* out, WindowHandle window, std::uint32_t first,
                       std::uint32_t last, bool remove) {
  Pump(false, 0);
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    *out = *it;
    if (remove) g_queue.erase(it);
    return true;
  }
  return TakeDueTimer(out, window, first, last, remove);
}

void RemoveQueuedMessages(std::uint32_t first, std::uint32_t last) {
  Pump(false, 0);
  std::erase_if(g_queue, [first, last](const QueuedMessage& m) { return m.message >= first && m.message <= last; });
}

std::intptr_t DispatchQueuedMessage(const QueuedMessage& message) {
  if (message.message == WM_QUIT) return 0;
  return SendMessageTo(message.window, message.message, message.wparam, message.lparam);
}

void DispatchQueuedPaints() {
  // One at a time: a window's procedure may post or unregister meanwhile.
  for (;;) {
    const auto it = std::find_if(g_queue.begin(), g_queue.end(),
                                 [](const QueuedMessage& m) { return m.message == WM_PAINT; });
    if (it == g_queue.end()) return;
    // Copied and erased before the call, since the procedure may change the queue and make `it`
    // invalid. With the old request gone, a paint posted during the call is queued anew instead of
    // being merged into it.
    const QueuedMessage paint = *it;
    g_queue.erase(it);
    DispatchQueuedMessage(paint);
  }
}

bool GetQueuedMessage(QueuedMessage* out) {
  for (;;) {
    if (PeekQueuedMessage(out, 0, 0, 0, PEEK_REMOVE)) return out->message != WM_QUIT;
    // Wait for the platform, but no longer than the next timer.
    std::uint32_t wait = 1000;
    const std::uint32_t now = TickCount();
    for (const Timer& t : g_timers) {
      // Signed, so that an overdue timer counts as no wait: 30 ms ahead gives 30, 5 ms late gives
      // -5 and thus 0.
      const std::int32_t left = static_cast<std::int32_t>(t.due - now);
      wait = std::min<std::uint32_t>(wait, left > 0 ? static_cast<std::uint32_t>(left) : 0);
    }
    if (g_pump == nullptr) {
      // Here false does not stand for a quit message, and `out` has not been written.
      if (g_timers.empty()) return false;  // nothing could ever arrive
      SleepMilliseconds(wait);
    } else {
      Pump(true, wait);
    }
  }
}

void WaitQueuedMessage(std::uint32_t ms) {
  QueuedMessage ignored{};
  // This peek also takes in platform events and counts a due timer as a message; keeping it leaves
  // both for the caller's next peek.
  if (PeekQueuedMessage(&ignored, 0, 0, 0, PEEK_KEEP)) return;
  const std::uint32_t now = TickCount();
  for (const Timer& t : g_timers) {
    const std::int32_t left = static_cast<std::int32_t>(t.due - now);
    ms = std::min<std::uint32_t>(ms, left > 0 ? static_cast<std::uint32_t>(left) : 0);
  }
  if (g_pump != nullptr) {
    Pump(true, ms);
  } else {
    SleepMilliseconds(ms);
  }
}

std::uintptr_t SetWindowTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
  if (!IsMessageWindow(window)) return 0;
  // A period of 0 would make the timer due again at every peek, and the loop would never find the
  // queue empty.
  const std::uint32_t period = std::max<std::uint32_t>(periodMs, 1);
  for (Timer& t : g_timers) {
    if (t.window == window && t.id == id) {
      t.period = period;
      t.due = TickCount() + period;
      return id;
    }
  }
  g_timers.push_back(Timer{window, id, period, TickCount() + period});
  return id;
}

bool KillWindowTimer(WindowHandle window, std::uintptr_t id) {
  const std::size_t before = g_timers.size();
  std::erase_if(g_timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  return g_timers.size() != before;
}

// The pump stays installed; only windows, messages and timers are forgotten.
void ResetMessageQueue() {
  g_queue.clear();
  g_timers.clear();
  g_windows.clear();
}
