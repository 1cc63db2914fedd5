// Point transforms in 2.14 fixed point (a general matrix and a quarter-turn
// code) against the same rotation in plain double precision, in points per
// second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/base/fixed_math.h"
#include "platform/address_space.h"

namespace {

// Rotates a fixed batch of random points per iteration, by the engine's integer routine or by a
// double matrix product. RotationMatrixB supplies the matrix in each case, before timing starts,
// and the code it returns decides whether Transform can ask for the quarter-turn path. The points
// are generated with one seed, so the benchmarks work on identical coordinates.
constexpr std::size_t kPoints = 4096;

std::vector<std::array<std::int32_t, 3>> MakePoints() {
  std::mt19937 rng(2129);
  std::uniform_int_distribution<std::int32_t> coordinate(-1000000, 1000000);
  std::vector<std::array<std::int32_t, 3>> points(kPoints);
  for (auto& p : points) p = {coordinate(rng), coordinate(rng), coordinate(rng)};
  return points;
}

void Transform(benchmark::State& state, std::uint16_t a, std::uint16_t b, std::uint16_t c, bool use_code) {
  std::int16_t m[MATRIX_ELEMENTS];
  const std::uint16_t code = RotationMatrixB(a, b, c, m);
  // Passing ROTATION_GENERAL in place of the returned code asks for the general path whatever the
  // angles are.
  const std::uint16_t passed = use_code ? code : ROTATION_GENERAL;
  const auto source = MakePoints();
  auto points = source;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPoints; ++i) {
      // TransformPoint is handed the copy, so each iteration starts from the same coordinates
      // instead of turning the last result further; the copy is part of the measured time.
      points[i] = source[i];
      TransformPoint(points[i].data(), m, passed);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

void BM_TransformPointGeneral(benchmark::State& state) { Transform(state, 1000, 20000, 3000, false); }
// The angles are one, two and three times 16384, a quarter of the 16-bit range, so the matrix has
// a quarter-turn code to pass on.
void BM_TransformPointQuarterTurn(benchmark::State& state) { Transform(state, 16384, 32768, 49152, true); }

void BM_TransformPointDouble(benchmark::State& state) {
  std::int16_t fixed[MATRIX_ELEMENTS];
  RotationMatrixB(1000, 20000, 3000, fixed);
  double m[MATRIX_ELEMENTS];
  // In 2.14 format 16384 stands for 1.0, so an element of 8192 becomes 0.5. Starting from the
  // fixed matrix, with the general benchmark's angles, keeps its rounding and so the same
  // rotation.
  for (std::size_t i = 0; i < MATRIX_ELEMENTS; ++i) m[i] = fixed[i] / 16384.0;
  std::vector<std::array<double, 3>> source;
  for (const auto& p : MakePoints()) source.push_back({double(p[0]), double(p[1]), double(p[2])});
  auto points = source;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPoints; ++i) {
      const double x = source[i][0], y = source[i][1], z = source[i][2];
      // The matrix is stored by rows: elements 0 to 2 make the new x, 3 to 5 the new y and 6 to 8
      // the new z.
      points[i][0] = m[0] * x + m[1] * y + m[2] * z;
      points[i][1] = m[3] * x + m[4] * y + m[5] * z;
      points[i][2] = m[6] * x + m[7] * y + m[8] * z;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

BENCHMARK(BM_TransformPointGeneral);
BENCHMARK(BM_TransformPointQuarterTurn);
BENCHMARK(BM_TransformPointDouble);

}  // namespace
