// The low arena against the C library's malloc on the same pattern: a mix of
// part-bank-sized blocks allocated, grown and freed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/address_space.h"
#include "platform/low_arena.h"

namespace {

struct Heap {
  void* (*allocate)(std::size_t);
  void* (*reallocate)(void*, std::size_t);
  void (*release)(void*);
};

void Pattern(benchmark::State& state, const Heap& heap) {
  std::mt19937 rng(7);
  std::vector<std::size_t> sizes(4096);
  for (auto& s : sizes) s = 256 + (rng() % 64) * 256;
  std::vector<void*> slots(512, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    std::size_t slot = (i * 2654435761u) % slots.size();
    std::size_t size = sizes[i % sizes.size()];
    if (slots[slot] == nullptr) {
      slots[slot] = heap.allocate(size);
    } else if (i % 3 == 0) {
      slots[slot] = heap.reallocate(slots[slot], size * 2);
    } else {
      heap.release(slots[slot]);
      slots[slot] = nullptr;
    }
    benchmark::DoNotOptimize(slots[slot]);
    ++i;
  }
  for (void* p : slots) heap.release(p);
  state.SetItemsProcessed(static_cast<std::int64_t>(i));
}

void BM_LowArena(benchmark::State& state) {
  Pattern(state, Heap{LowArenaAllocate, LowArenaReallocate, LowArenaFree});
}
void BM_Malloc(benchmark::State& state) {
  Pattern(state, Heap{std::malloc, std::realloc, std::free});
}
BENCHMARK(BM_LowArena);
BENCHMARK(BM_Malloc);

}  // namespace
