// The timer driver (class 4): a millisecond tick variable and up to 8
// periodic requests, called every 100 ms from the timer thread.
#pragma once

#include <cstdint>

#include "driver_records.h"

// Stores the driver's operations into its table (slots 0 to 6).
void FillTimerDriverTable(DriverTable* table);

// The slots, for the registration and for tests.
DriverWord TimerOpen(DriverWord initRecord);     // 0: starts the timer on the first call
DriverWord TimerGetTicks(DriverWord);            // 1: address of the TickVariable
DriverWord TimerClose(DriverWord);               // 2
DriverWord TimerAdd(DriverWord request);         // 3: TimerRequest; a ninth is dropped
DriverWord TimerRemove(DriverWord request);      // 4: every request with that callback
DriverWord TimerGetDateTime(DriverWord);         // 5: 6 bytes of local time
DriverWord TimerPause(DriverWord);               // 6: answers 0
DriverWord TimerMessageTick(DriverWord tick);    // 7: the viewer's message timer

// One period of the timer: with the tick count `tick`, calls every active
// request whose due time has come. Runs on the timer thread; a call that
// arrives while the previous one still runs is dropped.
void TimerDriverTick(std::uint32_t tick);

// The user-interface fallback when no timer thread can be started: the shell's
// 100 ms message timer calls it through slot 7 with the message time. True
// while the driver runs on it (its descriptor then reads "Timer Message").
void TimerMessageProc(std::uint32_t messageTime);
bool TimerDriverUsesMessages();

// Stores a tick count into the tick variable (the serial poll does, so that
// the viewer's time moves on while a device waits on the user-interface
// thread).
void StoreTimerTicks(std::uint32_t tick);

// For the serial input devices while they set up or wait for replies: waits
// `ms` milliseconds when 1 <= ms <= 10000 (other values do not wait), then
// polls the serial receivers and stores the tick count.
void WaitAndPollSerial(std::uint32_t ms);

// Number of active requests (for tests and the status display).
int TimerDriverActiveRequests();
