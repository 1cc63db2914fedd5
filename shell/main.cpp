// The viewer's entry point.
#include <cstdio>
#include <cstdlib>

#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "shell/viewer_main.h"

int main(int argc, char** argv) {
  // Before anything else maps memory: every later library, thread stack and
  // large block must land below 4 GiB.
  ReserveHighAddressSpace();
  if (!LowArenaInitialise()) {
    std::fprintf(stderr, "Orvane: no room for the world memory below 4 GiB\n");
    return 1;
  }
  // The end goes through the exit list, which start-up filled: it closes
  // what the engine opened and writes the exit text.
  std::exit(RunViewer(argc, argv));
}
