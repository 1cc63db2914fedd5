// The viewer's own 2-D drawing: texts, polygon entries of display lists,
// rectangles, clearing the view and the displays, and presenting a frame.
//
// Each primitive either hands a request to the current display driver or,
// for fills, turns the shape into horizontal spans in SharedSpanList and
// hands that to the driver's span fill. The current display's mode flags
// decide: with DISPLAY_MODE_DRAWS_POLYGONS the driver fills polygons itself.
// Fills use static work areas and integer arithmetic only.
#pragma once

#include <cstdint>

#include "display_list.h"
#include "driver_records.h"
#include "engine/screen_calls.h"

// The colour of a cleared viewport is BackgroundColour (engine settings).
// The byte handed to the driver's present is PresentMode of the engine's
// screen calls.

// The current display: its index, its mode record (null when none) and a
// call of one of its slots.
int CurrentDisplayIndex();
const DisplayModeRecord* CurrentDisplayModeRecord();
// The current display's width and height in pixels (0 x 0 when none).
void CurrentDisplaySize(std::int32_t* w, std::int32_t* h);
std::uint32_t CurrentDisplayFlags();
DriverWord CallCurrentDisplay(int slot, const void* request);

// Fills a text request and has the driver draw (or measure) it now. With
// TEXT_POINTER_HOOKS in flags the pointer hooks bracket the call. Returns the
// driver's extent of the text. Service slot 17.
const TextExtent* DrawText(std::int16_t x, std::int16_t y, std::uint8_t colour, std::uint8_t background,
                           std::uint16_t font, std::int16_t limit, std::uint16_t alignment,
                           std::uint8_t flags, const char* text);

// Draws one PolygonEntry now (the entries of a display list): marked entries
// count PolygonSkipCounter down and nothing is drawn while it stays above 0;
// curved entries become ellipses, one or two points a line, more a polygon.
void DrawPolygonRecord(const std::uint8_t* entry);
// Fills a polygon entry (at most 63 points) now. Service slot 14.
void FillPolygon(const std::uint8_t* entry);
// Fills a curved entry of three points (centre, axis point, ratio in the
// third point's x, 32767 standing for 1) now.
void FillEllipse(const std::uint8_t* entry);
// Adds one x to the span row of line y, clipped to the view's clip window.
void AddSpanPoint(std::int16_t x, std::int16_t y);

// Fills a rectangle (inclusive corners) now; colour 0 draws nothing.
// Service slot 15.
void FillRectangle(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1,
                   std::uint8_t colour);
// Fills the clip window with BackgroundColour now. Service slot 12.
void ClearViewport();
// Fills every open display with colour 1; the current display stays as it
// was. Service slot 11.
void ClearAllDisplays();
// Puts the finished frame on the screen. Service slot 13.
void PresentFrame();

// Drops spans that were kept pending, clearing their rows.
void DiscardPendingSpans();
// Gives lines y0..y1 (within the span lines) exactly the span x0..x1 and
// hands them to the driver's span fill at once, replacing pending spans.
void FillSpanRows(std::int32_t y0, std::int32_t y1, std::int16_t x0, std::int16_t x1, std::uint8_t colour);

// ---- Queued into the display lists (drawn with the frame) ----------------------

// Appends a text request to list 0; the characters are copied at once.
// Service slot 327.
void QueueText(std::int16_t x, std::int16_t y, std::uint8_t colour, std::uint8_t background,
               std::uint16_t font, std::int16_t limit, std::uint16_t alignment, std::uint8_t flags,
               const char* text);
// Appends a two-point polygon record (a line in a world colour) to `list`.
void QueueLineRecord(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t colour,
                     std::int16_t list);
// Appends a rectangle of kind 6 or 7 to list 0, clipped to the current
// display; colour 0 and rectangles wholly off the display queue nothing.
// Service slot 326.
void QueueRectangle(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1,
                    std::uint8_t colour, std::int16_t kind);
