/*
 * Hands the frame's text requests to DrawText, which takes the same values in another order, and
 * reads PresentMode for the caller.
 */
#include "render/drawing_phases.h"

#include "engine/screen_calls.h"
#include "render/draw_2d.h"

void FrameText(std::int16_t x, std::int16_t y, std::uint16_t alignment, std::uint16_t font, std::int16_t limit,
               std::uint8_t background, std::uint8_t colour, const char* text, std::uint8_t flags) {
  DrawText(x, y, colour, background, font, limit, alignment, flags, text);
}

std::uint8_t FramePresentMode() { return PresentMode; }
