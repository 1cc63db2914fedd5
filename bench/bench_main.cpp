// The main of every benchmark program: the high address space is reserved
// and the arena set up first, as the viewer does, so measured code runs on
// the memory it runs on in the viewer.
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
