// The view's start-up step: starts the engine on the world named on the
// command line, or on the built-in default world.
#pragma once

#include <cstdint>

// Shows "Loading configuration data..." and starts the engine. On failure the
// exit text is shown in a message box whose caption is the world path, and
// -1 is returned: the view cannot be made. On success the view's settings
// are taken (polygon point size 10, view flags 0x4002C0, view mode 16), the
// start-up hook runs once, and 0 is returned.
int StartViewEngine(const char* worldPath);

// Writes what the engine loaded, a line each, to standard output.
void ReportLoadedWorld();
