#include "engine/base/fixed_math.h"

#include <array>

#include "include/little_endian.h"

namespace {

// ---------------------------------------------------------------------------
// Quarter turns
//
// A matrix built from exact quarter turns has one entry of +-16384 per row, so
// multiplying a point by it only picks and negates co-ordinates. The table
// below holds, for every code, which input co-ordinate each output takes and
// whether it is negated. It is derived here from the same elementary
// rotations and orders the matrix builders use, so the two cannot disagree.

struct QuarterTurn {
  std::uint8_t source[3];
  std::uint32_t negate[3];  // all ones to negate: (v ^ mask) - mask
};

using UnitMatrix = std::array<std::int8_t, 9>;

constexpr UnitMatrix UnitProduct(const UnitMatrix& a, const UnitMatrix& b) {
  UnitMatrix c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      int sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[3 * i + k] * b[3 * k + j];
      c[3 * i + j] = static_cast<std::int8_t>(sum);
    }
  }
  return c;
}

// Sine and cosine of q quarter turns.
constexpr std::int8_t UnitSine(int q) { return static_cast<std::int8_t>(q == 1 ? 1 : q == 3 ? -1 : 0); }
constexpr std::int8_t UnitCosine(int q) { return static_cast<std::int8_t>(q == 0 ? 1 : q == 2 ? -1 : 0); }

// The elementary rotations, with s and c the sine and cosine of the angle:
//   Rx = (1 0 0 / 0 c s / 0 -s c), Ry = (c 0 s / 0 1 0 / -s 0 c),
//   Rz = (c s 0 / -s c 0 / 0 0 1).
template <typename T>
constexpr std::array<T, 9> ElementaryX(T one, T s, T c) {
  return {one, 0, 0, 0, c, s, 0, static_cast<T>(-s), c};
}
template <typename T>
constexpr std::array<T, 9> ElementaryY(T one, T s, T c) {
  return {c, 0, s, 0, one, 0, static_cast<T>(-s), 0, c};
}
template <typename T>
constexpr std::array<T, 9> ElementaryZ(T one, T s, T c) {
  return {c, s, 0, static_cast<T>(-s), c, 0, 0, 0, one};
}

constexpr std::array<QuarterTurn, 128> BuildQuarterTurns() {
  std::array<QuarterTurn, 128> table{};
  for (int code = 0; code < 128; ++code) {
    const int qc = code & 3, qb = (code >> 2) & 3, qa = (code >> 4) & 3;
    const UnitMatrix rx = ElementaryX<std::int8_t>(1, UnitSine(qa), UnitCosine(qa));
    const UnitMatrix ry = ElementaryY<std::int8_t>(1, UnitSine(qb), UnitCosine(qb));
    const UnitMatrix rz = ElementaryZ<std::int8_t>(1, UnitSine(qc), UnitCosine(qc));
    const UnitMatrix m = (code & ROTATION_ORDER_B) ? UnitProduct(ry, UnitProduct(rx, rz))
                                                   : UnitProduct(rz, UnitProduct(rx, ry));
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (m[3 * row + col] != 0) {
          table[code].source[row] = static_cast<std::uint8_t>(col);
          table[code].negate[row] = m[3 * row + col] < 0 ? 0xFFFFFFFFu : 0u;
        }
      }
    }
  }
  return table;
}

constexpr std::array<QuarterTurn, 128> kQuarterTurns = BuildQuarterTurns();

bool IsIdentityCode(std::uint16_t code) { return (code & 0x3F) == 0; }

// Picks and negates without branches. The negation is done on the unsigned
// form, so the most negative value stays itself, which is also what the
// multiplying path gives once its result is cut to the same width.
template <typename T>
void ApplyQuarterTurn(T& x, T& y, T& z, std::uint16_t code) {
  const QuarterTurn& turn = kQuarterTurns[code & 0x7F];
  const std::uint32_t in[3] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                               static_cast<std::uint32_t>(z)};
  x = static_cast<T>((in[turn.source[0]] ^ turn.negate[0]) - turn.negate[0]);
  y = static_cast<T>((in[turn.source[1]] ^ turn.negate[1]) - turn.negate[1]);
  z = static_cast<T>((in[turn.source[2]] ^ turn.negate[2]) - turn.negate[2]);
}

// Turns the point for every code but ROTATION_GENERAL, which it leaves to
// the multiplying path by returning false.
template <typename T>
bool TurnByCode(T& x, T& y, T& z, std::uint16_t code) {
  if (code == ROTATION_GENERAL) return false;
  if (!IsIdentityCode(code)) ApplyQuarterTurn(x, y, z, code);
  return true;
}

// ---------------------------------------------------------------------------
// Matrix builders

using Matrix = std::array<std::int16_t, MATRIX_ELEMENTS>;

Matrix RotationX(std::uint16_t angle) {
  return ElementaryX<std::int16_t>(FIXED_ONE, Sine(angle), Cosine(angle));
}
Matrix RotationY(std::uint16_t angle) {
  return ElementaryY<std::int16_t>(FIXED_ONE, Sine(angle), Cosine(angle));
}
Matrix RotationZ(std::uint16_t angle) {
  return ElementaryZ<std::int16_t>(FIXED_ONE, Sine(angle), Cosine(angle));
}

