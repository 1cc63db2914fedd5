// Engine variables the built-ins hand out as references and that no part of
// the engine on this branch defines yet. Each keeps the meaning and built-in
// value given beside it.
#pragma once

#include <cstdint>

#include "world/instantiate.h"

extern std::uint16_t DisplayDetail;   // the renderer's detail word
// The sky and ground colours are the set-up world's backdrop settings.
inline std::uint8_t& SkyColour = WorldDefaults.skyColour;        // palette index (216)
inline std::uint8_t& GroundColour = WorldDefaults.groundColour;  // palette index (200)
extern std::uint16_t TimeWarpFactor;  // 256 = normal speed

// The world's message texts (MessageTable) come with the configured parts.
#include "engine/configured_parts.h"

// The values gauges watch.
#include "engine/watched_variables.h"
