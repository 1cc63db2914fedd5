/*
 * Checks integer rotation, angle, square root and facet routines against slower reference models
 * in wide integers or double precision. Matrices are nine 16-bit entries in row order with 16384
 * as 1.0, and a full turn is 65536 units. The references repeat the rounding, floor shift and
 * register wrap step by step, so matrix and vector tests can ask for exact equality, while angle
 * searches and roots get small tolerances. Inputs mix edge values with generators seeded by
 * constants, so a failing case can be reproduced.
 */
#include "engine/base/fixed_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "include/little_endian.h"

namespace {

using Matrix = std::array<std::int16_t, 9>;
using Wide = __int128;

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int16_t kMin16 = std::numeric_limits<std::int16_t>::min();
constexpr std::int16_t kMax16 = std::numeric_limits<std::int16_t>::max();

// ---------------------------------------------------------------------------
// Reference arithmetic, in wide integers with explicit floor division and
// explicit cuts to the register widths.

Wide FloorDiv(Wide n, Wide d) {
  // C++ division cuts towards zero, so an inexact quotient of operands with opposite signs comes
  // out one too high. -3 / 16384 gives 0 and is lowered to -1, as an arithmetic right shift by 14
  // would give.
  Wide q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}
// Reduces modulo 2^32 by way of unsigned types, then reads the bits as signed: 3 x 2^30 comes out
// as -2^30.
std::int32_t Cut32(Wide v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned __int128>(v)));
}
std::int16_t Cut16(Wide v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned __int128>(v)));
}

Matrix RefMultiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      Wide s = 0;
      for (int k = 0; k < 3; ++k) s += Wide{a[3 * i + k]} * b[3 * k + j];
      // The product is shifted down by 14 without rounding. The entry consists of bits 14 to 29 of
      // the sum, so the wrap at 32 bits does not alter it; the inner cut just mirrors the
      // register.
      c[3 * i + j] = Cut16(FloorDiv(Cut32(s), 16384));
    }
  }
  return c;
}

// Multiplies the matrix by a column vector. The sum must stay wider than 32 bits until after the
// shift, because the result takes bits 14 to 45 of it. Adding 8192, half of 16384, rounds halves
// upwards.
std::array<std::int32_t, 3> RefTransform(const std::array<std::int32_t, 3>& p, const Matrix& m) {
  std::array<std::int32_t, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const Wide s = Wide{m[3 * i]} * p[0] + Wide{m[3 * i + 1]} * p[1] + Wide{m[3 * i + 2]} * p[2];
    out[i] = Cut32(FloorDiv(s + 8192, 16384));
  }
  return out;
}

// x, y, (untouched), z
std::array<std::int16_t, 4> RefRotate(const std::array<std::int16_t, 4>& p, const Matrix& m) {
  // The components are words 0, 1 and 3; word 2 bypasses the product and is handed back as it
  // came.
  const std::int16_t in[3] = {p[0], p[1], p[3]};
  std::int16_t out[3];
  for (int i = 0; i < 3; ++i) {
    const Wide s = Wide{m[3 * i]} * in[0] + Wide{m[3 * i + 1]} * in[1] + Wide{m[3 * i + 2]} * in[2];
    out[i] = Cut16(FloorDiv(Cut32(s + 8192), 16384));
  }
  return {out[0], out[1], p[2], out[2]};
}

// A turn maps onto 8192 entries, so angles 8 to 15 all read entry 1. The mask wraps sums past a
// full turn, as the cosine needs: 49152 + 16384 = 65536 reads entry 0.
std::int16_t TableSine(std::uint32_t angle) { return SineTable[(angle & 0xFFFF) / 8]; }
std::int16_t TableCosine(std::uint32_t angle) { return TableSine(angle + 16384); }

Matrix RefRx(std::uint16_t a) {
  const std::int16_t s = TableSine(a), c = TableCosine(a);
  return {16384, 0, 0, 0, c, s, 0, static_cast<std::int16_t>(-s), c};
}
Matrix RefRy(std::uint16_t b) {
  const std::int16_t s = TableSine(b), c = TableCosine(b);
  return {c, 0, s, 0, 16384, 0, static_cast<std::int16_t>(-s), 0, c};
}
Matrix RefRz(std::uint16_t c) {
  const std::int16_t s = TableSine(c), co = TableCosine(c);
  return {co, s, 0, static_cast<std::int16_t>(-s), co, 0, 0, 0, 16384};
}

// Camera order Rz Rx Ry, Rx Ry formed first; object order Ry Rx Rz, Rx Rz
// formed first.
Matrix RefCamera(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
  // Grouping matters as well as order: each product drops its low 14 bits, so (Rz Rx) Ry can
  // differ from Rz (Rx Ry) in the last units.
  return RefMultiply(RefRz(c), RefMultiply(RefRx(a), RefRy(b)));
}
Matrix RefObject(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
  return RefMultiply(RefRy(b), RefMultiply(RefRx(a), RefRz(c)));
}

