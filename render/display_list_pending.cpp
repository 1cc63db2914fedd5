// Stand-ins for the display-list globals until the display lists define them.
#include "display_list.h"

std::uint8_t* DisplayListBuffers[DISPLAY_LIST_COUNT];
std::uint8_t* DisplayListStarts[DISPLAY_LIST_COUNT];
std::uint8_t* DisplayListCursors[DISPLAY_LIST_COUNT];
std::int32_t DisplayListLimit = DISPLAY_LIST_LIMIT_DEFAULT;
std::int16_t PolygonPointSize = 10;
std::int16_t PolygonSkipCounter = 0;

// No buffer of known size until the display lists allocate their own: the
// renderer then keeps to one list's limit.
DisplayListBounds DisplayListBufferBounds(int) { return {}; }
