// World viewpoints and the camera that rides them.
#pragma once

#include <cstdint>

// The first viewpoint of the chain the frame draws; -1 none.
extern std::int16_t ViewpointChainHead;

// The object the camera of world viewpoint n rides, 0xFFFF none.
std::uint16_t WorldViewpointObject(int n);
// Advances the camera one frame along its world viewpoint's path (slot 19).
void StepViewpointPath();
