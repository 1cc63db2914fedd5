// The view's start-up step: starts the engine on the world named on the
// command line, or on the built-in default world, and prepares the world for
// the view.
#pragma once

// Shows "Loading configuration data..." and starts the engine. On failure
// the exit text is shown in a message box whose caption is the world path,
// and 0 is returned: the view cannot be made. On success the world is set up,
// the view's settings are taken (polygon point size 10, view flags 0x4002C0,
// view mode 16), the start-up hook runs once, the status bar's 5-second
// request is added and the web-link library binds its bridge library; 1 is
// returned (also when the engine already ran). A failed web-link step shows
// its message, posts the quit message and returns 0.
int StartViewEngine();

// Writes what the engine loaded, a line each, to standard output.
void ReportLoadedWorld();