// m = outer (first second): the inner pair is multiplied first, and the
// truncation of each product makes that order part of the result.
void Compose(const Matrix& outer, const Matrix& first, const Matrix& second,
             std::int16_t m[MATRIX_ELEMENTS]) {
  Matrix pair;
  MultiplyMatrices(first.data(), second.data(), pair.data());
  MultiplyMatrices(outer.data(), pair.data(), m);
}

std::uint16_t QuarterTurnCode(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
  constexpr std::uint16_t kNotQuarter = ANGLE_QUARTER_TURN - 1;
  if ((a & kNotQuarter) != 0 || (b & kNotQuarter) != 0 || (c & kNotQuarter) != 0) {
    return ROTATION_GENERAL;
  }
  return static_cast<std::uint16_t>((c >> 14) | ((b >> 14) << 2) | ((a >> 14) << 4));
}

// ---------------------------------------------------------------------------
// Facets

struct Point16 {
  std::int16_t x, y, w;
};

Point16 FacetPoint(std::uint16_t reference, const std::uint8_t* list, std::size_t list_count,
                   const FacetPointBuffers& points) {
  const std::size_t entry = reference & 0x7FFF;
  if (list == nullptr || entry >= list_count) return {0, 0, 0};
  const std::uint16_t index = ReadU16LE(list + 4 * entry + ((reference & 0x8000) ? 2 : 0));
  const bool second = (index & 0x8000) != 0;
  const std::uint8_t* buffer = second ? points.second : points.first;
  const std::size_t count = second ? points.second_count : points.first_count;
  const std::size_t n = index & 0x7FFF;
  if (buffer == nullptr || n >= count) return {0, 0, 0};
  const std::uint8_t* p = buffer + FACET_POINT_ENTRY_BYTES * n;
  return {ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4)};
}

std::int16_t Sub16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) - static_cast<std::uint16_t>(b));
}

// ---------------------------------------------------------------------------
// Angle searches

// ArcSine's search over the table sines of -16384 .. 16384; returns the
// angle (signed) where it stopped.
std::int32_t SearchSine(std::int16_t value) {
  std::int32_t lo = -static_cast<std::int32_t>(ANGLE_QUARTER_TURN);
  std::int32_t hi = static_cast<std::int32_t>(ANGLE_QUARTER_TURN);
  std::int32_t mid = 0;
  do {
    mid = (lo + hi) >> 1;
    const std::int16_t s = Sine(static_cast<std::uint16_t>(mid));
    if (s == value) return mid;
    if (s >= value) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  } while (hi >= lo);
  return mid;
}

std::uint32_t Magnitude(std::int32_t v) {
  return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

}  // namespace

void MultiplyMatrices(const std::int16_t a[MATRIX_ELEMENTS], const std::int16_t b[MATRIX_ELEMENTS],
                      std::int16_t c[MATRIX_ELEMENTS]) {
  std::int16_t result[MATRIX_ELEMENTS];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Each product fits 32 bits; their sum may not, and wraps as the
      // 32-bit register it was designed for.
      std::uint32_t sum = 0;
      for (int k = 0; k < 3; ++k) {
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(a[3 * i + k]) * b[3 * k + j]);
      }
      result[3 * i + j] = static_cast<std::int16_t>(static_cast<std::int32_t>(sum) >> 14);
    }
  }
  for (std::size_t i = 0; i < MATRIX_ELEMENTS; ++i) c[i] = result[i];
}

std::uint16_t RotationMatrix(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                             std::int16_t m[MATRIX_ELEMENTS]) {
  Compose(RotationZ(c), RotationX(a), RotationY(b), m);
  return QuarterTurnCode(a, b, c);
}

std::uint16_t RotationMatrixB(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                              std::int16_t m[MATRIX_ELEMENTS]) {
  Compose(RotationY(b), RotationX(a), RotationZ(c), m);
  const std::uint16_t code = QuarterTurnCode(a, b, c);
  return code == ROTATION_GENERAL ? code : static_cast<std::uint16_t>(code | ROTATION_ORDER_B);
}

void TransformPoint(std::int32_t point[3], const std::int16_t m[MATRIX_ELEMENTS],
                    std::uint16_t code) {
  if (TurnByCode(point[0], point[1], point[2], code)) return;
  // A 16-bit by 32-bit product needs 47 bits and the sum of three 49: a
  // 64-bit sum is exact.
  const std::int64_t x = point[0], y = point[1], z = point[2];
  for (int i = 0; i < 3; ++i) {
    const std::int64_t sum = m[3 * i] * x + m[3 * i + 1] * y + m[3 * i + 2] * z;
    point[i] = static_cast<std::int32_t>((sum + 8192) >> 14);
  }
}

