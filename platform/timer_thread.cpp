/*
 * Calls a function periodically on a thread of its own. The start fills in a heap record before
 * the thread exists, so the loop reads the period, function and context without a lock; the stop
 * flag changes under the mutex. Stopping sets the flag, wakes the loop, joins the thread and only
 * then frees the record.
 */
#include "platform/timer_thread.h"

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/tick.h"

namespace {
thread_local bool t_on_timer_thread = false;
}

struct TimerThread {
  std::chrono::milliseconds period{100};
  TimerThreadTick tick = nullptr;
  void* context = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;

  void Run() {
    t_on_timer_thread = true;
    // steady_clock is the monotonic clock, so a change of the wall clock
    // neither stalls nor hurries the ticks.
    auto due = std::chrono::steady_clock::now() + period;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (wake.wait_until(lock, due, [this] { return stopping; })) return;
      // Unlocked during the call, so that StopTimerThread can set the flag meanwhile; the next
      // wait tests it before sleeping.
      lock.unlock();
      tick(context, TickCount());
      lock.lock();
      due += period;
      auto now = std::chrono::steady_clock::now();
      // With a period of 100 ms, a call begun at 100 and ended at 250 finds due at 200 and moves
      // it to 350.
      if (due <= now) {
        // Late: drop the missed ticks rather than firing them in a burst.
        due = now + period;
      }
    }
  }
};

TimerThread* StartTimerThread(std::uint32_t periodMs, TimerThreadTick tick, void* context) {
  if (tick == nullptr) return nullptr;
  if (const char* refused = std::getenv("ORVANE_NO_TIMER_THREAD"); refused != nullptr && refused[0] != 0) {
    return nullptr;
  }
  auto* timer = new (std::nothrow) TimerThread;
  if (timer == nullptr) return nullptr;
  timer->period = std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs);
  timer->tick = tick;
  timer->context = context;
  try {
    timer->thread = std::thread([timer] { timer->Run(); });
  } catch (const std::system_error&) {
    delete timer;
    return nullptr;
  }
  return timer;
}

void StopTimerThread(TimerThread* timer) {
  if (timer == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(timer->mutex);
    timer->stopping = true;
  }
  timer->wake.notify_all();
  if (timer->thread.joinable()) timer->thread.join();
  delete timer;
}

bool OnTimerThread() { return t_on_timer_thread; }
