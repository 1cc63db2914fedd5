// The engine's 1024-point single-precision FFT against a plain radix-2
// transform in double precision, in transforms per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/base/fft.h"
#include "platform/address_space.h"

namespace {

// Measures two in-place style transforms over the same pair of random signals, one used as the
// real part and the other as the imaginary part. Each iteration first reloads its working buffers
// from the untouched originals, then transforms them, so the copying is included in both figures.
// The double version also pays there for widening floats into complex values.
constexpr std::int32_t kOrder = 10;
// Derived from the order, since ComputeFFT is given the order while the buffers are sized in
// points: 1 << 10 is 1024.
constexpr std::size_t kPoints = std::size_t{1} << kOrder;

std::vector<float> MakeSignal(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> v(kPoints);
  for (float& x : v) x = value(rng);
  return v;
}

// Decimation in time with the twiddle factor advanced by recurrence, like the
// engine's, but in double precision and complex arithmetic.
void DoubleFft(std::vector<std::complex<double>>& x) {
  // Has to be a power of two, for both the bit reversal and the doubling spans.
  const std::size_t n = x.size();
  // Puts the input in bit-reversed order: j counts upwards with its carry running from the top bit
  // down. For n = 8, i = 1 gives j = 4 and i = 3 gives j = 6. Swapping only when i < j exchanges
  // each pair once instead of undoing it later.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t span = 1; span < n; span *= 2) {
    const double theta = -3.14159265358979323846 / static_cast<double>(span);
    const std::complex<double> step(std::cos(theta), std::sin(theta));
    std::complex<double> w(1.0, 0.0);
    for (std::size_t j = 0; j < span; ++j) {
      // One twiddle factor serves the same position j in each block of 2 * span, so w advances
      // only once per j.
      for (std::size_t i = j; i < n; i += 2 * span) {
        const std::complex<double> t = x[i + span] * w;
        // The difference is stored first because both results need the old x[i].
        x[i + span] = x[i] - t;
        x[i] += t;
      }
      w *= step;
    }
  }
}

void BM_ComputeFFT1024(benchmark::State& state) {
  const std::vector<float> re0 = MakeSignal(1), im0 = MakeSignal(2);
  std::vector<float> re(kPoints), im(kPoints);
  for (auto _ : state) {
    std::memcpy(re.data(), re0.data(), kPoints * sizeof(float));
    std::memcpy(im.data(), im0.data(), kPoints * sizeof(float));
    ComputeFFT(re.data(), im.data(), kOrder, 1);
    // Together with the clobber below, this makes the compiler treat the results as used, so the
    // work is not removed.
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DoubleFFT1024(benchmark::State& state) {
  const std::vector<float> re0 = MakeSignal(1), im0 = MakeSignal(2);
  std::vector<std::complex<double>> x(kPoints);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPoints; ++i) x[i] = {re0[i], im0[i]};
    DoubleFft(x);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ComputeFFT1024);
BENCHMARK(BM_DoubleFFT1024);

}  // namespace
