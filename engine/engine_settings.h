// The engine's settings that the renderer reads.
#pragma once

#include <cstdint>

extern std::uint8_t BackdropMode;
extern std::uint8_t BackgroundColour;  // colour of a cleared viewport
extern std::uint32_t ViewFlags;
extern std::uint8_t ViewModeByte;
