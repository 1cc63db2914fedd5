// Stand-in for the backdrop settings until the configuration records land.
#include "engine/engine_settings.h"

std::uint8_t BackdropMode = 0;
std::uint8_t BackgroundColour = 1;
