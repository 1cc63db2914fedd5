// Integer maths shared by the engine, the renderer, the script language and
// the libraries: rotation matrices and point transforms in 2.14 fixed point,
// angles found by table search, and an integer square root. Everything here
// is pure computation on its arguments and the constant tables of
// trig_tables.h.
//
// Rounding is part of the contract, because stored worlds and the pictures
// they give depend on it: point transforms round ((sum + 8192) >> 14, halves
// upwards), matrix products truncate (sum >> 14, towards minus infinity).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/trig_tables.h"

// A matrix is 3 x 3 i16 in row-major order, element [row][column] at index
// 3 x row + column, entries 2.14.
constexpr std::size_t MATRIX_ELEMENTS = 9;

// What the matrix builders return. 0xFFFF: a general matrix. Otherwise the
// matrix is made of exact quarter turns: bits 0-1 hold c / 16384, bits 2-3
// b / 16384, bits 4-5 a / 16384, and bit 6 is set for the RotationMatrixB
// order. A code whose low six bits are 0 is the identity. Transforms given
// such a code permute and negate co-ordinates instead of multiplying.
constexpr std::uint16_t ROTATION_GENERAL = 0xFFFF;
constexpr std::uint16_t ROTATION_ORDER_B = 0x40;

// c = a b. Each element is the 32-bit (wrapping) sum of its three products,
// shifted right arithmetically by 14. c may be the same array as a or b.
void MultiplyMatrices(const std::int16_t a[MATRIX_ELEMENTS], const std::int16_t b[MATRIX_ELEMENTS],
                      std::int16_t c[MATRIX_ELEMENTS]);

// The camera's order: m = Rz(c) Rx(a) Ry(b), formed as Rz(c) (Rx(a) Ry(b)).
// Returns the quarter-turn code (bit 6 clear) or ROTATION_GENERAL.
std::uint16_t RotationMatrix(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                             std::int16_t m[MATRIX_ELEMENTS]);

// The objects' order (also bends and collision boxes): m = Ry(b) Rx(a) Rz(c),
// formed as Ry(b) (Rx(a) Rz(c)). Returns the quarter-turn code with bit 6 set,
// or ROTATION_GENERAL.
std::uint16_t RotationMatrixB(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                              std::int16_t m[MATRIX_ELEMENTS]);

// point = m point, for a point of three i32. The sums are exact, the result is
// rounded and kept in 32 bits (callers keep co-ordinates within range).
void TransformPoint(std::int32_t point[3], const std::int16_t m[MATRIX_ELEMENTS],
                    std::uint16_t code);

// The same for a 16-bit point laid out as x, y, (a word left alone), z: the
// layout of a view point, whose third word is its projection divisor. Sums
// are formed in 32 bits and the results stored in 16.
void RotateVector(std::int16_t point[4], const std::int16_t m[MATRIX_ELEMENTS],
                  std::uint16_t code);

// Direction angles of the vector (dx, dy, dz): returns the heading (0 looks
// along +z, 16384 along +x) and writes the elevation when `elevation` is not
// null.
std::uint16_t VectorAngles(std::int32_t dx, std::int32_t dy, std::int32_t dz,
                           std::uint16_t* elevation);

// The angle whose table sine (cosine) is `value` (2.14), found by binary
// search; the nearest angle the search meets when no entry matches. ArcSine
// gives angles from -16384 to 16384 in their u16 form.
std::uint16_t ArcSine(std::int16_t value);
std::uint16_t ArcCosine(std::int16_t value);

// The angle of the direction (b, a): ArcTangent2(1, 0) is 16384,
// ArcTangent2(0, -1) is 32768. (0, 0) gives 8192.
std::uint16_t ArcTangent2(std::int32_t a, std::int32_t b);

// Integer square root by Newton steps from n / 2: the root rounded down, or
// one above it where the steps swing between the two (they stop after 16).
// n < 2 (negatives included) is returned unchanged.
std::int32_t IntegerSqrt(std::int32_t n);

// The point buffers a facet's points are read from. Each entry is
// FACET_POINT_ENTRY_BYTES long and starts with the i16 words x, y and the
// zoomed depth w. An index with bit 15 set names an entry of `second`, else of
// `first`. A buffer may be null (count 0).
constexpr std::size_t FACET_POINT_ENTRY_BYTES = 10;
struct FacetPointBuffers {
  const std::uint8_t* first;
  std::size_t first_count;
  const std::uint8_t* second;
  std::size_t second_count;
};

// Whether a facet faces away from the eye: -1 when it faces away or is seen
// edge-on, 0 when it faces the eye or has fewer than 3 points. `facet` is a
// facet record (u8 point count, u8 flags, u16 colour offset, then u16 point
// references); `list` is the shape's point index list of `list_count`
// entries of two u16. A reference or index outside its list or buffer reads
// as the point (0, 0, 0).
std::int16_t FacetFacing(const std::uint8_t* facet, const std::uint8_t* list, std::size_t list_count,
                         const FacetPointBuffers& points);
