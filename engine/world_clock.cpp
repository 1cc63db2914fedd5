/*
 * Keeps a calendar clock that a timer callback advances, and turns four configurable timers into
 * flag bits. StartWorldClock sets the clock from local time and then registers the requests; from
 * there TickWorldClock moves the time on and the RaiseTimerFlag functions set bits that
 * TakeTimerFlags collects. The shared values are atomics, since callbacks change them apart from
 * the code that reads them.
 */
#include "engine/world_clock.h"

#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "platform/address_space.h"
#include "platform/local_time.h"

WorldClockRecord WorldClock;
std::atomic<std::uint16_t> WorldClockRate{256};
std::atomic<std::uint32_t> TimerFlags{0};
TimerRequest WorldClockRequest;
TimerRequest ConfiguredTimerRequests[4];
TimerRequest* ConfiguredTimerRequestPointers[4];

namespace {

constexpr std::int8_t kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::uint32_t CallbackAddress(TimerCallback callback) {
  std::uint32_t value = 0;
  TryAddress32(reinterpret_cast<const void*>(callback), &value);
  return value;
}

// Entry i goes with timerPeriods[i] and raises bit 2 << i, so the first sets 0x02 and the last
// 0x10.
const TimerCallback kRaise[4] = {RaiseTimerFlag1, RaiseTimerFlag2, RaiseTimerFlag3, RaiseTimerFlag4};

void RaiseTimerFlag(std::uint32_t bit) { TimerFlags.fetch_or(bit, std::memory_order_relaxed); }

int Load(const std::atomic<std::int8_t>& a) { return a.load(std::memory_order_relaxed); }
void Store(std::atomic<std::int8_t>& a, int v) { a.store(static_cast<std::int8_t>(v), std::memory_order_relaxed); }

void AddConfiguredRequests() {
  for (int i = 0; i < 4; ++i) {
    ConfiguredTimerRequests[i].period = DriverEnv.timerPeriods[i];
    ConfiguredTimerRequests[i].callback = CallbackAddress(kRaise[i]);
    // A period of 0 leaves that timer unregistered.
    if (DriverEnv.timerPeriods[i] != 0) AddTimerRequest(&ConfiguredTimerRequests[i]);
  }
}

}  // namespace

// Reading and clearing are one exchange, so a flag raised in between is not lost.
std::uint32_t TakeTimerFlags() { return TimerFlags.exchange(0, std::memory_order_acq_rel); }

void RaiseTimerFlag1() { RaiseTimerFlag(0x02); }
void RaiseTimerFlag2() { RaiseTimerFlag(0x04); }
void RaiseTimerFlag3() { RaiseTimerFlag(0x08); }
void RaiseTimerFlag4() { RaiseTimerFlag(0x10); }

void TickWorldClock() {
  unsigned rate = WorldClockRate.load(std::memory_order_relaxed);
  if (rate == 0) rate = 256;
  // The rate is in 256ths of a second per tick. Rate 384 with fraction 128 gives 512: two whole
  // seconds, fraction 0. The largest rate adds at most 256 seconds, or 4 minutes 16, so one carry
  // per field is enough.
  unsigned sum = WorldClock.fraction.load(std::memory_order_relaxed) + rate;
  WorldClock.fraction.store(static_cast<std::uint8_t>(sum & 255), std::memory_order_relaxed);
  unsigned whole = sum >> 8;
  int second = Load(WorldClock.second) + static_cast<int>(whole % 60);
  int minute = Load(WorldClock.minute) + static_cast<int>(whole / 60);
  int hour = Load(WorldClock.hour);
  int day = Load(WorldClock.day);
  int month = Load(WorldClock.month);
  int year = Load(WorldClock.year);
  if (second > 59) {
    second -= 60;
    minute += 1;
  }
  if (minute > 59) {
    minute -= 60;
    hour += 1;
  }
  if (hour > 23) {
    hour = 0;
    int length = month >= 0 && month < 12 ? kDaysPerMonth[month] : 31;
    // Months count from 0, so 1 is February.
    if (month == 1 && year % 4 == 0) length = 29;
    day += 1;
    if (day > length) {
      day = 1;
      month += 1;
      if (month > 11) {
        month = 0;
        // The year is a signed byte: the clock stays in 2027 rather than
        // wrapping back to 1900.
        if (year < 127) year += 1;
      }
    }
  }
  Store(WorldClock.second, second);
  Store(WorldClock.minute, minute);
  Store(WorldClock.hour, hour);
  Store(WorldClock.day, day);
  Store(WorldClock.month, month);
  Store(WorldClock.year, year);
}

void StartWorldClock() {
  for (int i = 0; i < 4; ++i) ConfiguredTimerRequestPointers[i] = &ConfiguredTimerRequests[i];
  // Its time is overwritten below, but the tick also sets the fraction, which local time does not
  // supply.
  TickWorldClock();
  LocalTime now = CurrentLocalTime();
  Store(WorldClock.year, now.year > 127 ? 127 : now.year);
  Store(WorldClock.month, now.month);
  Store(WorldClock.day, now.day);
  Store(WorldClock.hour, now.hour);
  Store(WorldClock.minute, now.minute);
  // A leap second of 60 is held at 59.
  Store(WorldClock.second, now.second > 59 ? 59 : now.second);
  WorldClockRequest = TimerRequest{1000, 0, 0, CallbackAddress(TickWorldClock)};
  AddTimerRequest(&WorldClockRequest);
  AddConfiguredRequests();
}

void RenewConfiguredTimerRequests() {
  for (TimerRequest& request : ConfiguredTimerRequests) {
    // Taken out first, because AddConfiguredRequests rewrites the same records in place. A
    // callback of 0 marks one not filled in yet.
    if (request.callback != 0) RemoveTimerRequest(&request);
  }
  AddConfiguredRequests();
}

std::int16_t ShowPendingTimerAlert() { return 0; }