std::int16_t Random16(std::mt19937& rng) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(rng()));
}
std::int32_t Random32(std::mt19937& rng) { return static_cast<std::int32_t>(rng()); }

// Co-ordinates at and next to the ends of their range, and small ones.
const std::int32_t kEdges32[] = {kMin32, kMin32 + 1, -65536, -8193, -8192, -1, 0,
                                 1,      8191,       8192,   65535, kMax32 - 1, kMax32};
// Tests index the edge arrays by % 13 and / 13, so a changed length has to be carried into those
// expressions and into the 169 = 13 x 13 edge rounds for RotateVector.
const std::int16_t kEdges16[] = {kMin16, kMin16 + 1, -16384, -8193, -8192, -1, 0,
                                 1,      8191,       8192,   16384, kMax16 - 1, kMax16};
const std::uint16_t kEdgeAngles[] = {0, 1, 7, 8, 8192, 16383, 16384, 16385, 32768, 49152, 65535};

// The 16-bit subtraction wraps, then the shorter way round is taken: 65535 and 1 differ by 65534,
// which becomes 2.
int CircularDistance(std::uint16_t a, std::uint16_t b) {
  const int d = static_cast<int>(static_cast<std::uint16_t>(a - b));
  return d > 32768 ? 65536 - d : d;
}

// Takes the sine side first, as std::atan2 does, with pi as 32768 units. The mask brings negative
// angles into range: (-5, 0) gives -16384, which becomes 49152.
std::uint16_t ExactAngle(double a, double b) {
  const double units = std::atan2(a, b) * 32768.0 / 3.14159265358979323846;
  return static_cast<std::uint16_t>(static_cast<std::int64_t>(std::llround(units)) & 0xFFFF);
}

// ---------------------------------------------------------------------------
// MultiplyMatrices

TEST(MultiplyMatrices, NamedCases) {
  const Matrix identity = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  Matrix c{};
  MultiplyMatrices(identity.data(), identity.data(), c.data());
  EXPECT_EQ(c, identity);

  // A sum of products of -3 shifts to -1: truncation is towards minus
  // infinity, not towards zero.
  const Matrix a = {-3, 0, 0, 0, 0, 0, 0, 0, 0};
  const Matrix b = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  MultiplyMatrices(a.data(), b.data(), c.data());
  EXPECT_EQ(c[0], -1);
  EXPECT_EQ(c[1], 0);

  // Three products of 2^30 overflow 32 bits and wrap as the register does.
  const Matrix low = {kMin16, kMin16, kMin16, 0, 0, 0, 0, 0, 0};
  const Matrix column = {kMin16, 0, 0, kMin16, 0, 0, kMin16, 0, 0};
  MultiplyMatrices(low.data(), column.data(), c.data());
  EXPECT_EQ(c[0], RefMultiply(low, column)[0]);
  EXPECT_EQ(c[0], 0);  // 3 x 2^30 wraps to -2^30; >> 14 is -65536, cut to 16 bits 0
}

TEST(MultiplyMatrices, MatchesWideReferenceOnRandomMatrices) {
  std::mt19937 rng(129);
  for (int n = 0; n < 4000; ++n) {
    Matrix a{}, b{};
    // Even rounds use full-range entries, whose sums can wrap at 32 bits. In odd rounds the halved
    // left entries hold three products to 3 x 2^29, which fits, until the minimum is planted
    // below.
    for (auto& v : a) v = (n % 2 == 0) ? Random16(rng) : static_cast<std::int16_t>(Random16(rng) / 2);
    for (auto& v : b) v = Random16(rng);
    if (n % 7 == 0) a[rng() % 9] = kMin16;
    Matrix c{};
    MultiplyMatrices(a.data(), b.data(), c.data());
    ASSERT_EQ(c, RefMultiply(a, b)) << "case " << n;
  }
}

TEST(MultiplyMatrices, OutputMayBeAnInput) {
  std::mt19937 rng(5);
  Matrix a{}, b{};
  for (auto& v : a) v = Random16(rng);
  for (auto& v : b) v = Random16(rng);
  // Computed before either aliased call, from inputs that stay intact. Writing results straight
  // into an operand would break the product: entry 0 of the left matrix is needed again for
  // entries 1 and 2.
  const Matrix expected = RefMultiply(a, b);
  Matrix left = a;
  MultiplyMatrices(left.data(), b.data(), left.data());
  EXPECT_EQ(left, expected);
  Matrix right = b;
  MultiplyMatrices(a.data(), right.data(), right.data());
  EXPECT_EQ(right, expected);
}

// ---------------------------------------------------------------------------
// RotationMatrix, RotationMatrixB

