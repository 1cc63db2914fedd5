// The 3-D pipeline's per-view state: what RenderView resets, the tree walk
// keeps up to date for the object being drawn, and the point transformation,
// facet set-up, emission, overlay boxes and lighting read.
//
// Everything here belongs to the user-interface thread and to the view in
// progress.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/fixed_math.h"
#include "object_records.h"

// ---- Points ---------------------------------------------------------------

constexpr int POINT_BUFFER_SIZE = 2048;
constexpr int BOX_CORNER_COUNT = 8;

// One view-space point: the layout RotateVector works on (x, y, w, z), then
// the scale shift it was made with.
struct ViewPoint {
  std::int16_t x;
  std::int16_t y;
  std::int16_t w;  // (z x zoom) >> 14: the projection divisor
  std::int16_t z;
  std::uint16_t shift;
};
static_assert(sizeof(ViewPoint) == FACET_POINT_ENTRY_BYTES);

extern ViewPoint PointBuffer[POINT_BUFFER_SIZE];
// Read by interpolated points whose index has bit 15; nothing writes it.
extern ViewPoint SecondPointBuffer[POINT_BUFFER_SIZE];
extern std::uint8_t PointOutcodes[POINT_BUFFER_SIZE];
// Object-space corners and points (before bending), kept while the object
// has bends, for pivots and interpolated points.
extern std::int32_t ObjectSpacePoints[POINT_BUFFER_SIZE][3];
// The next free PointBuffer entry.
extern std::uint16_t PointCursor;
// Entries of PointBuffer made for the current object (corners included):
// facets and edges naming a point at or beyond it are not drawn.
extern std::uint16_t PointLimit;

// Origin of scaled points and the box's edge matrix (columns: corner 0 to
// corners 4, 2 and 1).
extern std::int16_t ScaledOrigin[3];
extern std::int16_t EdgeMatrix[MATRIX_ELEMENTS];

// ---- View -------------------------------------------------------------------

extern std::int16_t ViewMatrix[MATRIX_ELEMENTS];
extern std::int32_t AccumulatedPosition[3];
extern std::uint16_t ScaleShift;

constexpr int ROTATION_STACK_LIMIT = 16;
struct RotationLevel {
  std::int16_t pivot[3];
  std::uint16_t code;
  std::int16_t matrix[MATRIX_ELEMENTS];
};
extern RotationLevel RotationStack[ROTATION_STACK_LIMIT];
extern std::uint16_t RotationDepth;

// Bends of the current object while its points are transformed.
struct BendLevel {
  std::int16_t pivot[3];
  std::uint16_t code;
  std::int16_t matrix[MATRIX_ELEMENTS];
  std::uint16_t last;
};
extern BendLevel BendStack[ROTATION_STACK_LIMIT];
extern std::uint16_t BendDepth;

// ---- Current object and shape -------------------------------------------------

extern std::uint16_t CurrentObject;
extern std::uint8_t* CurrentObjectRecord;
extern const std::uint8_t* CurrentBendRecord;
extern const std::uint8_t* CurrentAnimationRecord;

// A shape as the pipeline uses it: its record run, its edge list (the first
// edge, past the count) and its facet list (at the facet count), each with the
// bytes that may be read from it.
struct ShapeView {
  const std::uint8_t* run;
  std::uint32_t runLength;
  const std::uint8_t* edges;
  std::uint16_t edgeCount;
  const std::uint8_t* facets;
  std::uint32_t facetBytes;  // from the facet count to the record's end
};
extern ShapeView CurrentShape;
extern ShapeView DefaultShape;

// Set while a box outline is drawn with a changed rotation depth: the box's
// corners keep the scale shift in force.
extern std::uint8_t BoxFlag;
extern std::uint8_t GroupFlag;
extern std::uint32_t TriangleCount;

// World co-ordinates add and subtract modulo 2^32, as the stored positions
// were made to.
inline std::int32_t AddWrapped(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t SubWrapped(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// ---- Object access (bounded) ---------------------------------------------------

// Object records, their fields, flags and SLOT_ kinds: include/object_records.h.

// Object n's record of kind k, or null. `minimum` bytes must lie inside the
// record (its length word), else null too.
const std::uint8_t* ObjectSlot(int n, int k, std::size_t minimum = 4);
// The length word of a record (0 for null).
std::uint16_t RecordLength(const std::uint8_t* record);
// The address of slot k in object n's AttributeSlots, or null.
std::uint32_t* ObjectSlotWord(int n, int k);
// True when `record` (68 bytes) lies inside the world bank.
bool ObjectRecordInWorld(const std::uint8_t* record);
// The ObjectRecord a child or sibling offset of `record` leads to, or null
// (offset 0, or a record outside the world bank).
std::uint8_t* LinkedObject(std::uint8_t* record, std::int32_t offset);
// The upright extents (lo, hi) of an object-space box carried to world
// co-ordinates through object `frame`'s chain (GetObjectWorldPosition with
// `locks`): its origin and the ends of its three edges, then all eight
// corners.
void WorldBoxExtents(const std::int32_t origin[3], const std::int32_t size[3], std::uint16_t frame,
                     std::uint8_t locks, std::int64_t lo[3], std::int64_t hi[3]);
// The upright extents of the object's box (ObjectSortBox) turned and moved
// by the object's own rotation and position only, its parent left out.
void TurnedBoxExtents(std::uint8_t* object, std::int64_t lo[3], std::int64_t hi[3]);
// The object's box: its size-and-offset record's, or {0, its size}.
void ObjectSortBox(const std::uint8_t* object, std::int32_t origin[3], std::int32_t size[3]);
// Object n's ObjectRecord, or null.
std::uint8_t* ObjectRecordByNumber(int n);
// Object n's rotation record when it turns (an angle other than 0).
const std::uint8_t* TurningRotation(int n);

// Reads a shape run: the records of `run` up to its 0xFFFF.
// Returns the record of kind `kind` (its head), or null; the record's length
// goes to *length.
const std::uint8_t* FindShapeRecord(const ShapeView& shape, std::uint16_t kind,
                                    std::uint16_t* length);

// ---- Points and projection -----------------------------------------------------

// Projects a view-space point to the screen (cx + hw x / w, cy - hh y / w).
void ProjectPoint(std::int32_t x, std::int32_t y, std::int32_t w, std::int16_t* sx,
                  std::int16_t* sy);
