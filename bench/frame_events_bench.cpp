// The frame's event path without drivers or a world: a batch of events a held
// key or a busy multi-user session gives, posted and dispatched once a frame,
// and a whole frame over the empty phases. Events per second and frames per
// second; the path allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/command_dispatch.h"
#include "engine/event_drain.h"
#include "engine/event_ring.h"
#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "engine/input_poll.h"

namespace {

std::uint32_t g_dispatched;
void CountDispatch() { ++g_dispatched; }

void PostAndDrain(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  CommandTable[5] = CountDispatch;
  EmptyEventRing();
  for (auto _ : state) {
    for (int n = 0; n < events; ++n) PostWorldEvent(n % 4 == 3 ? 0x4600C005u : CommandEvent(5), 0);
    PostWorldEvent(0, 0);
    benchmark::DoNotOptimize(DrainWorldEvents(nullptr));
  }
  ResetCommandTable();
  state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(PostAndDrain)->Arg(16)->Arg(256)->Arg(1000);

void EmptyFrame(benchmark::State& state) {
  ResetFramePhases();
  EmptyEventRing();
  for (auto _ : state) benchmark::DoNotOptimize(RunFrame(-1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EmptyFrame);

}  // namespace