TEST(RotationMatrix, QuarterTurnCodes) {
  struct Case {
    bool object_order;
    std::uint16_t a, b, c, code;
  };
  // The code packs quarter turns as c + 4b + 16a, plus 64 in object order: b = c = 16384 gives 64
  // + 4 + 1 = 69. An angle that is not an exact quarter turn gives 0xFFFF, even c = 1, which reads
  // the same table entry as 0.
  const Case cases[] = {
      {false, 16384, 0, 0, 16},      {true, 0, 16384, 16384, 69},  {false, 0, 0, 0, 0},
      {true, 0, 0, 0, 64},           {false, 49152, 32768, 16384, 0x30 | 0x08 | 0x01},
      {true, 32768, 49152, 0, 0x40 | 0x20 | 0x0C},
      {false, 16384, 0, 1, 0xFFFF},  {true, 8192, 0, 0, 0xFFFF},    {false, 0, 65535, 0, 0xFFFF},
      {true, 0, 0, 16383, 0xFFFF},
  };
  for (const Case& c : cases) {
    Matrix m{};
    const std::uint16_t code = c.object_order ? RotationMatrixB(c.a, c.b, c.c, m.data())
                                              : RotationMatrix(c.a, c.b, c.c, m.data());
    EXPECT_EQ(code, c.code) << c.object_order << " " << c.a << " " << c.b << " " << c.c;
  }
}

TEST(RotationMatrix, BothOrdersMatchReferenceProducts) {
  std::vector<std::array<std::uint16_t, 3>> angles;
  for (std::uint16_t a : kEdgeAngles)
    for (std::uint16_t b : kEdgeAngles)
      for (std::uint16_t c : kEdgeAngles) angles.push_back({a, b, c});
  std::mt19937 rng(2129);
  for (int n = 0; n < 3000; ++n) {
    angles.push_back({static_cast<std::uint16_t>(rng()), static_cast<std::uint16_t>(rng()),
                      static_cast<std::uint16_t>(rng())});
  }
  for (const auto& [a, b, c] : angles) {
    Matrix m{};
    RotationMatrix(a, b, c, m.data());
    ASSERT_EQ(m, RefCamera(a, b, c)) << a << " " << b << " " << c;
    RotationMatrixB(a, b, c, m.data());
    ASSERT_EQ(m, RefObject(a, b, c)) << a << " " << b << " " << c;
  }
}

// Independent of the table: the composed rotations in double precision agree
// to a few units, which pins down the orders and the signs.
TEST(RotationMatrix, AgreesWithRealRotations) {
  auto rx = [](double t) {
    return std::array<double, 9>{1, 0, 0, 0, std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t)};
  };
  auto ry = [](double t) {
    return std::array<double, 9>{std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)};
  };
  auto rz = [](double t) {
    return std::array<double, 9>{std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t), 0, 0, 0, 1};
  };
  auto mul = [](const std::array<double, 9>& x, const std::array<double, 9>& y) {
    std::array<double, 9> z{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) z[3 * i + j] += x[3 * i + k] * y[3 * k + j];
    return z;
  };
  // Drops the low three bits as the table lookup does. Otherwise an angle could be 7 units off,
  // which moves an entry by about 11 where the sine is steep and breaks the tolerance of 4.
  auto radians = [](std::uint16_t angle) { return (angle & ~7) * 2.0 * 3.14159265358979323846 / 65536.0; };
  std::mt19937 rng(77);
  for (int n = 0; n < 2000; ++n) {
    const auto a = static_cast<std::uint16_t>(rng()), b = static_cast<std::uint16_t>(rng()),
               c = static_cast<std::uint16_t>(rng());
    const auto camera = mul(rz(radians(c)), mul(rx(radians(a)), ry(radians(b))));
    const auto object = mul(ry(radians(b)), mul(rx(radians(a)), rz(radians(c))));
    Matrix m{};
    RotationMatrix(a, b, c, m.data());
    for (int i = 0; i < 9; ++i) ASSERT_NEAR(m[i], 16384.0 * camera[i], 4.0) << n << " " << i;
    RotationMatrixB(a, b, c, m.data());
    for (int i = 0; i < 9; ++i) ASSERT_NEAR(m[i], 16384.0 * object[i], 4.0) << n << " " << i;
  }
}

TEST(RotationMatrix, ObjectHeadingQuarterTurnsZOntoX) {
  // Heading 16384 looks along +x: an object turned by b = 16384 carries its
  // forward axis +z onto +x.
  Matrix m{};
  // The code is 64 + 4 = 68, so the call below takes the quarter-turn path. Row 0 of Ry is (0, 0,
  // 1.0) at this angle, which moves z into x.
  const std::uint16_t code = RotationMatrixB(0, 16384, 0, m.data());
  std::int32_t p[3] = {0, 0, 1000};
  TransformPoint(p, m.data(), code);
  EXPECT_EQ(p[0], 1000);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
}

// ---------------------------------------------------------------------------
// TransformPoint

