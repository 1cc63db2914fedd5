// An in-place complex fast Fourier transform over two parallel arrays of
// single-precision numbers, offered to loaded libraries.
#pragma once

#include <cstdint>

constexpr std::int32_t FFT_MAX_ORDER = 10;  // at most 1024 points
constexpr std::uint16_t FFT_FAILED = 0xFFFF;

// Transforms the 2^m points (re[i], im[i]) in place. direction >= 0: forward,
// X[k] = sum over n of x[n] e^(-2 pi i nk / N), unscaled; direction < 0:
// inverse, scaled by 1 / N. Returns 0, or FFT_FAILED with both arrays
// untouched when m is outside 1 .. 10 or an array is null.
//
// The bit-reversal table is shared between calls and rebuilt when m changes,
// so one transform runs at a time.
std::uint16_t ComputeFFT(float* re, float* im, std::int32_t m, std::int16_t direction);
