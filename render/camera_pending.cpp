// Stand-ins for the preset-view settings until the world viewpoints define
// them.
#include "render/camera.h"

std::int16_t OrthoDepth = 0;
std::uint16_t OrthoShift = 0;
