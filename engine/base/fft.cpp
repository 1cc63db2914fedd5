#include "engine/base/fft.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::size_t kMaxPoints = std::size_t{1} << FFT_MAX_ORDER;

// Entry i holds i with its low BitReversalOrder bits reversed.
std::array<std::uint16_t, kMaxPoints> BitReversal{};
std::int16_t BitReversalOrder = 0;

// Per level k (1 to 14) the step of the twiddle factor, the angle
// theta_k = -pi / 2^(k-1) with pi taken in single precision and halved
// exactly. Levels beyond 10 are never reached but keep the table whole.
constexpr int kTwiddleLevels = 14;
struct TwiddleStep {
  float cosine, sine, negative_sine;
};

const std::array<TwiddleStep, kTwiddleLevels + 1>& TwiddleSteps() {
  static const std::array<TwiddleStep, kTwiddleLevels + 1> steps = [] {
    std::array<TwiddleStep, kTwiddleLevels + 1> t{};
    float theta = -3.14159265358979323846f;
    for (int k = 1; k <= kTwiddleLevels; ++k) {
      const double angle = theta;
      t[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)),
              static_cast<float>(-std::sin(angle))};
      theta *= 0.5f;
    }
    return t;
  }();
  return steps;
}

void BuildBitReversal(std::int32_t m) {
  const std::uint32_t n = 1u << m;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t reversed = 0;
    std::uint32_t bits = i;
    for (std::int32_t b = 0; b < m; ++b) {
      reversed = (reversed << 1) | (bits & 1u);
      bits >>= 1;
    }
    BitReversal[i] = static_cast<std::uint16_t>(reversed);
  }
  BitReversalOrder = static_cast<std::int16_t>(m);
}

}  // namespace

std::uint16_t ComputeFFT(float* re, float* im, std::int32_t m, std::int16_t direction) {
  if (m < 1 || m > FFT_MAX_ORDER || re == nullptr || im == nullptr) return FFT_FAILED;
  const std::size_t n = std::size_t{1} << m;
  if (m != BitReversalOrder) BuildBitReversal(m);

  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = BitReversal[i];
    if (j > i) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }

  const bool inverse = direction < 0;
  const auto& steps = TwiddleSteps();
  int level = 1;
  for (std::size_t span = 1; span < n; span *= 2, ++level) {
    const float wr = steps[level].cosine;
    const float wi = inverse ? steps[level].negative_sine : steps[level].sine;
    float ur = 1.0f;
    float ui = 0.0f;
    for (std::size_t j = 0; j < span; ++j) {
      for (std::size_t i = j; i < n; i += 2 * span) {
        const std::size_t p = i + span;
        const float tr = re[p] * ur - im[p] * ui;
        const float ti = re[p] * ui + im[p] * ur;
        re[p] = re[i] - tr;
        re[i] = re[i] + tr;
        im[p] = im[i] - ti;
        im[i] = im[i] + ti;
      }
      // The factor advances by recurrence, each part stored in single
      // precision.
      const float next_r = ur * wr - ui * wi;
      const float next_i = ur * wi + ui * wr;
      ur = next_r;
      ui = next_i;
    }
  }

  if (inverse) {
    const float scale = 1.0f / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
      re[i] *= scale;
      im[i] *= scale;
    }
  }
  return 0;
}
