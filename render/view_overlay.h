// Editing aids drawn over the current view: the centre cross, the markers of
// a world viewpoint's motion path, a border round the view and a small figure
// of the world's axes. They go into the overlay list, so they are drawn after
// the scene and the frame's other 2-D items.
#pragma once

#include <cstdint>

#include "engine/steering_commands.h"

// The camera's window flag that asks for a border.
constexpr std::uint16_t VIEW_WIN_BORDER = 0x10;

// The world viewpoint whose motion path is shown is ShownMotionPath of the
// steering commands.

// Adds the aids that are switched on to list 2 (at the start of
// FlushDrawLists). Nothing without a camera.
void DrawViewOverlay();
