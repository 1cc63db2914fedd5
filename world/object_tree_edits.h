// Taking an object run out of the tree and linking it back in.
//
// An object that is linked anew goes under the deepest object whose box holds
// its own box (taken with its rotation), its position turned from world
// co-ordinates into that object's. Linking writes only the one child or
// sibling offset and the parent pointer; callers then rebuild the object
// index (RebuildObjectIndex, insert_world_bytes.h).
#pragma once

#include <cstdint>

// Generations below which no object is placed inside another: a world's tree
// is at most this deep.
constexpr int OBJECT_TREE_DEPTH_LIMIT = 32;

// Takes the object (its ObjectRecord) out of its parent's or the top-level
// chain; its sibling offset becomes 0. Its parent pointer stays until the
// index is rebuilt.
void UnlinkObject(std::uint8_t* object);

// Links an object run of the world part that is not linked anywhere (or was
// just unlinked), whose position is in world co-ordinates: an object with
// the absolute option joins the top level; any other goes under the deepest
// object whose box contains its box, that takes objects inside it and still
// leaves room for the object's own generations, and lands under the root
// when none does. Its sibling offset is taken as 0. Nothing happens to an
// object outside the world part or without a world root.
void InsertObjectByBounds(std::uint8_t* object);

// With level 0: turns the object's world position (of its rotation centre,
// when it has a rotation record) into the co-ordinates of `target`, undoing
// the position and the rotation of every ancestor of the target and of the
// target itself. Its orientation is left as it is.
void RebaseObjectPosition(int level, std::uint8_t* target, std::uint8_t* object);

// The object's box in its parent's co-ordinates: without a rotation record
// (kind 3, or null) its position and position + size on each axis; with one,
// the extremes of its eight corners turned about the record's centre.
void ObjectBounds(const std::uint8_t* object, const std::uint8_t* rotation, std::int32_t* minX,
                  std::int32_t* maxX, std::int32_t* minY, std::int32_t* maxY, std::int32_t* minZ,
                  std::int32_t* maxZ);

// With level 0 the number of generations below the object; at deeper levels
// (its own recursion) also of the following siblings, plus the level.
std::int16_t SubtreeDepth(const std::uint8_t* object, int level);

// The object's rotation record (kind 3) as the object index has it, or null:
// a run that is not linked, and so not indexed, has none.
const std::uint8_t* IndexedRotationRecord(const std::uint8_t* object);
