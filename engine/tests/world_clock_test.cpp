/*
 * Exercises the world clock and the timer flag word through their global state. The calendar cases
 * write WorldClock and WorldClockRate directly, call TickWorldClock and read the fields back as a
 * ClockTime, so they need no driver. The last test opens a manual timer driver instead and
 * advances it by hand to see which requests fire. The rate is a global that outlives a test, so
 * the tests that change it put 256 back.
 */
#include "engine/tests/driver_test_support.h"

#include <string>

namespace {

struct ClockTime {
  int year, month, day, hour, minute, second;
  bool operator==(const ClockTime&) const = default;
};

void SetClock(ClockTime t, std::uint8_t fraction = 0) {
  // The narrowing to int8 limits the year to 127, the value the last calendar case checks.
  WorldClock.year = static_cast<std::int8_t>(t.year);
  WorldClock.month = static_cast<std::int8_t>(t.month);
  WorldClock.day = static_cast<std::int8_t>(t.day);
  WorldClock.hour = static_cast<std::int8_t>(t.hour);
  WorldClock.minute = static_cast<std::int8_t>(t.minute);
  WorldClock.second = static_cast<std::int8_t>(t.second);
  WorldClock.fraction = fraction;
}

ClockTime Clock() {
  return ClockTime{WorldClock.year, WorldClock.month, WorldClock.day,
                   WorldClock.hour, WorldClock.minute, WorldClock.second};
}

std::ostream& operator<<(std::ostream& out, const ClockTime& t) {
  return out << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second;
}

TEST(WorldClockTick, CarriesThroughTheCalendar) {
  struct Case {
    const char* what;
    std::uint16_t rate;
    int ticks;
    ClockTime from, to;
  };
  // The rate counts 256ths of a second: 128 needs two ticks to carry one second, and 120 * 256 =
  // 30720 adds two minutes at once. Months count from 0 and days from 1, so {97, 1, 28} is 28
  // February.
  const Case cases[] = {
      {"one second a tick", 256, 1, {97, 4, 10, 10, 20, 30}, {97, 4, 10, 10, 20, 31}},
      {"half speed", 128, 1, {97, 4, 10, 10, 20, 30}, {97, 4, 10, 10, 20, 30}},
      {"half speed, second tick", 128, 2, {97, 4, 10, 10, 20, 30}, {97, 4, 10, 10, 20, 31}},
      {"double speed", 512, 1, {97, 4, 10, 10, 20, 30}, {97, 4, 10, 10, 20, 32}},
      {"rate 0 means 256", 0, 1, {97, 4, 10, 10, 20, 30}, {97, 4, 10, 10, 20, 31}},
      {"end of February 1997", 256, 1, {97, 1, 28, 23, 59, 59}, {97, 2, 1, 0, 0, 0}},
      {"end of February 1996", 256, 1, {96, 1, 28, 23, 59, 59}, {96, 1, 29, 0, 0, 0}},
      {"end of the year", 256, 1, {97, 11, 31, 23, 59, 59}, {98, 0, 1, 0, 0, 0}},
      {"end of April", 256, 1, {97, 3, 30, 23, 59, 59}, {97, 4, 1, 0, 0, 0}},
      {"two minutes a tick", 120 * 256, 1, {97, 4, 10, 10, 20, 30}, {97, 4, 10, 10, 22, 30}},
      {"the year stops at 127", 256, 1, {127, 11, 31, 23, 59, 59}, {127, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    WorldClockRate = c.rate;
    SetClock(c.from);
    for (int i = 0; i < c.ticks; ++i) TickWorldClock();
    EXPECT_EQ(Clock(), c.to) << c.what;
  }
  WorldClockRate = 256;
}

TEST(WorldClockTick, TheFastestRateKeepsEveryFieldInRange) {
  // 0xFFFF is just under 256 seconds a tick, so 20000 ticks cover about 59 days and cross the ends
  // of January and February.
  WorldClockRate = 0xFFFF;
  SetClock({90, 0, 1, 0, 0, 0});
  for (int i = 0; i < 20000; ++i) {
    TickWorldClock();
    ClockTime t = Clock();
    ASSERT_TRUE(t.second >= 0 && t.second < 60 && t.minute >= 0 && t.minute < 60 && t.hour < 24 &&
                t.day >= 1 && t.day <= 31 && t.month >= 0 && t.month < 12)
        << t;
  }
  WorldClockRate = 256;
}

TEST(TimerFlagsWord, TheFrameTakesAndClearsInOneStep) {
  TimerFlags = 0;
  RaiseTimerFlag1();
  RaiseTimerFlag4();
  // Flags 1 and 4 are bits 1 and 4: 0x02 + 0x10 = 0x12. The second take must find nothing left.
  EXPECT_EQ(TakeTimerFlags(), 0x12u);
  EXPECT_EQ(TakeTimerFlags(), 0u);
  RaiseTimerFlag2();
  RaiseTimerFlag3();
  EXPECT_EQ(TakeTimerFlags(), 0x0Cu);
}

class WorldClockRequests : public DriverTest {};

TEST_F(WorldClockRequests, ConfiguredRequestsRaiseTheirBitsAndPeriodZeroIsNotAdded) {
  DriverEnv.timerPeriods[0] = 100;
  DriverEnv.timerPeriods[2] = 250;
  SelectDeviceDrivers();
  OpenTimerDriver();
  StartWorldClock();
  EXPECT_EQ(TestDriverLogLines("timer add"),
            (std::vector<std::string>{"timer add 1000", "timer add 100", "timer add 250"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ConfiguredTimerRequestPointers[i], &ConfiguredTimerRequests[i]);
  int second = WorldClock.second;
  AdvanceManualTimer(1000);
  // Slots 0 and 2 raise flags 1 and 3; slot n owns bit n + 1.
  EXPECT_EQ(TakeTimerFlags(), 0x02u | 0x08u);
  EXPECT_NE(static_cast<int>(WorldClock.second), second);

  // A world load with new periods takes the old requests out first.
  DriverEnv.timerPeriods[0] = 0;
  DriverEnv.timerPeriods[2] = 0;
  DriverEnv.timerPeriods[1] = 500;
  RenewConfiguredTimerRequests();
  // One configured request is left, the one of 500, beside the clock's own.
  EXPECT_EQ(ManualTimerRequestCount(), 2);
  // Drops bits raised before the renewal, so that the next take shows the new requests alone.
  TakeTimerFlags();
  AdvanceManualTimer(1000);
  EXPECT_EQ(TakeTimerFlags(), 0x04u);
  EXPECT_EQ(ShowPendingTimerAlert(), 0);
}

}  // namespace
