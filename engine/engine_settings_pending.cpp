// Stand-in for the engine settings until the configuration records land.
#include "engine/engine_settings.h"

std::uint32_t ViewFlags;
std::int32_t MovementStep = 1000;
std::uint16_t ShortestFramePeriod = 50;
std::int16_t UserCount = 1;
