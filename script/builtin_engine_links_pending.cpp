// Stand-ins for engine variables that other parts of the viewer own; removed
// when those parts land.
#include "script/builtin_engine_links.h"

std::uint16_t DisplayDetail = 0;
std::uint16_t TimeWarpFactor = 256;
