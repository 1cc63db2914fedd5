// The engine's settings that the general-settings record of a configuration
// sets, as far as the frame and its commands read them.
#pragma once

#include <cstdint>

extern std::uint32_t ViewFlags;
extern std::int32_t MovementStep;          // the default movement step (1000)
extern std::uint16_t ShortestFramePeriod;  // ms, the frame-rate limit (50)

// The viewer's mode: 16 while it runs a world; libraries set 32, 48, 64, 96.
extern std::uint8_t ViewModeByte;

// The number of stations (1 alone).
extern std::int16_t UserCount;