void RotateVector(std::int16_t point[4], const std::int16_t m[MATRIX_ELEMENTS],
                  std::uint16_t code) {
  if (TurnByCode(point[0], point[1], point[3], code)) return;
  const std::int32_t in[3] = {point[0], point[1], point[3]};
  std::int16_t out[3];
  for (int i = 0; i < 3; ++i) {
    std::uint32_t sum = 8192;  // the rounding half, added in the same register
    for (int k = 0; k < 3; ++k) {
      sum += static_cast<std::uint32_t>(m[3 * i + k] * in[k]);
    }
    out[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(sum) >> 14);
  }
  point[0] = out[0];
  point[1] = out[1];
  point[3] = out[2];
}

std::uint16_t VectorAngles(std::int32_t dx, std::int32_t dy, std::int32_t dz,
                           std::uint16_t* elevation) {
  const std::uint16_t heading = ArcTangent2(dx, dz);
  while (Magnitude(dx) > 32000 || Magnitude(dz) > 32000) {
    dx >>= 1;
    dy >>= 1;
    dz >>= 1;
  }
  // Both halves are now at most 32000 in size, so the sum stays below 2^31.
  const std::uint32_t squares = static_cast<std::uint32_t>(dx * dx) + static_cast<std::uint32_t>(dz * dz);
  if (elevation != nullptr) {
    *elevation = ArcTangent2(dy, IntegerSqrt(static_cast<std::int32_t>(squares)));
  }
  return heading;
}

std::uint16_t ArcSine(std::int16_t value) {
  return static_cast<std::uint16_t>(SearchSine(value));
}

std::uint16_t ArcCosine(std::int16_t value) {
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(ANGLE_QUARTER_TURN) - SearchSine(value));
}

std::uint16_t ArcTangent2(std::int32_t a, std::int32_t b) {
  // Fold the direction into the first eighth of a turn, remembering each
  // fold, look the ratio up, and unfold. Sizes are compared as unsigned
  // magnitudes so that the most negative value counts as 2^31.
  const bool negative_b = b < 0;
  const bool swapped = Magnitude(a) > Magnitude(b);
  if (swapped) {
    const std::int32_t t = a;
    a = b;
    b = t;
  }
  // When a and b differ in sign, |a| < |b| (or they are equal and a is the
  // positive one), so a is never the most negative value here.
  const bool negated = (a < 0) != (b < 0);
  if (negated) a = -a;
  while (Magnitude(a) > 0x1FFFF) {
    a >>= 1;
    b >>= 1;
  }
  const std::int32_t ratio = b == 0 ? 0x7FFFFFFF : (a * FIXED_ONE) / b;

  std::int32_t lo = 0;
  std::int32_t hi = static_cast<std::int32_t>(TANGENT_TABLE_SIZE) - 1;
  std::int32_t mid = 0;
  do {
    mid = (lo + hi) >> 1;
    const std::int32_t entry = TangentTable[static_cast<std::size_t>(mid)];
    if (ratio == entry) break;
    if (ratio > entry) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  } while (lo <= hi);

  std::uint16_t angle = static_cast<std::uint16_t>(8 * mid);
  if (swapped) angle = static_cast<std::uint16_t>(ANGLE_QUARTER_TURN - angle);
  if (negative_b) angle ^= 0x8000;
  if (negated) angle = static_cast<std::uint16_t>(0u - angle);
  return angle;
}

std::int32_t IntegerSqrt(std::int32_t n) {
  if (n < 2) return n;
  std::int32_t r = n / 2;
  for (int step = 1;; ++step) {
    const std::int32_t previous = r;
    r = (n / r + r) / 2;
    if (r == previous) break;
    // Sixteen steps settle every n below about 2^27; from then on the
    // iterate can only swing between the root and one above it, and that
    // swing ends at step 16. Larger n start so far above their root that it
    // is still falling then: it goes on falling until it has arrived, rather
    // than answering a root that is too large.
    if (step >= 16 && r >= previous - 1) break;
  }
  return r;
}

std::int16_t FacetFacing(const std::uint8_t* facet, const std::uint8_t* list, std::size_t list_count,
                         const FacetPointBuffers& points) {
  if (facet == nullptr || facet[0] < 3) return 0;
  const Point16 a = FacetPoint(ReadU16LE(facet + 6), list, list_count, points);
  const Point16 b = FacetPoint(ReadU16LE(facet + 4), list, list_count, points);
  const Point16 c = FacetPoint(ReadU16LE(facet + 8), list, list_count, points);
  const Point16 e1 = {Sub16(b.x, a.x), Sub16(b.y, a.y), Sub16(b.w, a.w)};
  const Point16 e2 = {Sub16(c.x, a.x), Sub16(c.y, a.y), Sub16(c.w, a.w)};
  // Products of two i16 fit 31 bits and the difference of two of them stays
  // inside 32; the dot product with a needs 48 bits and is taken exactly.
  const std::int32_t nx = e2.w * e1.y - e2.y * e1.w;
  const std::int32_t ny = e2.x * e1.w - e2.w * e1.x;
  const std::int32_t nz = e2.y * e1.x - e1.y * e2.x;
  const std::int64_t dot = static_cast<std::int64_t>(nx) * a.x + static_cast<std::int64_t>(ny) * a.y +
                           static_cast<std::int64_t>(nz) * a.w;
  return dot >= 0 ? -1 : 0;
}
