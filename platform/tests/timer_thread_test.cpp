/*
 * Runs a counting callback on a timer thread and checks where the ticks run and that they end with
 * StopTimerThread.
 */
#include "platform/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Counter {
  std::mutex mutex;
  std::condition_variable changed;
  int ticks = 0;
  bool offMainThread = true;
  std::uint32_t lastTick = 0;
};

void OnTick(void* context, std::uint32_t tick) {
  auto* c = static_cast<Counter*>(context);
  std::lock_guard<std::mutex> lock(c->mutex);
  // Once false it stays false, so a single tick on a wrong thread is enough to fail the test.
  c->offMainThread = c->offMainThread && OnTimerThread();
  c->lastTick = tick;
  ++c->ticks;
  c->changed.notify_all();
}

TEST(TimerThread, TicksRunOnTheTimerThreadUntilStopped) {
  Counter counter;
  TimerThread* timer = StartTimerThread(10, OnTick, &counter);
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(OnTimerThread());
  {
    std::unique_lock<std::mutex> lock(counter.mutex);
    // The predicate also covers ticks that came before the wait began; the long limit only bounds
    // a failing run.
    EXPECT_TRUE(counter.changed.wait_for(lock, std::chrono::seconds(20), [&] { return counter.ticks >= 3; }));
  }
  StopTimerThread(timer);
  // Read without the mutex, which relies on no tick running after the stop.
  int after = counter.ticks;
  EXPECT_TRUE(counter.offMainThread);
  EXPECT_NE(counter.lastTick, 0u);
  // Stopped means stopped: nothing runs once StopTimerThread has returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(counter.ticks, after);
}

TEST(TimerThread, NothingToCallIsRefusedAndNullStopsNothing) {
  EXPECT_EQ(StartTimerThread(100, nullptr, nullptr), nullptr);
  StopTimerThread(nullptr);
}

}  // namespace
