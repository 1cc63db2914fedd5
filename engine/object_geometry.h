// Geometric services on the object tree that the engine, the renderer and the
// script language share: where a point of an object lies in the world, where
// a shape point or box corner lies in its object, launching an object from
// another's fire points, the object under a screen point, and the binning of
// the movable objects' display groups into the groups of the rooms that hold
// them.
//
// Object records come from world files, so every walk here is bounded: links
// that leave the world bank end their chain, parent chains stop after
// OBJECT_CHAIN_LIMIT steps, records shorter than the fields read count as
// absent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/display_list.h"
#include "world/object_tree.h"

// ---- Bounded access to the object tree ------------------------------------

// Record sizes (the bytes a reader needs).
constexpr std::size_t ROTATION_RECORD_SIZE = 30;
constexpr std::size_t ROTATION_ANGLES = 4;   // xrot, yrot, zrot
constexpr std::size_t ROTATION_INITIAL_Z = 14;
constexpr std::size_t ROTATION_CENTRE = 18;  // xcent, ycent, zcent
constexpr std::size_t ANIMATION_ENTRY_SIZE = 14;
constexpr std::size_t LIST_RECORD_ENTRIES = 6;  // u16 count at 4, entries from 6
constexpr std::size_t FIRE_ENTRY_SIZE = 4;
constexpr std::size_t BEND_ENTRY_SIZE = 18;
constexpr std::size_t SORT_BOX_RECORD_SIZE = 28;

// Object n's rotation record when it turns (an angle other than 0), else null.
const std::uint8_t* TurningRotationOf(int n);
// Entries of a list record (u16 count at 4, `entrySize`-byte entries from 6)
// that its length really holds; 0 for null.
int ListRecordCount(const std::uint8_t* record, std::size_t entrySize);

// ---- Positions and points ----------------------------------------------------

// Carries p (a point in object n's space) to world co-ordinates through the
// rotations and positions of n and its parents; `locks` (4 x, 2 y, 1 z) leave
// out the first rotation met along the chain on those axes. angles (may be
// null) gets the negated sums of the angles turned through (locked axes add
// nothing). A missing object gives (0, 0, 0) and angles 0. Service slot 50.
void GetObjectWorldPosition(std::int32_t p[3], std::uint16_t n, std::uint8_t locks,
                            std::uint16_t angles[3]);

// Point k of object n in object space: 0-7 the corners of its box (bit 2
// size x, bit 1 size y, bit 0 size z), from 8 on its shape's points, bent
// and animated. (0, 0, 0) when the object or point does not exist. Service
// slot 52.
void GetShapePoint(std::uint16_t n, std::uint16_t k, std::int32_t point[3]);
// The same without bends (for bend pivots); the animation frame is kept
// inside the point's frames, and scaled points are not halved.
void GetShapePointPlain(std::uint16_t n, std::uint16_t k, std::int32_t point[3]);

// Launches object b from entry i of object a's fire list: b comes alive at
// the launch point, moving along the aiming direction plus a's and its
// parents' velocities. Nothing happens without the fire entry or b's motion
// record.
void FireObject(std::uint16_t a, std::uint16_t i, std::uint16_t b);

// ---- Picking ---------------------------------------------------------------

// The object under the screen point (x, y) on list 0 of the last frame:
// object number in the low word, the entry's facet reference in the high
// word, 0 when nothing is hit. Groups of object `leaveOut` (0xFFFF none) are
// passed over with their children. Service slot 49.
void PickObjectAt(std::int16_t x, std::int16_t y, std::uint32_t* result, std::uint16_t leaveOut);
// The walk PickObjectAt makes, over a list of groups starting at `start` in
// `bounds` with points of `pointSize` bytes, at the pick point (px, py).
std::uint32_t PickInDisplayList(const DisplayListBounds& bounds, const std::uint8_t* start,
                                int pointSize, std::int16_t px, std::int16_t py,
                                std::uint16_t leaveOut);

// ---- Binning ---------------------------------------------------------------

// Links the groups of the second tree's list (from `items`) into the groups
// of the first tree (from `tree`) whose boxes hold them; an item that
// straddles several groups goes into each, as copies written at list 0's
// write cursor while the list has room.
void BinObjectsByBounds(std::uint8_t* tree, std::uint8_t* items);
// The same inside `bounds`, copies written at *cursor (which follows them).
void BinGroupsByBounds(const DisplayListBounds& bounds, std::uint8_t** cursor, std::uint8_t* tree,
                       std::uint8_t* items);
