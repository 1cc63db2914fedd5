// Selecting a viewpoint: fitting its rectangle to its display, its pointer
// zones, its key table, the palette, and the background pictures of the
// group it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/viewpoint_record.h"

// What the viewpoint code reaches of the rest of the viewer. Every entry
// defaults to one that does nothing or answers "none", so selection runs on
// whatever of the viewer is there; the parts that own these store their
// functions here when they start, tests store recorders.
struct ViewpointServiceTable {
  // Makes every gauge of the record draw at the next gauge update.
  void (*forceGauges)(ViewpointRecord* record);
  // The shell's viewpoint buttons show world viewpoint n as chosen.
  void (*setViewpointButtons)(std::uint16_t n);
  // Relabels the function bar with the current menu dialogue.
  void (*setFunctionBarLabels)();
  // Sets the world and the shapes up again (restart).
  void (*setUpWorld)();
  // Fires from the controlled object with the three words of its entry.
  void (*fireObject)(std::uint16_t a, std::uint16_t b, std::uint16_t c);
};
extern ViewpointServiceTable ViewpointCalls;
void ResetViewpointCalls();

// The selected pointer-zone record's body (u16 count, 24-byte zones), null
// when none, and its number (0xFFFF none); the selected key record's number.
extern std::uint8_t* PointerZoneSelection;
extern std::uint16_t SelectedZoneRecord;
extern std::uint16_t SelectedKeyRecord;

// The palette shown: its number (0xFFFF none) and the 768 colour bytes handed
// to the display.
extern std::uint16_t CurrentPalette;
constexpr int WORKING_PALETTE_SIZE = 768;
extern std::uint8_t WorkingPalette[WORKING_PALETTE_SIZE];

// The binary block last drawn as a background or backdrop picture, -1 for
// none: a picture is sent again with its palette only when it changes.
extern std::int16_t LastPictureDrawn;

// Computes the rectangle, corner list and scales of one record for the
// current display (or, with WIN_SURFACE, for its world sprite's image; a
// sprite without an image switches the record off).
void FitViewpointToDisplay(ViewpointRecord* record);

// Makes viewpoint n current, skipping switched-off and surface viewpoints
// along the chain: 0, or -1 when none is found (CurrentViewpoint then holds
// the last number tried).
std::int16_t SelectViewpoint(int n);

// Clears and presents the displays, draws the background pictures of the
// group that holds `start` (negative: the current viewpoint's group) and has
// every gauge of the shown viewpoints drawn at the next gauge update. `force`
// redraws a picture already shown.
void ApplyViewpointDisplay(int start, int force);

// After the display's mode changed: every record's rectangle goes back to the
// one saved in it and is fitted again, as is the camera; the pointer range,
// the current viewpoint's background picture and the shown gauges follow.
// -1 when no viewpoint of the chain from the current one is shown.
int RefitViewsToDisplay();

// 0, or -1 and no selection.
std::int16_t SelectPointerZoneRecord(int n);
// The selected pointer-zone record found again by its number where the
// configuration parts now are (dropped when they no longer hold it).
void ReselectPointerZone();
// 0 when a key record n was found in either part, else -1.
std::int16_t SelectKeyTable(int n);
// 0 when all three records of palette n were found, else -1.
std::int16_t SelectPalette(int n);

// Back to how start-up leaves the selection state (tests).
void ResetViewpointSelection();