TEST(TransformPoint, RoundsHalvesUpwards) {
  struct Case {
    std::int32_t x, expected;
  };
  // With the single entry 1 the result is (x + 8192) >> 14 = round(x / 16384).
  const Case cases[] = {{8191, 0},   {8192, 1},   {24575, 1},  {24576, 2},   {-8192, 0},
                        {-8193, -1}, {-24576, -1}, {-24577, -2}, {kMax32, 131072}, {kMin32, -131072}};
  // The largest input needs a sum wider than 32 bits: 2147483647 + 8192 = 2147491839, which shifts
  // down to 131072. For -8193 the sum is -1, which floors to -1.
  const Matrix m = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    std::int32_t p[3] = {c.x, 0, 0};
    TransformPoint(p, m.data(), ROTATION_GENERAL);
    EXPECT_EQ(p[0], c.expected) << c.x;
  }
}

TEST(TransformPoint, GeneralMatrixMatchesWideReference) {
  std::mt19937 rng(4744);
  std::vector<std::array<std::int32_t, 3>> points;
  for (std::int32_t x : kEdges32)
    for (std::int32_t y : kEdges32) points.push_back({x, y, kEdges32[(x ^ y) & 7]});
  for (int n = 0; n < 4000; ++n) points.push_back({Random32(rng), Random32(rng), Random32(rng)});
  for (std::size_t n = 0; n < points.size(); ++n) {
    Matrix m{};
    if (n % 3 == 0) {
      RotationMatrix(static_cast<std::uint16_t>(rng()), static_cast<std::uint16_t>(rng()),
                     static_cast<std::uint16_t>(rng()), m.data());
    } else {
      for (auto& v : m) v = Random16(rng);
    }
    std::int32_t p[3] = {points[n][0], points[n][1], points[n][2]};
    TransformPoint(p, m.data(), ROTATION_GENERAL);
    const auto expected = RefTransform(points[n], m);
    ASSERT_EQ(p[0], expected[0]) << n;
    ASSERT_EQ(p[1], expected[1]) << n;
    ASSERT_EQ(p[2], expected[2]) << n;
  }
}

// Every quarter-turn code of both orders: the permuting path must give what
// multiplying by the matrix that produced the code gives, at the extreme
// co-ordinates too.
TEST(TransformPoint, QuarterTurnCodesEqualTheirMatrices) {
  std::mt19937 rng(16384);
  std::vector<std::array<std::int32_t, 3>> points = {{1000, 20000, -3000}};
  // Pairs each edge with its complement, so kMin32 meets kMax32. The index stays in range for
  // negative x too: -1 & 0xF is 15, % 13 makes it 2, and the point is (-1, -65536, 0).
  for (std::int32_t x : kEdges32) points.push_back({x, kEdges32[(x & 0xF) % 13], ~x});
  for (int n = 0; n < 200; ++n) points.push_back({Random32(rng), Random32(rng), Random32(rng)});
  for (int order = 0; order < 2; ++order) {
    for (std::uint32_t qa = 0; qa < 4; ++qa)
      for (std::uint32_t qb = 0; qb < 4; ++qb)
        for (std::uint32_t qc = 0; qc < 4; ++qc) {
          const auto a = static_cast<std::uint16_t>(qa * 16384), b = static_cast<std::uint16_t>(qb * 16384),
                     c = static_cast<std::uint16_t>(qc * 16384);
          Matrix m{};
          const std::uint16_t code = order ? RotationMatrixB(a, b, c, m.data()) : RotationMatrix(a, b, c, m.data());
          // Shifts bind tighter than |, so turns of a = 1, b = 2, c = 3 give 16 + 8 + 3 = 27, or
          // 91 in object order.
          ASSERT_EQ(code, (qc | qb << 2 | qa << 4) | (order ? 64u : 0u));
          for (const auto& point : points) {
            std::int32_t fast[3] = {point[0], point[1], point[2]};
            std::int32_t full[3] = {point[0], point[1], point[2]};
            // TransformPoint works in place, hence two copies. A half turn negates, and negating
            // kMin32 gives 2^31, which wraps back to kMin32; the permuting path must do the same.
            TransformPoint(fast, m.data(), code);
            TransformPoint(full, m.data(), ROTATION_GENERAL);
            const auto expected = RefTransform(point, m);
            for (int i = 0; i < 3; ++i) {
              ASSERT_EQ(fast[i], full[i]) << "code " << code << " axis " << i;
              ASSERT_EQ(full[i], expected[i]);
            }
          }
        }
  }
}

TEST(TransformPoint, IdentityCodesLeaveThePointAlone) {
  // Codes 0 and 64 mean no turn. Entries like these would alter the point if multiplied in, so an
  // unchanged point shows that the code alone decides.
  const Matrix junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (std::uint16_t code : {std::uint16_t{0}, std::uint16_t{64}}) {
    std::int32_t p[3] = {kMin32, 12345, kMax32};
    TransformPoint(p, junk.data(), code);
    EXPECT_EQ(p[0], kMin32);
    EXPECT_EQ(p[1], 12345);
    EXPECT_EQ(p[2], kMax32);
  }
}

// ---------------------------------------------------------------------------
// RotateVector

