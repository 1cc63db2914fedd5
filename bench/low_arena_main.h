// The main of a benchmark program whose code keeps 32-bit addresses: the low
// address space is reserved and the low arena set up before anything runs.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/address_space.h"
#include "platform/low_arena.h"

inline int RunLowArenaBenchmarks(int argc, char** argv) {
  ReserveHighAddressSpace();
  LowArenaInitialise();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
