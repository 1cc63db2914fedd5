// Test helpers that act as a person at an X display: they find a window by
// its title and press keys in it with xdotool. The X server is the test
// process's own Xvfb (see TestDisplayAvailable); it has no window manager,
// so a window is given the focus directly instead of being activated.
#pragma once

#include <string>
#include <thread>

#include "platform/dialog.h"

// True when tests that need a display can run (DISPLAY is set). In a
// process that runs a single test, the first call, made before the process
// has used the display, starts an X server for this process alone and points
// DISPLAY at it, so that keys typed by one test never reach another test's
// window; programs the test starts inherit it. A process that runs many tests
// stays on the display it was given. Call it first in every test that uses a
// display.
bool TestDisplayAvailable();

// Starts a thread that waits (up to `timeoutSeconds`) for a visible window
// titled exactly `title`, focuses it and sends `keys` (xdotool key names,
// separated by spaces). A window still open ten seconds later gets the keys
// again, up to four times in all. `*ok` becomes true once the window has gone
// after the keys. Join the thread after the modal run it answers has returned.
std::thread PressKeysInWindow(const std::string& title, const std::string& keys, bool* ok,
                              int timeoutSeconds = 90);

// After `seconds`, destroys every top-level window of this process, so that a
// modal run that nobody answers ends (as a failed run) instead of hanging the
// test. Returns a handle for DisarmDialogWatchdog.
unsigned ArmDialogWatchdog(unsigned seconds);
void DisarmDialogWatchdog(unsigned handle);

// While it lives, dialogs run on the display and wait for keys instead of
// taking the automatic answer every test program starts with.
class NoAutomaticAnswer {
 public:
  NoAutomaticAnswer() : previous_(SetDialogAutoAnswer(nullptr)) {}
  ~NoAutomaticAnswer() { SetDialogAutoAnswer(previous_); }
  NoAutomaticAnswer(const NoAutomaticAnswer&) = delete;
  NoAutomaticAnswer& operator=(const NoAutomaticAnswer&) = delete;

 private:
  DialogAutoAnswer previous_;
};
