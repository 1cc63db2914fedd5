// The viewer's mode and view flags: read by every layer, set by start-up,
// the configuration and libraries.
#pragma once

#include <cstdint>

#include "view_mode.h"

// The viewer's mode, one of the VIEW_MODE_ values.
extern std::uint8_t ViewModeByte;

// The view flags of the general settings, changed by start-up, commands and
// scripts (`disopts`). Every bit the viewer reads has its one name here.
extern std::uint32_t ViewFlags;

constexpr std::uint32_t VIEW_FLAG_TIMING_DISPLAY = 0x1;
// Set when the closed script error window's text was marked.
constexpr std::uint32_t VIEW_FLAG_ERROR_MARKED = 0x2;
// The centre cross (the crosshair) drawn over the view.
constexpr std::uint32_t VIEW_FLAG_CENTRE_CROSS = 0x10;
// Picking uses the crosshair point, not the pointer.
constexpr std::uint32_t VIEW_FLAG_FIXED_PICK_POINT = 0x20;
// Frame limit for one frame: cleared at the start of every frame.
constexpr std::uint32_t VIEW_FLAG_LIMIT_ONCE = 0x40;
// Light the world at set-up.
constexpr std::uint32_t VIEW_FLAG_RELIGHT = 0x100;
// Facets shaded by the lights collected per view.
constexpr std::uint32_t VIEW_FLAG_SHADING = 0x200;
// The backdrop's bands at a fixed depth instead of the camera's zoom.
constexpr std::uint32_t VIEW_FLAG_FIXED_BACKDROP_DEPTH = 0x400;
// Overlay boxes: size, bounds and collision boxes of every drawn object.
constexpr std::uint32_t VIEW_FLAG_SIZE_BOXES = 0x800;
constexpr std::uint32_t VIEW_FLAG_BOUNDS_BOXES = 0x1000;
constexpr std::uint32_t VIEW_FLAG_COLLISION_BOXES = 0x2000;
// Shapeless objects show the built-in marker shape.
constexpr std::uint32_t VIEW_FLAG_MARKER_SHAPE = 0x4000;
constexpr std::uint32_t VIEW_FLAG_FRAME_RATE_LIMIT = 0x10000;
// Every frame posts the pointer-capture toggle.
constexpr std::uint32_t VIEW_FLAG_POST_CAPTURE_TOGGLE = 0x20000;
// Facets of colour 0 are drawn and can be picked.
constexpr std::uint32_t VIEW_FLAG_COLOUR_0_FACETS = 0x40000;
// The palette setting: while it is on, sending the palette to the display
// does not stop the sounds (the display drivers take it as their screen flag).
constexpr std::uint32_t VIEW_FLAG_PALETTE_SETTING = 0x00400000;
// Invisible objects show as boxes.
constexpr std::uint32_t VIEW_FLAG_SHOW_HIDDEN = 0x01000000;
// The small figure of the world's axes drawn over the view.
constexpr std::uint32_t VIEW_FLAG_AXES_FIGURE = 0x02000000;
// An interlaced display: the pointer's y is halved.
constexpr std::uint32_t VIEW_FLAG_INTERLACED = 0x08000000;

// The bits a world's configuration does not change.
constexpr std::uint32_t VIEW_FLAGS_KEPT_ON_LOAD = 0x14800000;
// The flags every world starts with once it is set up, whether it was named
// on the command line or opened later (the kept bits stay as they were): the
// palette setting, shading and the engine's drawing bits.
constexpr std::uint32_t VIEW_FLAGS_AT_WORLD_START = 0x004002C0;
// The view flags a set-up world runs with, from the flags before it.
constexpr std::uint32_t ViewFlagsAtWorldStart(std::uint32_t flags) {
  return VIEW_FLAGS_AT_WORLD_START | (flags & VIEW_FLAGS_KEPT_ON_LOAD);
}
