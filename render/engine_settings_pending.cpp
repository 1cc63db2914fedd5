// Stand-in for the engine's settings until they land.
#include "engine/engine_settings.h"

std::uint8_t BackdropMode = 0;
std::uint8_t BackgroundColour = 1;
std::uint32_t ViewFlags = 0;
