// Taking an object run out of the tree and linking it back in. Linking writes
// only the one child or sibling offset and the parent pointer.
#pragma once

#include <cstdint>

// The world position of an object with its parents' rotations applied (the
// engine's object geometry, joined by the program); null counts every
// object as lying at the origin.
extern void (*ObjectWorldPosition)(std::int32_t* position, std::uint16_t object, std::uint8_t lock,
                                   std::uint16_t* angles);

// Takes the object (its ObjectRecord) out of its parent's or the top-level
// chain; its sibling offset becomes 0.
void UnlinkObject(std::uint8_t* object);
// Links an unlinked object, whose position is in world co-ordinates, under
// the deepest object whose box contains it.
void InsertObjectByBounds(std::uint8_t* object);
// With level 0: turns the object's world position into the target's
// co-ordinates.
void RebaseObjectPosition(int level, std::uint8_t* target, std::uint8_t* object);
