// The viewer's entry point.
#include <cstdio>
#include <cstdlib>

#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "shell/view_engine.h"

int main(int argc, char** argv) {
  // Before anything else maps memory: every later library, thread stack and
  // large block must land below 4 GiB.
  ReserveHighAddressSpace();
  if (!LowArenaInitialise()) {
    std::fprintf(stderr, "Orvane: no room for the world memory below 4 GiB\n");
    return 1;
  }
  const char* world = argc > 1 ? argv[1] : nullptr;
  // The view cannot be made without an engine: the program ends, and the
  // exit list that start-up filled closes what it opened and writes the exit
  // text.
  if (StartViewEngine(world) != 0) std::exit(1);
  // Until the desktop shell's windows and frame loop exist, the viewer
  // reports what it loaded and ends through the exit list.
  ReportLoadedWorld();
  std::exit(0);
}
