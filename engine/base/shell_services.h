// What the world database and the engine use of the desktop shell.
#pragma once

#include <cstdint>

// Nonzero while the view must not run frames: the view step then draws
// nothing and its paint handler only asks the display driver to repaint. The
// file selector, document and world loads and the start-up set it around
// their work.
extern std::uint32_t ViewBusy;

// 1 begins the application's wait pointer; 0 restores the normal one and -1
// ends the wait.
void SetWaitCursor(int n);
