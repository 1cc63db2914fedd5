#include "engine/base/random.h"

namespace {

RandomState EngineRandom{};

// Each number is the sum of two words of the ring; it replaces a third.
constexpr int kShortLag = 23;
constexpr int kLongLag = 31;

void Seed(RandomState& state, std::uint32_t x) {
  for (std::uint32_t& word : state.words) {
    word = x;
    x = x * 142563529u + 1u;
    x ^= x << ((x & 7) + 1);
    // The second shift is arithmetic: the sign bit spreads into the word.
    x ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> ((x & 7) + 1));
  }
  state.index = 0;
}

int Back(int i, int lag) {
  i -= lag;
  return i < 0 ? i + RANDOM_STATE_WORDS : i;
}

}  // namespace

std::uint32_t NextRandom(RandomState& state, std::uint32_t seed) {
  if (seed != 0) Seed(state, seed);
  // The index is only ever written below, within 0 .. 54; a state that was
  // filled in some other way is brought back into range rather than read
  // outside its words.
  int index = state.index % RANDOM_STATE_WORDS;
  if (index < 0) index += RANDOM_STATE_WORDS;
  const int j = Back(index, kShortLag);
  const std::uint32_t sum = state.words[index] + state.words[j];
  const int k = Back(j, kLongLag);
  state.words[k] = sum;
  state.index = static_cast<std::int16_t>(k);
  return sum;
}

std::uint32_t Random(std::uint32_t seed) { return NextRandom(EngineRandom, seed); }
