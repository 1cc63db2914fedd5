// What the world database and the engine use of the desktop shell.
#pragma once

#include <cstdint>

// Nonzero while the view must not run frames: the view step then draws
// nothing and its paint handler only asks the display driver to repaint. The
// file selector, document and world loads and the start-up set it around
// their work.
extern std::uint32_t ViewBusy;

// 0 until the world has started (StartWorld), 1 from then on; never cleared.
// The view steps, paints and fits the world only while it is set.
extern int EngineStarted;

// 1 begins the application's wait pointer; 0 restores the normal one and -1
// ends the wait.
void SetWaitCursor(int n);
