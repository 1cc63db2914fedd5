// The display-list globals the 3-D pipeline writes, until the display lists
// land with their own header.
#pragma once

#include <cstdint>

constexpr int DISPLAY_LIST_COUNT = 3;
extern std::uint8_t* DisplayListBuffers[DISPLAY_LIST_COUNT];
extern std::uint8_t* DisplayListStarts[DISPLAY_LIST_COUNT];
extern std::uint8_t* DisplayListCursors[DISPLAY_LIST_COUNT];
extern std::int32_t DisplayListLimit;
extern std::int16_t PolygonPointSize;
extern std::int16_t PolygonSkipCounter;
