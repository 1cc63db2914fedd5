// The viewer's mode and view flags: read by every layer, set by start-up,
// the configuration and libraries.
#pragma once

#include <cstdint>

// The viewer's mode: 16 while it runs a world; libraries set 32, 48, 64, 96.
extern std::uint8_t ViewModeByte;

// The view flags of the general settings (bit meanings in the code that
// reads them), changed by start-up, commands and scripts.
extern std::uint32_t ViewFlags;
