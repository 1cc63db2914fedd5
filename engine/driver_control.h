// Driver control by class, as far as other subsystems call it.
#pragma once

// Bracket every blocking file operation: the current timer driver stops
// ticking (its slot 6) and starts again (its slot 5). Nothing happens while no
// timer driver is open.
void PauseTimerDriver();
void ResumeTimerDriver();

// Stops every sound of every selected sound driver (before file operations
// that may move or replace the sound bank).
void StopAllSounds();
