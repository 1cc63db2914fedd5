/*
 * Checks ComputeFFT against values worked by hand, a known transform pair, a slow direct transform
 * in long double and its own inverse. The function overwrites separate real and imaginary arrays
 * in place, so a test keeps a copy of the input when it needs to compare with it. Order m means 2
 * to the power m points, and a negative direction selects the inverse, zero or a positive one the
 * forward transform. The random engines have fixed seeds, so a failing run can be repeated.
 */
#include "engine/base/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using Wide = std::complex<long double>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Both vectors must have the same length, as size() looks only at `re`.
struct Signal {
  std::vector<float> re, im;
  std::size_t size() const { return re.size(); }
};

Signal RandomSignal(std::size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Signal s{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    s.re[i] = value(rng);
    s.im[i] = value(rng);
  }
  return s;
}

// The transform straight from its definition: sign -1 forward (unscaled),
// +1 inverse (scaled by 1 / N).
std::vector<Wide> DirectDft(const Signal& s, int sign) {
  const std::size_t n = s.size();
  std::vector<Wide> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    Wide sum = 0;
    for (std::size_t t = 0; t < n; ++t) {
      // Whole turns are removed before the angle is formed: with n = 8 and t = k = 7, 49 % 8
      // leaves 1, an eighth of a turn. The sine and cosine are the same, but a small angle loses
      // less precision.
      const long double angle = sign * 2.0L * kPi * static_cast<long double>((t * k) % n) / n;
      sum += Wide(s.re[t], s.im[t]) * Wide(std::cos(angle), std::sin(angle));
    }
    out[k] = sign > 0 ? sum / static_cast<long double>(n) : sum;
  }
  return out;
}

// Measures the distance in the complex plane, so errors in the real and imaginary parts of one
// point count together.
long double MaxError(const Signal& got, const std::vector<Wide>& expected) {
  long double worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    worst = std::max(worst, std::abs(Wide(got.re[i], got.im[i]) - expected[i]));
  }
  return worst;
}

TEST(ComputeFFT, RejectsBadArgumentsAndLeavesTheData) {
  std::mt19937 rng(1);
  const Signal original = RandomSignal(1024, rng);
  Signal s = original;
  // Takes orders from both sides of the accepted range. They must be refused before any element is
  // touched, since 31 would stand for far more points than the 1024 held here.
  for (std::int32_t m : {0, 11, -1, 31}) {
    EXPECT_EQ(ComputeFFT(s.re.data(), s.im.data(), m, 1), FFT_FAILED) << m;
  }
  EXPECT_EQ(ComputeFFT(nullptr, s.im.data(), 4, 1), FFT_FAILED);
  EXPECT_EQ(ComputeFFT(s.re.data(), nullptr, 4, -1), FFT_FAILED);
  EXPECT_EQ(s.re, original.re);
  EXPECT_EQ(s.im, original.im);
}

// With two points the transform is just sum and difference: 3 + 5 = 8 and 3 - 5 = -2 for the real
// parts, 1 - 2 = -1 and 1 + 2 = 3 for the imaginary ones. The inverse gives the same values
// halved.
TEST(ComputeFFT, TwoPoints) {
  float re[2] = {3.0f, 5.0f}, im[2] = {1.0f, -2.0f};
  ASSERT_EQ(ComputeFFT(re, im, 1, 0), 0);
  EXPECT_FLOAT_EQ(re[0], 8.0f);
  EXPECT_FLOAT_EQ(re[1], -2.0f);
  EXPECT_FLOAT_EQ(im[0], -1.0f);
  EXPECT_FLOAT_EQ(im[1], 3.0f);
  float re2[2] = {3.0f, 5.0f}, im2[2] = {1.0f, -2.0f};
  ASSERT_EQ(ComputeFFT(re2, im2, 1, -1), 0);
  EXPECT_FLOAT_EQ(re2[0], 4.0f);
  EXPECT_FLOAT_EQ(re2[1], -1.0f);
  EXPECT_FLOAT_EQ(im2[0], -0.5f);
  EXPECT_FLOAT_EQ(im2[1], 1.5f);
}

