// Driver control by class, as far as other subsystems call it.
#pragma once

#include "driver_records.h"

// Bracket every blocking file operation: the current timer driver's slot 6
// before it and slot 5 after it, each with `value` (callers pass 0). Nothing
// happens while no timer driver is selected; the result is the slot's answer,
// or `value` when no slot was called.
DriverWord PauseTimerDriver(DriverWord value = 0);
DriverWord ResumeTimerDriver(DriverWord value = 0);

// Stops every sound of every selected sound driver (before file operations
// that may move or replace the sound bank).
void StopAllSounds();
