// Millisecond time.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, from a monotonic clock, truncated to
// 32 bits: it wraps after about 49.7 days, so compare ticks by difference.
std::uint32_t TickCount();

// Sleeps for at least the given number of milliseconds.
void SleepMilliseconds(std::uint32_t ms);
