/*
 * Tests the timer driver from the inside out. The TimerSlots tests add requests to the closed
 * driver and hand it tick values themselves, so the timing results depend on chosen numbers and
 * not on a running clock. The later tests take the engine's route, from registering and selecting
 * drivers to opening the timer, once with a timer thread and once on the message timer. Callbacks
 * report through g_calls or the probe flag. Driver tables and selection are global, so the engine
 * tests clear them before they begin.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "drivers/registry/driver_registry.h"
#include "drivers/timer/timer_driver.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/world_clock.h"
#include "platform/address_space.h"
#include "platform/tick.h"
#include "platform/timer_thread.h"

namespace {

std::atomic<int> g_calls;
void Count() { g_calls.fetch_add(1); }
// Adds 100 where Count adds 1, so one total tells the two callbacks apart: 107 is seven Count
// calls and one CountToo call.
void CountToo() { g_calls.fetch_add(100); }

TimerRequest Request(std::uint32_t period, TimerCallback callback) {
  return TimerRequest{period, 0, 0, Address32(reinterpret_cast<const void*>(callback))};
}

DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }

// The slot logic without the thread: requests added to the closed driver,
// ticks given by the test.
class TimerSlots : public ::testing::Test {
 protected:
  // Also serves as TearDown. The removal requests carry period 0 although the tests add theirs
  // with 30 or 100, so this clean-up relies on TimerRemove matching the callback and not the
  // period.
  void SetUp() override {
    TimerClose(0);
    for (TimerCallback c : {Count, CountToo}) {
      TimerRequest r = Request(0, c);
      TimerRemove(Word(&r));
    }
    g_calls = 0;
  }
  void TearDown() override { SetUp(); }
};

// A period of 30 would be due again at t + 50, yet no call comes until t + 150: short periods are
// raised to 100. Repeating the tick at t + 150 adds nothing, because the due time has already
// moved on.
TEST_F(TimerSlots, AShortPeriodRunsEveryHundredMilliseconds) {
  TimerRequest r = Request(30, Count);
  TimerAdd(Word(&r));
  std::uint32_t t = TickCount();
  TimerDriverTick(t);
  EXPECT_EQ(g_calls, 1);
  TimerDriverTick(t + 50);
  EXPECT_EQ(g_calls, 1);
  TimerDriverTick(t + 150);
  EXPECT_EQ(g_calls, 2);
  TimerDriverTick(t + 150);
  EXPECT_EQ(g_calls, 2);
}

TEST_F(TimerSlots, ARequestThatFellBehindCatchesUpOneTickAtATime) {
  TimerRequest r = Request(100, Count);
  TimerAdd(Word(&r));
  // About ten periods late. Each tick with the same time makes one call and moves the due time by
  // a single period, so three ticks give three calls, neither one nor ten.
  std::uint32_t t = TickCount() + 1000;
  TimerDriverTick(t);
  TimerDriverTick(t);
  TimerDriverTick(t);
  EXPECT_EQ(g_calls, 3);
}

TEST_F(TimerSlots, NineRequestsKeepTheFirstEightAndRemoveTakesEveryCopy) {
  TimerRequest counting = Request(100, Count);
  TimerRequest other = Request(100, CountToo);
  for (int i = 0; i < 7; ++i) TimerAdd(Word(&counting));
  TimerAdd(Word(&other));
  TimerAdd(Word(&other));  // the ninth
  EXPECT_EQ(TimerDriverActiveRequests(), 8);
  TimerDriverTick(TickCount() + 10);
  // Had the ninth request been taken, the total would be 207.
  EXPECT_EQ(g_calls, 7 + 100);
  TimerRemove(Word(&counting));
  EXPECT_EQ(TimerDriverActiveRequests(), 1);
}

// The nested tick lies 5000 ms ahead, when the 100 ms request would be due again, so a nested tick
// that got through would push the count past 1.
void Reenter() {
  g_calls.fetch_add(1);
  TimerDriverTick(TickCount() + 5000);  // dropped: a tick is already running
}

TEST_F(TimerSlots, ATickArrivingDuringATickIsDropped) {
  TimerRequest r = Request(100, Reenter);
  TimerAdd(Word(&r));
  TimerDriverTick(TickCount() + 10);
  EXPECT_EQ(g_calls, 1);
  // The fixture removes just Count and CountToo, so this request has to be taken out here or it
  // would still run in later tests.
  TimerRemove(Word(&r));
}

// Here the period counts from the last call, with no catching up: after the late call at t, the
// request waits until t + 100 even though it was about ten periods behind.
TEST_F(TimerSlots, TheMessageTimerCallsARequestOnceAPeriodHasPassed) {
  TimerRequest r = Request(100, Count);
  TimerAdd(Word(&r));
  std::uint32_t t = TickCount() + 1000;
  TimerMessageProc(t);
  EXPECT_EQ(g_calls, 1);
  TimerMessageProc(t + 99);
  EXPECT_EQ(g_calls, 1);
  TimerMessageProc(t + 100);
  EXPECT_EQ(g_calls, 2);
}

TEST_F(TimerSlots, OpenStartsOnceAndCloseIsHarmlessTwice) {
  auto* first = reinterpret_cast<const DriverDescriptor*>(TimerOpen(0));
  EXPECT_STREQ(first->name, TimerDriverUsesMessages() ? "Timer Message" : "MM Timers");
  DriverInitRecord init{};
  EXPECT_EQ(reinterpret_cast<const DriverDescriptor*>(TimerOpen(Word(&init))), first);
  TimerClose(0);
  TimerClose(0);
  // The pointer from the first open stays valid, and the name behind it changes in place when the
  // driver closes.
  EXPECT_STREQ(first->name, "Timer Message");
  auto* date = reinterpret_cast<const std::int8_t*>(TimerGetDateTime(0));
  EXPECT_GE(date[5], 100);  // years since 1900
  EXPECT_EQ(TimerPause(1234), 0u);
}

// The whole road: yis registered with the viewer, the viewer's timer open,
// the world clock and two configured requests on the timer thread, and their
// bits taken by the frame.
std::mutex g_mutex;
std::condition_variable g_tick;
std::atomic<bool> g_probe_on_timer_thread{false};
void Probe() {
  g_probe_on_timer_thread = OnTimerThread();
  g_tick.notify_all();
}

TEST(TimerThreadRequests, ConfiguredRequestsReachTheFramesFlags) {
  ClearDriverClassTable();
  ClearDriverSelection();
  ClearDriverControl();
  DriverEnv = DriverEnvironment{};
  TimerFlags = 0;
  ASSERT_EQ(RegisterAllDrivers(), 0);
  DescribeDrivers();
  SelectDeviceDrivers();
  SaveSelectionAtStart();
  PrepareDriverInitRecord();
  OpenTimerDriver();
  ASSERT_NE(TickCounterPointer, nullptr);
  if (TimerDriverUsesMessages()) GTEST_SKIP() << "no timer thread on this machine";
  // The two periods must be set before the clock starts. Their requests show up in the flags as
  // the bits 0x02 and 0x04.
  DriverEnv.timerPeriods[0] = 100;
  DriverEnv.timerPeriods[1] = 300;
  StartWorldClock();
  static TimerRequest probe;
  probe = Request(100, Probe);
  AddTimerRequest(&probe);

  std::uint32_t seen = 0;
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    bool done = g_tick.wait_for(lock, std::chrono::seconds(20), [&] {
      // The periods differ, so one take may bring only one of the bits; they are gathered in seen
      // until both have come.
      seen |= TakeTimerFlags();
      return (seen & 0x06) == 0x06 && g_probe_on_timer_thread.load();
    });
    EXPECT_TRUE(done) << "flags seen: " << seen;
  }
  EXPECT_EQ(seen & ~0x06u, 0u);
  EXPECT_NE(ReadTickCounter(), 0u);
  RemoveTimerRequest(&probe);
  CloseTimerDriver();
  // Only the probe was removed by hand, so zero shows that closing also ends the requests of the
  // world clock and the configured periods.
  EXPECT_EQ(TimerDriverActiveRequests(), 0);
  UnregisterDrivers();
  ClearDriverClassTable();
}

}  // namespace

namespace {

// Without a timer thread the driver runs on the viewer's message timer, which
// reaches it through slot 7; beside a running thread that slot does nothing.
TEST(TimerMessageFallback, TheViewersMessageTimerRunsTheRequests) {
  TimerClose(0);
  // The describe call already starts the timer.
  setenv("ORVANE_NO_TIMER_THREAD", "1", 1);
  ClearDriverClassTable();
  ClearDriverSelection();
  ClearDriverControl();
  DriverEnv = DriverEnvironment{};
  ASSERT_EQ(RegisterAllDrivers(), 0);
  DescribeDrivers();
  SelectDeviceDrivers();
  SaveSelectionAtStart();
  PrepareDriverInitRecord();
  OpenTimerDriver();
  // The choice of timer has been made by now. With the variable gone, the second open below gets
  // its thread.
  unsetenv("ORVANE_NO_TIMER_THREAD");
  ASSERT_TRUE(TimerDriverUsesMessages());
  const auto* d = reinterpret_cast<const DriverDescriptor*>(
      CallDriverSlot(DRIVER_CLASS_TIMER, CurrentDriverIndex[DRIVER_CLASS_TIMER], DRIVER_SLOT_OPEN, 0));
  EXPECT_STREQ(d->name, "Timer Message");
  static TimerRequest request;
  request = Request(100, Count);
  g_calls = 0;
  AddTimerRequest(&request);
  // Longer than the period of 100, so the first tick finds the request due; the second follows at
  // once and does not.
  SleepMilliseconds(120);
  TickTimerDriver();
  EXPECT_EQ(g_calls, 1);
  TickTimerDriver();  // not a period later
  EXPECT_EQ(g_calls, 1);
  RemoveTimerRequest(&request);
  CloseTimerDriver();

  OpenTimerDriver();  // with its thread now
  ASSERT_FALSE(TimerDriverUsesMessages());
  // After its first call the thread leaves this request alone for 100 seconds, while the message
  // tick 200000 ms ahead would find it due if that route were still active.
  request = Request(100000, Count);
  AddTimerRequest(&request);
  g_calls = 0;
  SleepMilliseconds(150);
  // Kept as a reference instead of expecting 1, because the thread may make its first call before
  // g_calls is cleared.
  const int byThread = g_calls;  // the first tick after the add
  TimerMessageTick(TickCount() + 200000);
  EXPECT_EQ(g_calls, byThread);
  RemoveTimerRequest(&request);
  CloseTimerDriver();
  UnregisterDrivers();
  ClearDriverClassTable();
}

}  // namespace
