// The main of a benchmark that works on low-arena memory: the high address
// space is reserved and the arena set up before any benchmark runs, as the
// viewer's own main does. Include it in exactly one file of a benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/address_space.h"
#include "platform/low_arena.h"

int main(int argc, char** argv) {
  ReserveHighAddressSpace();
  LowArenaInitialise();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
