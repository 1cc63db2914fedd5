// The 2-D drawing in the shape the frame calls it: the frame's immediate
// texts and the present mode.
#pragma once

#include <cstdint>

// One text request of the display driver, in the frame's argument order.
void FrameText(std::int16_t x, std::int16_t y, std::uint16_t alignment, std::uint16_t font, std::int16_t limit,
               std::uint8_t background, std::uint8_t colour, const char* text, std::uint8_t flags);
// How the next present puts the frame on the screen.
std::uint8_t FramePresentMode();
