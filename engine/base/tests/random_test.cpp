/*
 * Compares the random generator with a second, plainly written one, and checks properties such as
 * repeatable sequences. A non-zero seed fills the state and returns the first number in the same
 * call, while 0 continues from the present state. Tests that call Random share the state behind
 * it, so they seed first.
 */
#include "engine/base/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The generator as a plain ring of 55 words, written out step by step.
class ReferenceGenerator {
 public:
  void Seed(std::uint32_t x) {
    for (int i = 0; i < 55; ++i) {
      words_[i] = x;
      x = static_cast<std::uint32_t>((std::uint64_t{x} * 142563529u + 1u) & 0xFFFFFFFFu);
      x ^= static_cast<std::uint32_t>((std::uint64_t{x} << ((x & 7) + 1)) & 0xFFFFFFFFu);
      // The count is taken again because the left shift may have changed the low bits: low bits 1
      // shift by 2 and become 5, so this shift is 6.
      const unsigned shift = (x & 7) + 1;
      // Arithmetic shift: the vacated high bits copy the sign bit.
      const std::uint32_t fill = (x & 0x80000000u) ? ~(0xFFFFFFFFu >> shift) : 0u;
      x ^= (x >> shift) | fill;
    }
    index_ = 0;
  }
  std::uint32_t Next() {
    // Adding 55 keeps the dividend positive. From index 0, j is 32 and k is 1: going back 23 and
    // then 31 is one step forward round the ring.
    const int j = (index_ + 55 - 23) % 55;
    const std::uint32_t sum = static_cast<std::uint32_t>((std::uint64_t{words_[index_]} + words_[j]) & 0xFFFFFFFFu);
    const int k = (j + 55 - 31) % 55;
    words_[k] = sum;
    index_ = k;
    return sum;
  }

 private:
  std::uint32_t words_[55] = {};
  int index_ = 0;
};

TEST(Random, FollowsTheReferenceForManySeeds) {
  const std::uint32_t seeds[] = {1, 2, 7, 0x80000000u, 0xFFFFFFFFu, 123456789u, 0xDEADBEEFu};
  for (std::uint32_t seed : seeds) {
    ReferenceGenerator reference;
    reference.Seed(seed);
    RandomState state{};
    ASSERT_EQ(NextRandom(state, seed), reference.Next()) << seed;
    for (int n = 0; n < 5000; ++n) ASSERT_EQ(NextRandom(state, 0), reference.Next()) << seed << " " << n;
  }
}

TEST(Random, SameSeedSameSequence) {
  std::vector<std::uint32_t> first, second;
  first.push_back(Random(4242));
  for (int n = 0; n < 200; ++n) first.push_back(Random(0));
  second.push_back(Random(4242));
  for (int n = 0; n < 200; ++n) second.push_back(Random(0));
  EXPECT_EQ(first, second);

  // Reseeding in the middle of a sequence starts it again.
  Random(4242);
  for (int n = 0; n < 17; ++n) Random(0);
  EXPECT_EQ(Random(4242), first[0]);
}

TEST(Random, ZeroSeedContinuesAndDifferentSeedsDiffer) {
  RandomState a{}, b{};
  NextRandom(a, 99);
  NextRandom(b, 100);
  int equal = 0;
  for (int n = 0; n < 100; ++n) equal += NextRandom(a, 0) == NextRandom(b, 0);
  EXPECT_LT(equal, 3);
}

TEST(Random, UnseededStateGivesZeros) {
  RandomState state{};
  // Sums of zeros stay zero; 60 calls go more than once round the 55 words.
  for (int n = 0; n < 60; ++n) EXPECT_EQ(NextRandom(state, 0), 0u);
}

TEST(Random, IndexOutsideTheRingIsBroughtBack) {
  RandomState state{};
  NextRandom(state, 5);
  RandomState copy = state;
  // Whole turns of 55 name the same word, so both states must give the same number.
  copy.index = static_cast<std::int16_t>(state.index + 55 * 3);
  EXPECT_EQ(NextRandom(copy, 0), NextRandom(state, 0));
  copy.index = -1;
  EXPECT_LT(copy.index, 55);
  NextRandom(copy, 0);
  EXPECT_GE(copy.index, 0);
  EXPECT_LT(copy.index, 55);
}

}  // namespace
