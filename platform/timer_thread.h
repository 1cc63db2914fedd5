// A periodic timer thread: the stand-in for the multimedia timer.
//
// Every period the thread calls one function with the tick count of the
// monotonic clock (platform/tick.h). A tick that comes due while the previous
// call still runs is not queued: the thread simply calls again at the next
// period boundary after the call returns, as the multimedia timer does.
#pragma once

#include <cstdint>

struct TimerThread;

using TimerThreadTick = void (*)(void* context, std::uint32_t tick);

// Starts a thread that calls `tick(context, TickCount())` every `periodMs`
// milliseconds (at least 1), the first time one period from now. Returns null
// when no thread can be started, and always when ORVANE_NO_TIMER_THREAD is set
// in the environment (a machine without the periodic timer: its users fall
// back to the user-interface thread's message timer).
TimerThread* StartTimerThread(std::uint32_t periodMs, TimerThreadTick tick, void* context);

// Stops the thread and waits for a running call to end; null is ignored. Must
// not be called from the tick function itself.
void StopTimerThread(TimerThread* timer);

// True when the caller runs on a timer thread of this module.
bool OnTimerThread();
