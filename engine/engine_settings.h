// The engine's settings that the renderer reads (set by the configuration's
// general settings and by commands).
#pragma once

#include <cstdint>

extern std::int16_t DetailBias;  // -10..10, scales the renderer's distances
extern std::int8_t DetailLevel;  // 0..4
extern std::uint32_t ViewFlags;

// The viewer's mode: 16 while it runs a world; libraries set 32, 48, 64, 96.
extern std::uint8_t ViewModeByte;
