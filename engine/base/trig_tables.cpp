// The tables are computed by the compiler, so they are constant data with a
// fixed address and cost nothing at start-up. Only angles up to an eighth of a
// turn go through the series; every other entry follows by symmetry, which
// also makes mirrored entries agree exactly.
#include "engine/base/trig_tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Power series, good to far below the rounding step of the tables for
// 0 <= x <= pi / 4.
constexpr double SeriesSine(double x) {
  double term = x;
  double sum = x;
  for (int n = 1; n <= 12; ++n) {
    term = -term * x * x / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

constexpr double SeriesCosine(double x) {
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 12; ++n) {
    term = -term * x * x / ((2.0 * n - 1.0) * (2.0 * n));
    sum += term;
  }
  return sum;
}

constexpr std::int16_t RoundToInt16(double v) {
  return static_cast<std::int16_t>(v >= 0.0 ? static_cast<std::int32_t>(v + 0.5)
                                            : -static_cast<std::int32_t>(-v + 0.5));
}

constexpr std::size_t kQuarter = SINE_TABLE_SIZE / 4;  // entries per quarter turn
constexpr std::size_t kEighth = SINE_TABLE_SIZE / 8;

// 16384 x sin of entry i, for i within the first quarter turn.
constexpr double QuarterSine(std::size_t i) {
  if (i <= kEighth) return FIXED_ONE * SeriesSine(kPi * static_cast<double>(i) / (2.0 * kQuarter));
  return FIXED_ONE * SeriesCosine(kPi * static_cast<double>(kQuarter - i) / (2.0 * kQuarter));
}

constexpr std::array<std::int16_t, SINE_TABLE_SIZE> BuildSineTable() {
  std::array<std::int16_t, SINE_TABLE_SIZE> table{};
  for (std::size_t i = 0; i <= kQuarter; ++i) {
    const std::int16_t v = RoundToInt16(QuarterSine(i));
    table[i] = v;                  // first quarter
    table[2 * kQuarter - i] = v;   // second quarter mirrors it
    if (i > 0) {                   // the second half is the first negated
      table[2 * kQuarter + i] = static_cast<std::int16_t>(-v);
      table[4 * kQuarter - i] = static_cast<std::int16_t>(-v);
    }
  }
  return table;
}

constexpr std::array<std::int16_t, TANGENT_TABLE_SIZE> BuildTangentTable() {
  std::array<std::int16_t, TANGENT_TABLE_SIZE> table{};
  for (std::size_t i = 0; i < TANGENT_TABLE_SIZE; ++i) {
    // 2 pi x 8i / 65536 = pi i / 4096, at most pi / 4.
    const double x = kPi * static_cast<double>(i) / 4096.0;
    table[i] = RoundToInt16(FIXED_ONE * SeriesSine(x) / SeriesCosine(x));
  }
  return table;
}

}  // namespace

constinit const std::array<std::int16_t, SINE_TABLE_SIZE> SineTable = BuildSineTable();
constinit const std::array<std::int16_t, TANGENT_TABLE_SIZE> TangentTable = BuildTangentTable();
