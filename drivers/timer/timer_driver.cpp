#include "drivers/timer/timer_driver.h"

#include <atomic>
#include <cstring>

#include "drivers/serial/serial_driver.h"
#include "drivers/thunk/win32s_bridge.h"
#include "platform/address_space.h"
#include "platform/local_time.h"
#include "platform/tick.h"
#include "platform/timer_thread.h"

namespace {

constexpr int kSlotCount = 8;
constexpr std::uint32_t kPeriod = 100;

// One request. The user-interface thread fills a slot while it is inactive and
// sets `active` last, so the timer thread never sees a half-filled slot; the
// fields are atomics because a slot removed on one thread may be refilled while
// the other still looks at it.
struct TimerSlot {
  std::atomic<bool> active{false};
  std::atomic<std::uint32_t> due{0};
  std::atomic<std::uint32_t> period{0};
  std::atomic<std::uint32_t> user0{0};
  std::atomic<std::uint32_t> user1{0};
  std::atomic<TimerCallback> callback{nullptr};
};

TimerSlot g_slots[kSlotCount];
TickVariable g_ticks{0};
std::atomic<bool> g_in_tick{false};  // the re-entry flag
bool g_open = false;
bool g_uses_messages = false;
TimerThread* g_thread = nullptr;

DriverDescriptor g_descriptor{DRIVER_STATUS_OK, 1, "Timer Message", "EDIT_TIMER"};

#pragma pack(push, 1)
struct DateTimeRecord {
  std::int8_t second, minute, hour, day, month, year;
};
#pragma pack(pop)
static_assert(sizeof(DateTimeRecord) == 6);
DateTimeRecord g_date_time{};

void ThreadTick(void*, std::uint32_t tick) { TimerDriverTick(tick); }

void ClearSlots() {
  for (TimerSlot& s : g_slots) s.active.store(false, std::memory_order_release);
}

TimerCallback CallbackOf(const TimerRequest* request) {
  return reinterpret_cast<TimerCallback>(PointerFrom32(request->callback));
}

void SetName(const char* name) {
  std::memset(g_descriptor.name, 0, sizeof g_descriptor.name);
  std::strncpy(g_descriptor.name, name, sizeof g_descriptor.name - 1);
}

}  // namespace

DriverWord TimerOpen(DriverWord) {
  if (g_open) return reinterpret_cast<DriverWord>(&g_descriptor);
  ClearSlots();
  g_uses_messages = false;
  g_ticks.store(TickCount(), std::memory_order_relaxed);
  g_thread = StartTimerThread(kPeriod, ThreadTick, nullptr);
  if (g_thread != nullptr) {
    SetName("MM Timers");
  } else {
    // No thread: the shell's message timer drives TimerMessageProc instead.
    SetName("Timer Message");
    g_uses_messages = true;
  }
  g_open = true;
  g_descriptor.status = DRIVER_STATUS_OK;
  return reinterpret_cast<DriverWord>(&g_descriptor);
}

DriverWord TimerGetTicks(DriverWord) { return reinterpret_cast<DriverWord>(&g_ticks); }

DriverWord TimerClose(DriverWord argument) {
  if (!g_open) return argument;
  g_open = false;
  ClearSlots();
  StopTimerThread(g_thread);
  g_thread = nullptr;
  if (g_uses_messages && OnWin32s()) SendBridgeRequest(BRIDGE_TIMER_CLOSE, argument);
  g_uses_messages = false;
  SetName("Timer Message");
  return argument;
}

DriverWord TimerAdd(DriverWord argument) {
  const auto* request = reinterpret_cast<const TimerRequest*>(argument);
  if (request == nullptr) return argument;
  for (TimerSlot& s : g_slots) {
    if (s.active.load(std::memory_order_acquire)) continue;
    s.due.store(TickCount(), std::memory_order_relaxed);
    s.period.store(request->period > kPeriod ? request->period : kPeriod,
                   std::memory_order_relaxed);
    s.user0.store(request->user0, std::memory_order_relaxed);
    s.user1.store(request->user1, std::memory_order_relaxed);
    s.callback.store(CallbackOf(request), std::memory_order_relaxed);
    s.active.store(true, std::memory_order_release);
    return argument;
  }
  return argument;  // all 8 in use: dropped
}

