// The two constant tables behind every angle in the engine: sines for turning
// angles into 2.14 factors, tangents for turning directions back into angles.
#pragma once

#include <array>
#include <cstdint>

// 65536 angle units make a full turn; 16384 is a quarter turn.
constexpr std::uint32_t ANGLE_QUARTER_TURN = 16384;
// 2.14 fixed point: this value stands for 1.0.
constexpr std::int32_t FIXED_ONE = 16384;

constexpr std::size_t SINE_TABLE_SIZE = 8192;
constexpr std::size_t TANGENT_TABLE_SIZE = 1025;

// Entry i = 16384 x sin(2 pi i / 8192), rounded to the nearest integer. One
// entry covers 8 angle units. Libraries are handed its address, so it never
// moves and never changes.
extern const std::array<std::int16_t, SINE_TABLE_SIZE> SineTable;

// Entry i = 16384 x tan(2 pi x 8i / 65536), rounded, for the first eighth of a
// turn: entry 1024 is 16384, the tangent of 8192 angle units.
extern const std::array<std::int16_t, TANGENT_TABLE_SIZE> TangentTable;

// Sine and cosine of an angle as 2.14, read from the table (no interpolation).
inline std::int16_t Sine(std::uint16_t angle) { return SineTable[angle >> 3]; }
inline std::int16_t Cosine(std::uint16_t angle) {
  return Sine(static_cast<std::uint16_t>(angle + ANGLE_QUARTER_TURN));
}
