// The engine's random numbers: an additive generator over 55 words. Worlds
// replay the same behaviour for the same seed, so the sequence is part of
// the contract.
#pragma once

#include <cstdint>

constexpr int RANDOM_STATE_WORDS = 55;

struct RandomState {
  std::uint32_t words[RANDOM_STATE_WORDS];
  std::int16_t index;  // the word the next number is taken from, 0 to 54
};

// Reseeds `state` when `seed` is nonzero, then returns the next number.
std::uint32_t NextRandom(RandomState& state, std::uint32_t seed);

// The engine's one generator (starting all zero, index 0; the view start-up
// seeds it from the clock and scripts may reseed it). A seed of 0 never
// reseeds.
std::uint32_t Random(std::uint32_t seed);
