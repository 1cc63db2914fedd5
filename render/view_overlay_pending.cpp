// Stand-in for the view overlay's state until the overlay lands.
#include "render/view_overlay.h"

std::int16_t ShownMotionPath = -1;
