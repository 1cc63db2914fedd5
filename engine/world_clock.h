// The world clock and the configured timer requests.
//
// Both run from the timer driver's thread. The clock advances a few bytes;
// the four configured requests only raise bits of TimerFlags, which the frame
// takes with one atomic exchange. Everything they touch is atomic, so the
// user-interface thread never races them.
#pragma once

#include <atomic>
#include <cstdint>

#include "driver_records.h"

// Date and time of the world, read by scripts. A reader on the
// user-interface thread may see a carry half done, never a torn byte.
struct WorldClockRecord {
  std::atomic<std::int8_t> year;    // since 1900
  std::atomic<std::int8_t> month;   // 0..11
  std::atomic<std::int8_t> day;     // 1..31
  std::atomic<std::int8_t> hour;    // 0..23
  std::atomic<std::int8_t> minute;  // 0..59
  std::atomic<std::int8_t> second;  // 0..59
  std::atomic<std::uint8_t> fraction;  // 1/256 s
};
static_assert(sizeof(WorldClockRecord) == 7);
extern WorldClockRecord WorldClock;

// World seconds per real second, in 1/256 (0 means 256): the one rate the
// clock ticks at, that the general settings set, the rates dialogue and the
// scripts change, and a save writes.
extern std::atomic<std::uint16_t> WorldClockRate;
constexpr std::uint16_t BUILT_IN_CLOCK_RATE = 256;

// Bits raised by the configured requests: 0x02, 0x04, 0x08, 0x10 for
// requests 1 to 4 (service slot 313).
constexpr std::uint32_t TIMER_FLAG_REQUEST_1 = 0x02;
extern std::atomic<std::uint32_t> TimerFlags;
static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free);

// The frame's one atomic exchange: the raised bits, cleared in the same step.
std::uint32_t TakeTimerFlags();

extern TimerRequest WorldClockRequest;
extern TimerRequest ConfiguredTimerRequests[4];
// What the service record's four timer-request variables point at.
extern TimerRequest* ConfiguredTimerRequestPointers[4];

// Advances the clock by one second of real time at the clock rate.
void TickWorldClock();
void RaiseTimerFlag1();
void RaiseTimerFlag2();
void RaiseTimerFlag3();
void RaiseTimerFlag4();

// Start-up, once the timer driver is open: one tick (its fraction stays),
// then the clock set from the computer's local time; the world clock's
// request and every configured request with a period are added.
void StartWorldClock();
// At a later world load: the configured requests are taken out and added
// again with the periods of the new general settings.
void RenewConfiguredTimerRequests();

// Whether a pending timer alert was confirmed (-1) or not (0): no part of
// the system raises one, so it is always 0.
std::int16_t ShowPendingTimerAlert();