TEST(RotateVector, GeneralMatrixMatchesReferenceAndSparesTheThirdWord) {
  std::mt19937 rng(4);
  for (int n = 0; n < 4000; ++n) {
    Matrix m{};
    if (n % 2 == 0) {
      RotationMatrixB(static_cast<std::uint16_t>(rng()), static_cast<std::uint16_t>(rng()),
                      static_cast<std::uint16_t>(rng()), m.data());
    } else {
      for (auto& v : m) v = Random16(rng);
    }
    std::array<std::int16_t, 4> p = {Random16(rng), Random16(rng), static_cast<std::int16_t>(0x5A5A),
                                     Random16(rng)};
    // The first 169 rounds replace the random vector so that x and y run through all pairs of
    // edges. Round 30 takes edges 4, 2 and 210 % 13 = 2, giving (-8192, -16384, 0x5A5A, -16384).
    if (n < 169) p = {kEdges16[n % 13], kEdges16[n / 13], 0x5A5A, kEdges16[(n * 7) % 13]};
    const auto expected = RefRotate(p, m);
    RotateVector(p.data(), m.data(), ROTATION_GENERAL);
    ASSERT_EQ(p, expected) << n;
  }
}

TEST(RotateVector, QuarterTurnCodesEqualTheirMatrices) {
  for (int order = 0; order < 2; ++order)
    for (std::uint32_t q = 0; q < 64; ++q) {
      const auto a = static_cast<std::uint16_t>((q >> 4) * 16384), b = static_cast<std::uint16_t>(((q >> 2) & 3) * 16384),
                 c = static_cast<std::uint16_t>((q & 3) * 16384);
      Matrix m{};
      const std::uint16_t code = order ? RotationMatrixB(a, b, c, m.data()) : RotationMatrix(a, b, c, m.data());
      for (std::int16_t x : kEdges16)
        for (std::int16_t z : kEdges16) {
          std::array<std::int16_t, 4> fast = {x, static_cast<std::int16_t>(x ^ z), 77, z};
          std::array<std::int16_t, 4> full = fast;
          RotateVector(fast.data(), m.data(), code);
          RotateVector(full.data(), m.data(), ROTATION_GENERAL);
          ASSERT_EQ(fast, full) << "code " << code << " x " << x << " z " << z;
          ASSERT_EQ(fast[2], 77);
        }
    }
}

// ---------------------------------------------------------------------------
// Angle searches

TEST(ArcTangent2, NamedCases) {
  struct Case {
    std::int32_t a, b;
    std::uint16_t angle;
  };
  // The first argument is the sine side, so (5, 0) is a quarter turn. (0, 0) has no direction and
  // is pinned to 8192. For (100, 1000) the true angle is 1039.6 units.
  const Case cases[] = {{1, 1, 8192},    {1, -1, 24576}, {-1, -1, 40960}, {0, -5, 32768},
                        {5, 0, 16384},   {-5, 0, 49152}, {0, 0, 8192},    {100, 1000, 1040},
                        {0, 5, 0},       {-1, 1, 57344}, {kMin32, kMin32, 40960},
                        {kMax32, kMax32, 8192}, {kMin32, 0, 49152}, {0, kMin32, 32768}};
  for (const Case& c : cases) EXPECT_EQ(ArcTangent2(c.a, c.b), c.angle) << c.a << ", " << c.b;
}

TEST(ArcTangent2, FollowsTheTrueAngle) {
  std::mt19937 rng(2);
  std::vector<std::array<std::int32_t, 2>> inputs;
  for (std::int32_t a : kEdges32)
    for (std::int32_t b : kEdges32) inputs.push_back({a, b});
  for (int a = -40; a <= 40; ++a)
    for (int b = -40; b <= 40; ++b) inputs.push_back({a, b});
  for (int n = 0; n < 4000; ++n) {
    // Shifts of 0 to 30 bits spread the inputs over many magnitudes; unshifted words would nearly
    // all be huge.
    const int shift = static_cast<int>(rng() % 31);
    inputs.push_back({Random32(rng) >> shift, Random32(rng) >> (rng() % 31)});
  }
  for (const auto& [a, b] : inputs) {
    // std::atan2 gives 0 here while the named case expects 8192, so the pair cannot be compared.
    if (a == 0 && b == 0) continue;
    const std::uint16_t got = ArcTangent2(a, b);
    ASSERT_LE(CircularDistance(got, ExactAngle(a, b)), 12) << a << ", " << b << " gave " << got;
  }
}

TEST(ArcSine, NamedCases) {
  // The sine is so flat near its peak that 16320, 64 units short of a quarter turn, already has an
  // exact sine of 16383.7. ArcCosine(16384) shows the same gap: 16384 - 16320 = 64.
  EXPECT_EQ(ArcSine(16384), 16320);
  EXPECT_EQ(ArcSine(-16384), static_cast<std::uint16_t>(-16321));
  EXPECT_EQ(ArcSine(8192), 5463);
  EXPECT_EQ(ArcSine(0), 0);
  EXPECT_EQ(ArcCosine(0), 16384);
  EXPECT_EQ(ArcCosine(16384), 64);
}

