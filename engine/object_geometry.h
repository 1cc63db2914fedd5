// Geometric services on the object tree that the renderer calls.
#pragma once

#include <cstdint>

// Carries p (a point in object n's space) to world co-ordinates through the
// rotations and positions of n and its parents; `locks` (4 x, 2 y, 1 z) leave
// out the first rotation met along the chain on those axes. angles (may be
// null) gets the negated sums of the angles turned through.
void GetObjectWorldPosition(std::int32_t p[3], std::uint16_t n, std::uint8_t locks,
                            std::uint16_t angles[3]);

// Links the groups of the second tree's list (from `items`) into the groups
// of the first tree (from `tree`) whose boxes hold them.
void BinObjectsByBounds(std::uint8_t* tree, std::uint8_t* items);
