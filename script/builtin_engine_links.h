// The engine variables the setting built-ins hand out as references under
// the names the scripts use.
#pragma once

#include <cstdint>

#include "engine/engine_settings.h"
#include "engine/world_clock.h"
#include "world/instantiate.h"

// The sky and ground colours are the set-up world's backdrop settings.
inline std::uint8_t& SkyColour = WorldDefaults.skyColour;        // palette index (216)
inline std::uint8_t& GroundColour = WorldDefaults.groundColour;  // palette index (200)

// The world's message texts (MessageTable) come with the configured parts.
#include "engine/configured_parts.h"

// The values gauges watch.
#include "engine/watched_variables.h"
