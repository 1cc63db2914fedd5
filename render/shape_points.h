// Shape points into view space: the object's box corners and its shape's
// points, each moved relative to the eye, scaled down to 16 bits, turned
// through the enclosing rotations and the view matrix, and given its
// projection divisor.
#pragma once

#include <cstdint>

#include "render/render_state.h"

// Point-record layout of a shape (its run's first record, kind 0).
constexpr std::uint16_t POINT_KIND_MASK = 0x0007;
constexpr std::uint16_t POINT_ORIGIN = 0x4000;    // becomes the origin of scaled points
constexpr std::uint16_t POINT_ANIMATED = 0x8000;  // one data set per frame

// Makes the view point of one stored point entry (header and data; an
// animated entry's frames follow it) in `out`; returns the entry after out.
// The entry must hold its data sets whole (TransformShapePoints checks).
ViewPoint* TransformShapePoint(const std::uint8_t* entry, ViewPoint* out);

// Transforms the points of `run`'s point record (none when run is null or its
// first record is not a point record) from *cursor on, then the out-codes of
// all the object's points. Returns OR << 8 | AND of the codes. Points past
// the buffer or past the record are not made.
std::uint16_t TransformShapePoints(const ShapeView* run, std::uint16_t* cursor);

// The object's 8 box corners as points *cursor.. *cursor + 7 (normally 0..7),
// with the edge matrix and scaled origin they give. Chooses the scale shift
// anew when no rotation is open and no box is being drawn. Returns the
// corners' out-codes, OR << 8 | AND.
std::uint16_t GetObjectBoxCorners(const std::uint8_t* object, std::uint16_t* cursor);

// Corners from an explicit size (for box outlines).
std::uint16_t GetBoxCornersOfSize(const std::int32_t size[3], std::uint16_t* cursor);