// A single 1 at index 0 is multiplied by a factor of 1 in every output, so the spectrum is all
// ones; the inverse then has to gather them back into that one element.
TEST(ComputeFFT, ImpulseAndConstant) {
  for (std::int32_t m = 1; m <= FFT_MAX_ORDER; ++m) {
    const std::size_t n = std::size_t{1} << m;
    std::vector<float> re(n, 0.0f), im(n, 0.0f);
    re[0] = 1.0f;
    ASSERT_EQ(ComputeFFT(re.data(), im.data(), m, 1), 0);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_FLOAT_EQ(re[i], 1.0f) << m << " " << i;
      ASSERT_FLOAT_EQ(im[i], 0.0f) << m << " " << i;
    }
    ASSERT_EQ(ComputeFFT(re.data(), im.data(), m, -1), 0);
    ASSERT_NEAR(re[0], 1.0f, 1e-6f);
    for (std::size_t i = 1; i < n; ++i) {
      // An absolute tolerance is needed around zero, where ASSERT_FLOAT_EQ, which allows a few
      // units in the last place, would accept hardly any rounding error.
      ASSERT_NEAR(re[i], 0.0f, 1e-6f) << m << " " << i;
      ASSERT_NEAR(im[i], 0.0f, 1e-6f) << m << " " << i;
    }
  }
}

// Against the definition at every size, both directions. The bound grows
// with the size: the twiddle factors are advanced by recurrence in single
// precision, so their error grows with the number of steps per level.
TEST(ComputeFFT, MatchesDirectTransformAtEverySize) {
  std::mt19937 rng(2133);
  for (std::int32_t m = 1; m <= FFT_MAX_ORDER; ++m) {
    const std::size_t n = std::size_t{1} << m;
    const long double bound = 2e-6L * static_cast<long double>(n);
    // Only the sign may matter, hence the extreme 16-bit values here and in the inverse loop.
    for (std::int16_t direction : {std::int16_t{0}, std::int16_t{1}, std::int16_t{32767}}) {
      const Signal input = RandomSignal(n, rng);
      Signal s = input;
      ASSERT_EQ(ComputeFFT(s.re.data(), s.im.data(), m, direction), 0);
      EXPECT_LT(MaxError(s, DirectDft(input, -1)), bound) << "forward, m = " << m;
    }
    for (std::int16_t direction : {std::int16_t{-1}, std::int16_t{-32768}}) {
      const Signal input = RandomSignal(n, rng);
      Signal s = input;
      ASSERT_EQ(ComputeFFT(s.re.data(), s.im.data(), m, direction), 0);
      // The inverse divides its sums by n, and their error with them, so the bound comes to 2e-6
      // at every size.
      EXPECT_LT(MaxError(s, DirectDft(input, 1)), bound / static_cast<long double>(n)) << "inverse, m = " << m;
    }
  }
}

TEST(ComputeFFT, InverseUndoesForward) {
  std::mt19937 rng(7);
  for (std::int32_t m = 1; m <= FFT_MAX_ORDER; ++m) {
    const Signal input = RandomSignal(std::size_t{1} << m, rng);
    Signal s = input;
    ASSERT_EQ(ComputeFFT(s.re.data(), s.im.data(), m, 1), 0);
    ASSERT_EQ(ComputeFFT(s.re.data(), s.im.data(), m, -1), 0);
    for (std::size_t i = 0; i < s.size(); ++i) {
      ASSERT_NEAR(s.re[i], input.re[i], 2e-5f) << m << " " << i;
      ASSERT_NEAR(s.im[i], input.im[i], 2e-5f) << m << " " << i;
    }
  }
}

// The reversal table is rebuilt whenever the size changes: alternating sizes
// must give bit for bit what repeated calls of one size give.
TEST(ComputeFFT, AlternatingSizesGiveTheSameResults) {
  std::mt19937 rng(43);
  const Signal sixteen = RandomSignal(16, rng);
  const Signal eight = RandomSignal(8, rng);

  // The second call of each pair meets a table already built for its size, which gives the
  // reference for repeated calls.
  Signal same16a = sixteen, same16b = sixteen;
  ComputeFFT(same16a.re.data(), same16a.im.data(), 4, 1);
  ComputeFFT(same16b.re.data(), same16b.im.data(), 4, 1);
  Signal same8a = eight, same8b = eight;
  ComputeFFT(same8a.re.data(), same8a.im.data(), 3, 1);
  ComputeFFT(same8b.re.data(), same8b.im.data(), 3, 1);
  EXPECT_EQ(same16a.re, same16b.re);
  EXPECT_EQ(same8a.re, same8b.re);

  // The last reference call had 8 points, so all six calls in these rounds change the size. The
  // vectors are compared exactly, without a tolerance.
  for (int round = 0; round < 3; ++round) {
    Signal a = sixteen, b = eight;
    ASSERT_EQ(ComputeFFT(a.re.data(), a.im.data(), 4, 1), 0);
    ASSERT_EQ(ComputeFFT(b.re.data(), b.im.data(), 3, 1), 0);
    EXPECT_EQ(a.re, same16a.re);
    EXPECT_EQ(a.im, same16a.im);
    EXPECT_EQ(b.re, same8a.re);
    EXPECT_EQ(b.im, same8a.im);
  }
}

}  // namespace
