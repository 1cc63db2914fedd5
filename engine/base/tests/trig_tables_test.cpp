#include "engine/base/trig_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Each entry must be the nearest integer to the exact value; the margin
// check makes sure no exact value lies so close to a half that a rounding
// error in either computation could tip it.
TEST(SineTable, EveryEntryIsTheRoundedSine) {
  for (std::size_t i = 0; i < SINE_TABLE_SIZE; ++i) {
    const long double exact = 16384.0L * std::sin(2.0L * kPi * static_cast<long double>(i) / 8192.0L);
    const long double fraction = std::fabs(exact - std::floor(exact) - 0.5L);
    ASSERT_GT(fraction, 1e-6L) << "entry " << i << " is too close to a half to decide";
    ASSERT_EQ(SineTable[i], static_cast<std::int16_t>(std::lround(static_cast<double>(exact))))
        << "entry " << i;
  }
}

TEST(SineTable, NamedEntries) {
  struct Case {
    std::uint16_t angle;
    std::int16_t sine, cosine;
  };
  const Case cases[] = {
      {0, 0, 16384},           {16384, 16384, 0},       {32768, 0, -16384},
      {49152, -16384, 0},      {65535, -13, 16384},     {8192, 11585, 11585},
      {7, 0, 16384},           {8, 13, 16384},          {16320, 16384, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sine(c.angle), c.sine) << c.angle;
    EXPECT_EQ(Cosine(c.angle), c.cosine) << c.angle;
  }
}

TEST(TangentTable, EveryEntryIsTheRoundedTangent) {
  for (std::size_t i = 0; i < TANGENT_TABLE_SIZE; ++i) {
    const long double exact = 16384.0L * std::tan(kPi * static_cast<long double>(i) / 4096.0L);
    const long double fraction = std::fabs(exact - std::floor(exact) - 0.5L);
    ASSERT_GT(fraction, 1e-6L) << "entry " << i;
    ASSERT_EQ(TangentTable[i], static_cast<std::int16_t>(std::lround(static_cast<double>(exact))))
        << "entry " << i;
  }
  EXPECT_EQ(TangentTable[0], 0);
  EXPECT_EQ(TangentTable[1024], 16384);
}

}  // namespace
