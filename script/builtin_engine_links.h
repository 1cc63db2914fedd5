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

// The world's message texts are the engine's MessageTable
// (engine/configured_parts.h): entry k the body of the message part's record
// k, null where there is none (service slot 320).
#include "engine/configured_parts.h"

// The values gauges watch (slots 170 and 171): value and style word.
constexpr int WATCHED_VARIABLE_COUNT = 100;
extern std::int32_t WatchedVariables[WATCHED_VARIABLE_COUNT];
extern std::uint32_t WatchedVariableExtras[WATCHED_VARIABLE_COUNT];
