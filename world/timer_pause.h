// Keeps the timer driver paused for as long as a file operation has a file
// open, so that timer work never runs in the middle of one.
#pragma once

#include "engine/driver_control.h"

struct TimerPause {
  TimerPause() { PauseTimerDriver(); }
  ~TimerPause() { ResumeTimerDriver(); }
  TimerPause(const TimerPause&) = delete;
  TimerPause& operator=(const TimerPause&) = delete;
};
