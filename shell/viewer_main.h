// The viewer program's run: the application from start-up to its exit code.
#pragma once

// Runs the viewer with the program's arguments; answers the exit code.
int RunViewer(int argc, const char* const* argv);