// Over every sine the search either finds an angle whose table sine is the
// value, when there is one, or stops next to it; the angle stays within a
// quarter turn either way, for values beyond +-1.0 too.
TEST(ArcSine, FindsTableSinesOverTheWholeRange) {
  // Indexed by the 16-bit pattern of the sine, so negative sines fall in the upper half: -1 marks
  // slot 65535.
  std::vector<bool> present(65536, false);
  for (std::int32_t angle = -16384; angle <= 16384; ++angle) {
    present[static_cast<std::uint16_t>(TableSine(static_cast<std::uint32_t>(angle)))] = true;
  }
  for (std::int32_t v = kMin16; v <= kMax16; ++v) {
    const auto value = static_cast<std::int16_t>(v);
    const auto angle = static_cast<std::int16_t>(ArcSine(value));
    ASSERT_GE(angle, -16384) << v;
    ASSERT_LE(angle, 16384) << v;
    if (v < -16384 || v > 16384) continue;
    const std::int16_t found = TableSine(static_cast<std::uint16_t>(angle));
    if (present[static_cast<std::uint16_t>(value)]) {
      ASSERT_EQ(found, value) << v;
    } else {
      // Neighbouring entries are 8 units apart, and the steepest step of the sine is 16384 x 8 x 2
      // pi / 65536 = 12.6, hence 13. The cosine bound of 26 below allows two such steps.
      ASSERT_LE(std::abs(found - v), 13) << v;
    }
    const std::uint16_t cosine_angle = ArcCosine(value);
    ASSERT_LE(cosine_angle, 32768) << v;
    // The cosine reads the neighbouring entry when the angle is not a
    // multiple of 8, so it may be one more step away.
    ASSERT_LE(std::abs(TableCosine(cosine_angle) - v), 26) << v;
  }
}

// ---------------------------------------------------------------------------
// IntegerSqrt

// The Newton iteration limited to 16 steps.
std::int32_t SixteenSteps(std::int32_t n) {
  // Values below 2 come back unchanged, negatives included. From 2 upwards r starts at 1 or more
  // and stays there, so the division is defined.
  if (n < 2) return n;
  std::int64_t r = n / 2;
  // The step limit is part of the answer. For n one below a square, r can swing between two
  // neighbours: 24 runs 12, 7, 5, 4, 5, 4 and stands at 5 after step sixteen, while 99 ends on 9.
  for (int i = 0; i < 16; ++i) {
    const std::int64_t previous = r;
    r = (n / r + r) / 2;
    if (r == previous) break;
  }
  return static_cast<std::int32_t>(r);
}

std::int64_t FloorRoot(std::int64_t n) {
  std::int64_t lo = 0, hi = 1 << 16;
  while (lo < hi) {
    // Rounding up lets lo = mid advance when lo and hi are neighbours; rounding down would loop
    // for ever. The square can pass 2^31, so it needs 64 bits.
    const std::int64_t mid = (lo + hi + 1) / 2;
    if (mid * mid <= n) lo = mid; else hi = mid - 1;
  }
  return lo;
}

TEST(IntegerSqrt, NamedCases) {
  struct Case {
    std::int32_t n, root;
  };
  const Case cases[] = {{0, 0},          {1, 1},        {2, 1},       {3, 1},      {4, 2},
                        {24, 5},         {99, 9},       {1000000, 1000}, {-1, -1}, {-5000, -5000},
                        {kMin32, kMin32}, {kMax32, 46340}, {2048000000, 45254}};
  for (const Case& c : cases) EXPECT_EQ(IntegerSqrt(c.n), c.root) << c.n;
}

TEST(IntegerSqrt, IsTheRootOrOneAbove) {
  std::mt19937 rng(99);
  std::vector<std::int32_t> inputs;
  for (std::int32_t n = 2; n < 200000; ++n) inputs.push_back(n);
  for (int n = 0; n < 20000; ++n) inputs.push_back(static_cast<std::int32_t>(rng() >> 1));
  // 46340 is the largest value whose square fits in 32 signed bits, so k * k does not overflow.
  // The floor root changes between k * k - 1 and k * k.
  for (std::int32_t k = 46000; k <= 46340; ++k) {
    inputs.push_back(k * k);
    inputs.push_back(k * k - 1);
  }
  for (std::int32_t n : inputs) {
    const std::int64_t root = FloorRoot(n);
    const std::int32_t got = IntegerSqrt(n);
    ASSERT_TRUE(got == root || got == root + 1) << n << " gave " << got << ", root " << root;
    // Where sixteen steps settle, the answer is theirs exactly.
    if (n < (1 << 27)) {
      // Below 2^27 the start is under 2^26, and about thirteen halvings bring it near the root
      // with steps left to settle. Near 2^31 the start is 2^30 and sixteen steps end above the
      // root.
      ASSERT_EQ(got, SixteenSteps(n)) << n;
    }
  }
}

// ---------------------------------------------------------------------------
// VectorAngles

