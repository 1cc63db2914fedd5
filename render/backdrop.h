// Backdrops: the background of a view, painted into the frame buffer before
// its display lists: a plain fill, a picture from a binary block, or a sky and
// ground of graded colour bands whose horizon follows the camera's pitch and
// roll.
#pragma once

#include <cstdint>

#include "engine/viewpoints.h"

constexpr std::uint8_t BACKDROP_SKY_AND_GROUND = 0;
constexpr std::uint8_t BACKDROP_PLAIN = 2;
constexpr std::uint8_t BACKDROP_PICTURE = 4;

constexpr int BACKDROP_PICTURES = 32;
constexpr int BACKDROP_BAND_LINES = 20;
constexpr int BACKDROP_HORIZON = 10;

// Per binary block, where its picture is placed inside the view: {x, y}.
// Libraries set them (service slot 274).
extern std::uint16_t PictureOffsets[BACKDROP_PICTURES][2];
// The picture last handed to the driver is LastPictureDrawn of the engine's
// viewpoints (a different one is drawn with its palette mapped first).

// One band line clipped to the view: two end points; x0 is -1 when the line
// misses the view.
struct BackdropBandLine {
  std::int16_t x0, y0, x1, y1;
};
// The band lines of the last sky-and-ground backdrop, line 10 the horizon.
extern BackdropBandLine BackdropBands[BACKDROP_BAND_LINES];

// Draws the background of the current view by BackdropMode: 0 sky and
// ground, 2 plain fill, 4 picture; other modes draw nothing.
void DrawBackdrop();

// Appends to the backdrop's polygon under construction the clip-window
// corners (of the camera DrawBackdrop last read) met going round the window
// border from the side of (xa, ya) to the side of (xb, yb); returns the
// position after the last point added, and counts the points in the
// backdrop's work entry.
std::uint8_t* AddBackdropCorners(std::int16_t xa, std::int16_t ya, std::int16_t xb, std::int16_t yb,
                                 std::uint8_t* points);
