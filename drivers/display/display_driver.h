// The display driver "Windows GDI" (class 3): an 8-bit back buffer that the
// rasteriser draws into, shown in the view's window through the current
// palette, 1:1 or stretched keeping its aspect.
//
// Every drawing slot checks what it is handed before the rasteriser sees it:
// a null request, a frame not yet made, a record whose lengths do not add up
// or a position outside the frame draws less or nothing and answers the empty
// result (zero metrics, save record 0), never a fault.
#pragma once

#include <cstdint>

#include "driver_records.h"

// Stores the driver's operations into its table.
void FillDisplayDriverTable(DriverTable* table);

// The slots.
DriverWord DisplayOpen(DriverWord initRecord);         // 0: null describes
DriverWord DisplaySetMode(DriverWord request);         // 1: DisplayModeRequest or null
DriverWord DisplayClose(DriverWord);                   // 2
DriverWord DisplayFillSpans(DriverWord spanList);      // 3
DriverWord DisplayDrawLine(DriverWord request);        // 4: LineRequest
DriverWord DisplayDrawText(DriverWord params);         // 5: TextDrawParams -> TextExtent
DriverWord DisplayDrawPicture(DriverWord request);     // 6: PictureRequest -> PictureStatus
DriverWord DisplayDrawSprite(DriverWord request);      // 7: SpritePlacement -> save record
DriverWord DisplayRestoreSprite(DriverWord save);      // 8
DriverWord DisplayPresent(DriverWord);                 // 9
DriverWord DisplaySetPalette(DriverWord request);      // 10: {u16 first, u16 count, u32 rgb} or null
DriverWord DisplayDrawPolygon(DriverWord entry);       // 11: PolygonEntry
DriverWord DisplayDrawList(DriverWord request);        // 12: DisplayListRequest
DriverWord DisplaySetColourTable(DriverWord request);  // 15: {u16 first, u16 count, u32 entries}
DriverWord DisplaySetSpriteBank(DriverWord request);   // 16: SpriteBankRequest -> SpriteBankReply
DriverWord DisplayRedrawList(DriverWord flag);         // 17: u16*; non-zero draws the last list again
DriverWord DisplaySetTarget(DriverWord target);        // 18: DisplayTarget -> the previous one
DriverWord DisplayPaletteChanged(DriverWord window);   // 19: the window that changed the palette

// The one-line status text drawn over every presented frame from now on (at
// most 256 characters kept); answers its length.
int SetStatusText(const char* text);

// The window the driver was opened on, for the mouse driver (0 when closed).
std::uint32_t DisplayWindow();

// How often a palette has been built into the frame (for tests: a palette
// equal to the current one builds nothing).
int DisplayPaletteBuilds();
