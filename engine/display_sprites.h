// Display mode, sprites and the pointer.
//
// Every display keeps one placement record per sprite: 90 for the system
// sprites and 1024 for the world's. The two sprite parts are registered with
// every display driver, the pointer image is one of the placements, and the
// pointer moves over the combined area of all displays through the mouse
// driver.
#pragma once

#include <cstdint>

#include "driver_records.h"

constexpr int SYSTEM_SPRITE_PLACEMENTS = 90;
constexpr int WORLD_SPRITE_PLACEMENTS = 1024;
constexpr int CAPTURE_MARKER_SPRITE = 24;

// Per display index (service slots 106 to 109).
extern SpritePlacement* SystemSpritePlacements[DRIVERS_PER_CLASS];
extern SpritePlacement* WorldSpritePlacements[DRIVERS_PER_CLASS];
extern std::uint16_t SystemSpriteCount;
extern std::uint16_t WorldSpriteCount;

// The pointer: its placement on the current display (x and y are the pointer
// position) and its image number. "No image" is a value of its own, outside
// the image numbers, so that system sprite 1 (number -1) can be chosen while
// no image is shown.
constexpr std::int32_t POINTER_IMAGE_NONE = -0x10000;
extern SpritePlacement* CurrentPointerRecord;
extern std::int32_t CurrentPointerImage;

// The range last handed to the mouse driver and its answer (service slot 105).
extern PointerRange ViewerPointerRange;
extern MouseRecord* CurrentMouseRecord;

// Called after and before every change of the pointer or the display mode;
// they do nothing, so that a library can take their place.
void EnterPointerHook();
void LeavePointerHook();

// Allocates each selected display's two placement tables (zeroed): 0, or -1
// with system message 177 as exit text.
std::int16_t AllocateSpritePlacements();
// Gives each selected display's system placement 0 (the pointer's save area)
// a save area of system sprite 0's size: 0, or -1 with message 177.
std::int16_t AllocatePointerSaveAreas();
// Frees the placement tables and save areas of all 16 display indices.
void FreeSpritePlacements();

// Loads the n-th system sprite record (kind 17, configuration then
// preferences) or world sprite record (kind 22, configuration only) and
// registers the sprites with every selected display: 0 or -1.
std::int16_t LoadSystemSprites(int n);
std::int16_t LoadConfiguredSprites(int n);

// n > 0 world sprite n, n < 0 system sprite -n, n = 0 world sprite 0 (only in
// view mode 96): 0, or -1 when n is outside 1..count-1 of its bank.
std::int16_t SetPointerImage(int n);

// Switches the current display to `mode`: 0 or -1.
std::int16_t SetDisplayMode(int mode);

// Recomputes the pointer range and hands it to the mouse driver when changed.
void SetPointerRange();
// Moves the pointer through the mouse driver.
void SetPointerPosition(int x, int y);

// The capture marker: drawn on every display and taken away again, and the
// same for the current display around presenting a frame.
void RepositionViews();
void RefreshView();
void RepositionViewsAfterPresent();
void RefreshCurrentView();