DriverWord TimerRemove(DriverWord argument) {
  const auto* request = reinterpret_cast<const TimerRequest*>(argument);
  if (request == nullptr) return argument;
  TimerCallback callback = CallbackOf(request);
  for (TimerSlot& s : g_slots) {
    if (s.active.load(std::memory_order_acquire) &&
        s.callback.load(std::memory_order_relaxed) == callback) {
      s.active.store(false, std::memory_order_release);
    }
  }
  return argument;
}

DriverWord TimerGetDateTime(DriverWord) {
  LocalTime now = CurrentLocalTime();
  g_date_time = DateTimeRecord{static_cast<std::int8_t>(now.second),
                               static_cast<std::int8_t>(now.minute),
                               static_cast<std::int8_t>(now.hour),
                               static_cast<std::int8_t>(now.day),
                               static_cast<std::int8_t>(now.month),
                               static_cast<std::int8_t>(now.year)};
  return reinterpret_cast<DriverWord>(&g_date_time);
}

DriverWord TimerPause(DriverWord) { return 0; }

DriverWord TimerMessageTick(DriverWord tick) {
  TimerMessageProc(static_cast<std::uint32_t>(tick));
  return tick;
}

void TimerDriverTick(std::uint32_t tick) {
  if (g_in_tick.exchange(true, std::memory_order_acquire)) return;
  g_ticks.store(tick, std::memory_order_relaxed);
  for (TimerSlot& s : g_slots) {
    if (!s.active.load(std::memory_order_acquire)) continue;
    std::uint32_t due = s.due.load(std::memory_order_relaxed);
    // Due when not later than the tick; the difference keeps this right
    // across the 49-day wrap of the tick count.
    if (static_cast<std::int32_t>(tick - due) < 0) continue;
    // One period per call, so a request that fell behind catches up one tick
    // at a time instead of firing in a burst.
    s.due.store(due + s.period.load(std::memory_order_relaxed), std::memory_order_relaxed);
    TimerCallback callback = s.callback.load(std::memory_order_relaxed);
    if (callback != nullptr) callback();
  }
  g_in_tick.store(false, std::memory_order_release);
}

void TimerMessageProc(std::uint32_t messageTime) {
  // Never beside a running timer thread, or the requests would run twice.
  if (g_thread != nullptr) return;
  g_ticks.store(TickCount(), std::memory_order_relaxed);
  for (TimerSlot& s : g_slots) {
    if (!s.active.load(std::memory_order_acquire)) continue;
    if (messageTime - s.due.load(std::memory_order_relaxed) <
        s.period.load(std::memory_order_relaxed)) {
      continue;
    }
    s.due.store(messageTime, std::memory_order_relaxed);
    TimerCallback callback = s.callback.load(std::memory_order_relaxed);
    if (callback != nullptr) callback();
  }
}

bool TimerDriverUsesMessages() { return g_uses_messages; }

void StoreTimerTicks(std::uint32_t tick) { g_ticks.store(tick, std::memory_order_relaxed); }

void WaitAndPollSerial(std::uint32_t ms) {
  if (ms >= 1 && ms <= 10000) {
    const std::uint32_t start = TickCount();
    // Sleeping in short steps keeps the wait as exact as spinning would,
    // without taking a processor from the rest of the machine.
    while (TickCount() - start < ms) SleepMilliseconds(1);
  }
  PollSerialReceivers();
  StoreTimerTicks(TickCount());
}

int TimerDriverActiveRequests() {
  int n = 0;
  for (const TimerSlot& s : g_slots) n += s.active.load(std::memory_order_acquire) ? 1 : 0;
  return n;
}

void FillTimerDriverTable(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = TimerOpen;
  table->slot[TIMER_SLOT_GET_TICKS] = TimerGetTicks;
  table->slot[DRIVER_SLOT_CLOSE] = TimerClose;
  table->slot[TIMER_SLOT_ADD] = TimerAdd;
  table->slot[TIMER_SLOT_REMOVE] = TimerRemove;
  table->slot[TIMER_SLOT_GET_DATE_TIME] = TimerGetDateTime;
  table->slot[TIMER_SLOT_PAUSE] = TimerPause;
  table->slot[TIMER_SLOT_MESSAGE_TICK] = TimerMessageTick;
}