TEST(VectorAngles, NamedDirections) {
  struct Case {
    std::int32_t dx, dy, dz;
    std::uint16_t heading, elevation;
  };
  // Heading comes from dx and dz, elevation from dy against the horizontal length. Straight up or
  // down leaves dx = dz = 0, hence the 8192 of ArcTangent2(0, 0). (3, 5, 4) has horizontal length
  // 5 and dy 5, an eighth of a turn.
  const Case cases[] = {{0, 0, 5, 0, 0},          {5, 0, 0, 16384, 0},      {0, 0, -5, 32768, 0},
                        {-5, 0, 0, 49152, 0},     {0, 5, 0, 8192, 16384},   {0, -5, 0, 8192, 49152},
                        {3, 5, 4, ArcTangent2(3, 4), 8192},
                        {kMin32, kMin32, kMin32, 40960, 59112}};
  for (const Case& c : cases) {
    // Starts at 1, which none of the cases expects, so an elevation that is not written fails.
    std::uint16_t elevation = 1;
    EXPECT_EQ(VectorAngles(c.dx, c.dy, c.dz, &elevation), c.heading) << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_EQ(elevation, c.elevation) << c.dx << " " << c.dy << " " << c.dz;
  }
  EXPECT_EQ(VectorAngles(5, 0, 0, nullptr), 16384);
}

TEST(VectorAngles, FollowTheTrueAngles) {
  std::mt19937 rng(1);
  for (int n = 0; n < 4000; ++n) {
    const int shift = static_cast<int>(rng() % 20);
    std::int32_t dx = Random32(rng) >> shift, dy = Random32(rng) >> (rng() % 31), dz = Random32(rng) >> shift;
    if (n < 13) dx = dz = kEdges32[n];
    const double horizontal = std::hypot(static_cast<double>(dx), static_cast<double>(dz));
    if (horizontal < 4000.0) continue;  // small vectors lose their elevation in the root
    std::uint16_t elevation = 0;
    const std::uint16_t heading = VectorAngles(dx, dy, dz, &elevation);
    ASSERT_EQ(heading, ArcTangent2(dx, dz));
    ASSERT_LE(CircularDistance(heading, ExactAngle(dx, dz)), 12) << dx << " " << dz;
    // Twice the heading's bound, as the root adds its own rounding. At length 4000 an error of 1
    // turns the angle by at most 1/8000 radian, or 1.3 units.
    ASSERT_LE(CircularDistance(elevation, ExactAngle(dy, horizontal)), 24)
        << dx << " " << dy << " " << dz << " gave " << elevation;
  }
}

// ---------------------------------------------------------------------------
// FacetFacing

struct FacetFixture {
  std::vector<std::uint8_t> first = std::vector<std::uint8_t>(FACET_POINT_ENTRY_BYTES * 16, 0);
  std::vector<std::uint8_t> second = std::vector<std::uint8_t>(FACET_POINT_ENTRY_BYTES * 16, 0);
  // Eight entries of two 16-bit indices; Facing passes the same 8 as the list's length, so both
  // change together.
  std::vector<std::uint8_t> list = std::vector<std::uint8_t>(4 * 8, 0);
  std::uint8_t facet[10] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  static void Put16(std::uint8_t* p, std::uint16_t v) { WriteU16LE(p, v); }
  // The top bit of index picks the second buffer and the low 15 bits the entry: 0x8001 writes
  // point 1 of the second. The entry has to stay below 16, as the write goes straight into the
  // vector.
  void SetPoint(std::uint16_t index, std::int16_t x, std::int16_t y, std::int16_t w) {
    std::uint8_t* p = ((index & 0x8000) ? second.data() : first.data()) + FACET_POINT_ENTRY_BYTES * (index & 0x7FFF);
    Put16(p, static_cast<std::uint16_t>(x));
    Put16(p + 2, static_cast<std::uint16_t>(y));
    Put16(p + 4, static_cast<std::uint16_t>(w));
    Put16(p + 6, 0xDEAD);  // the depth word, which the test must not read
  }
  void SetListEntry(std::size_t entry, std::uint16_t first_index, std::uint16_t second_index) {
    Put16(list.data() + 4 * entry, first_index);
    Put16(list.data() + 4 * entry + 2, second_index);
  }
  // The facet's points A, B, C sit in its words at 6, 4 and 8.
  void SetReferences(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    Put16(facet + 6, a);
    Put16(facet + 4, b);
    Put16(facet + 8, c);
  }
  std::int16_t Facing() const {
    const FacetPointBuffers buffers = {first.data(), 16, second.data(), 16};
    return FacetFacing(facet, list.data(), 8, buffers);
  }
};

