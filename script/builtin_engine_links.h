// Engine variables the built-ins hand out as references and that no part of
// the engine on this branch defines yet. Each keeps the meaning and built-in
// value given beside it.
#pragma once

#include <cstdint>

extern std::uint16_t DisplayDetail;   // the renderer's detail word
extern std::uint8_t SkyColour;        // palette index (216)
extern std::uint8_t GroundColour;     // palette index (200)
extern std::uint16_t TimeWarpFactor;  // 256 = normal speed

// The world's message texts: entry k the 32-bit address of the body of the
// message part's record k, 0 where there is none (service slot 320).
constexpr int MESSAGE_TABLE_SIZE = 200;
extern std::uint32_t MessageTable[MESSAGE_TABLE_SIZE];

// The values gauges watch (slots 170 and 171): value and style word.
constexpr int WATCHED_VARIABLE_COUNT = 100;
extern std::int32_t WatchedVariables[WATCHED_VARIABLE_COUNT];
extern std::uint32_t WatchedVariableExtras[WATCHED_VARIABLE_COUNT];
