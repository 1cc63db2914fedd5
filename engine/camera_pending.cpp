// Stand-in for the world viewpoints until they land: no chain, no paths.
#include "engine/camera.h"

std::int16_t ViewpointChainHead = -1;
std::uint16_t WorldViewpointObject(int) { return 0xFFFF; }
void StepViewpointPath() {}