TEST(FacetFacing, WindingSeenFromTheEye) {
  FacetFixture f;
  f.SetPoint(1, 0, 0, 100);
  f.SetPoint(2, 50, 0, 100);
  f.SetPoint(3, 0, 50, 100);
  f.SetListEntry(0, 1, 0);
  f.SetListEntry(1, 2, 0);
  f.SetListEntry(2, 3, 0);
  // Here e1 = (50, 0, 0) and e2 = (0, 50, 0), so n = (0, 0, 2500) and n . A = 250000, not
  // negative: -1. Swapping B and C flips the sign.
  f.SetReferences(0, 1, 2);  // counter-clockwise as seen: faces away
  EXPECT_EQ(f.Facing(), -1);
  f.SetReferences(0, 2, 1);  // clockwise as seen: faces the eye
  EXPECT_EQ(f.Facing(), 0);

  // Edge-on (the plane passes through the eye) counts as facing away.
  f.SetPoint(1, 0, 0, 100);
  f.SetPoint(2, 50, 0, 100);
  f.SetPoint(3, 100, 0, 200);
  // The references are still 0, 2, 1. All three points have y = 0, so n = (0, 5000, 0) and n . A =
  // 0.
  EXPECT_EQ(f.Facing(), -1);

  f.facet[0] = 2;  // fewer than 3 points: always faces the eye
  EXPECT_EQ(f.Facing(), 0);
}

TEST(FacetFacing, ReferencesChooseListHalfAndBuffer) {
  FacetFixture f;
  // List entry 0 names point 1 of the first buffer in its first half and
  // point 1 of the second buffer in its second half.
  f.SetListEntry(0, 1, 0x8001);
  f.SetListEntry(1, 2, 0);
  f.SetListEntry(2, 3, 0);
  f.SetPoint(0x8001, 0, 0, 100);
  f.SetPoint(1, 0, 0, -100);
  f.SetPoint(2, 50, 0, 100);
  f.SetPoint(3, 0, 50, 100);
  f.SetReferences(0x8000, 1, 2);  // A from the second buffer
  EXPECT_EQ(f.Facing(), -1);
  // A = (0, 0, -100) gives n = (-10000, -10000, 2500) and n . A = -250000, hence 0.
  f.SetReferences(0, 1, 2);  // A from the first buffer: the plane tips over
  EXPECT_EQ(f.Facing(), 0);
}

// An out-of-range reference or index reads the point (0, 0, 0) instead of
// memory beyond the list or buffer.
TEST(FacetFacing, OutOfRangeReadsTheOrigin) {
  FacetFixture f;
  f.SetListEntry(0, 1, 0);
  f.SetListEntry(1, 0x7FFF, 0x87FF);  // beyond both buffers
  f.SetListEntry(2, 3, 0);
  f.SetPoint(1, 10, 20, 100);
  f.SetPoint(3, 0, 50, 100);
  f.SetReferences(0, 1, 2);
  const std::int16_t with_bad_index = f.Facing();
  // Point 4 is a valid entry holding the origin, so going through it gives the answer that each
  // bad reference must reproduce.
  f.SetPoint(4, 0, 0, 0);
  f.SetListEntry(1, 4, 0);
  EXPECT_EQ(with_bad_index, f.Facing());
  f.SetReferences(0, 0x7FFF, 2);  // beyond the list
  EXPECT_EQ(with_bad_index, f.Facing());
  // Entry 8 is the first one past the end of the list, whose entries run from 0 to 7.
  f.SetReferences(0, 0x8008, 2);  // second half of an entry beyond the list
  EXPECT_EQ(with_bad_index, f.Facing());
}

TEST(FacetFacing, MatchesWideReferenceOnRandomPoints) {
  std::mt19937 rng(5);
  FacetFixture f;
  f.SetListEntry(0, 1, 0);
  f.SetListEntry(1, 2, 0);
  f.SetListEntry(2, 3, 0);
  f.SetReferences(0, 1, 2);
  for (int n = 0; n < 4000; ++n) {
    std::int16_t p[3][3];
    for (auto& point : p)
      for (auto& v : point) v = (n % 4 == 0) ? kEdges16[rng() % 13] : Random16(rng);
    for (int i = 0; i < 3; ++i) f.SetPoint(static_cast<std::uint16_t>(i + 1), p[i][0], p[i][1], p[i][2]);
    // e1 = B - A, e2 = C - A cut to 16 bits; n = e1 x e2; facing away when
    // n . A >= 0.
    std::int64_t e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      // Edges wrap at 16 bits: 32767 - (-32768) = 65535 becomes -1. Without the cut this model
      // would part from the expected facing on extreme points.
      e1[k] = Cut16(Wide{p[1][k]} - p[0][k]);
      e2[k] = Cut16(Wide{p[2][k]} - p[0][k]);
    }
    // A component of n can come close to 2^31, and its product with a coordinate close to 2^46, so
    // these steps run in 64 bits.
    const std::int64_t nx = e1[1] * e2[2] - e1[2] * e2[1];
    const std::int64_t ny = e1[2] * e2[0] - e1[0] * e2[2];
    const std::int64_t nz = e1[0] * e2[1] - e1[1] * e2[0];
    const std::int64_t dot = nx * p[0][0] + ny * p[0][1] + nz * p[0][2];
    ASSERT_EQ(f.Facing(), dot >= 0 ? -1 : 0) << n;
  }
}

}  // namespace
