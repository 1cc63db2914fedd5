// The engine's share of setting up a world: what world set-up asks of the
// engine once the object tree is built.
#pragma once

#include "world/instantiate.h"

// Clears the command flags, the counters and the frame's timer bits, restores
// what the configuration's records set at set-up (the ambient level, every
// viewpoint's rectangle and world viewpoint, the watched variables), gives
// every station its own world viewpoint with the local station current and
// puts every viewpoint and the camera on their world viewpoints.
void PrepareEngineForWorld(RecordBytes configuration);

// The timer bits start at 1, so that timer scripts run in the first frame.
void StartWorldTimers();
