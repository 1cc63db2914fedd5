// The view overlay's state that the engine's commands change.
#pragma once

#include <cstdint>

// The world viewpoint whose path the overlay draws, -1 none.
extern std::int16_t ShownMotionPath;
