// The keyboard state as the X server has it, kept current while the user
// interface thread is busy: a script that loops without end, or sleeps in a
// long `wait`, runs on that thread, so no key event reaches the viewer until
// it returns. Holding both Shift keys must still stop it.
#pragma once

// Starts a thread that asks the X server for the keys held every
// `interval_ms` milliseconds (on its own connection) and keeps the two Shift
// keys of the keyboard state (input_state.h) in step with them. False when
// there is no display; calling it again while it runs does nothing.
bool StartKeyStateFeed(int interval_ms = 20);
// Stops the thread and waits for it.
void StopKeyStateFeed();
