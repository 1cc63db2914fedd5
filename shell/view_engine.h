// The shell's steps of the viewer's start-up around the engine's own (see
// RunViewer): the engine started on the world named on the command line or
// on the built-in default world, the view handed the started world, and the
// web link connected.
#pragma once

#include <string>

// Shows "Loading configuration data..." and starts the engine on the world
// the command line named (`worldPath`, empty for the built-in world), which
// draws into the view's window (the windows are made first). On failure the
// exit text, after what the choice of the program folder passed over, is
// shown in a message box whose caption is the world path, and 0 is returned:
// the viewer cannot run. On success what was loaded is reported,
// "Initialising world data..." is shown and 1 is returned.
int StartViewEngine(const std::string& worldPath);

// After StartWorld: the pointer state from the world's initial pointer
// flags, the status bar's 5-second request, and from here on the shell steps
// and paints the world.
void BeginViewing();

// The web-link library binds its bridge library: false when the library, its
// handler or the bridge is missing; its message has then been shown and the
// quit message that ends the main loop at once posted.
bool ConnectWebLink();

// Writes what the engine loaded, a line each, to standard output; a sound
// driver whose device did not open is reported silent, with its reason.
void ReportLoadedWorld();

// What start-up found of the sound: "No sound: " and the reason when no
// sound driver opened its device, else empty. The main frame shows
// it once in its status bar.
const char* SilentSoundNotice();
