// The low arena against the C library's malloc on the same pattern: a mix of
// part-bank-sized blocks allocated, grown and freed. The "Touched" pair also
// writes every block it gets, as a loader does, after a warm-up pass that has
// faulted the heap's pages in, so page faults do not swamp the comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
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

// One step of the pattern: allocates, grows or frees one slot; with
// `touch`, writes every byte of a block it got.
struct Pattern {
  explicit Pattern(const Heap& h) : heap(h), sizes(4096), slots(512, nullptr) {
    std::mt19937 rng(7);
    for (auto& s : sizes) s = 256 + (rng() % 64) * 256;
  }
  ~Pattern() {
    for (void* p : slots) heap.release(p);
  }
  void Step(bool touch) {
    const std::size_t slot = (i * 2654435761u) % slots.size();
    const std::size_t size = sizes[i % sizes.size()];
    std::size_t got = 0;
    if (slots[slot] == nullptr) {
      slots[slot] = heap.allocate(size);
      got = size;
    } else if (i % 3 == 0) {
      slots[slot] = heap.reallocate(slots[slot], size * 2);
      got = size * 2;
    } else {
      heap.release(slots[slot]);
      slots[slot] = nullptr;
    }
    if (touch && slots[slot] != nullptr) {
      std::memset(slots[slot], static_cast<int>(i), got);
      touched += got;
    }
    benchmark::DoNotOptimize(slots[slot]);
    ++i;
  }
  const Heap& heap;
  std::vector<std::size_t> sizes;
  std::vector<void*> slots;
  std::size_t i = 0;
  std::size_t touched = 0;  // bytes written
};

void Run(benchmark::State& state, const Heap& heap, bool touch) {
  Pattern pattern(heap);
  // The warm-up: the heap reaches its working size and its pages are in.
  if (touch) {
    for (int k = 0; k < 200000; ++k) pattern.Step(true);
  }
  const std::size_t first = pattern.i;
  const std::size_t firstTouched = pattern.touched;
  for (auto _ : state) pattern.Step(touch);
  state.SetItemsProcessed(static_cast<std::int64_t>(pattern.i - first));
  if (touch) state.SetBytesProcessed(static_cast<std::int64_t>(pattern.touched - firstTouched));
}

const Heap kLowArena{LowArenaAllocate, LowArenaReallocate, LowArenaFree};
const Heap kMalloc{std::malloc, std::realloc, std::free};

void BM_LowArena(benchmark::State& state) { Run(state, kLowArena, false); }
void BM_Malloc(benchmark::State& state) { Run(state, kMalloc, false); }
void BM_LowArenaTouched(benchmark::State& state) { Run(state, kLowArena, true); }
void BM_MallocTouched(benchmark::State& state) { Run(state, kMalloc, true); }
BENCHMARK(BM_LowArena);
BENCHMARK(BM_Malloc);
BENCHMARK(BM_LowArenaTouched);
BENCHMARK(BM_MallocTouched);

}  // namespace
