// The viewer's entry point.
#include <cstdio>

#include "platform/address_space.h"
#include "platform/low_arena.h"

int main(int argc, char** argv) {
  // Before anything else maps memory: every later library, thread stack and
  // large block must land below 4 GiB.
  ReserveHighAddressSpace();
  if (!LowArenaInitialise()) {
    std::fprintf(stderr, "Orvane: no room for the world memory below 4 GiB\n");
    return 1;
  }
  const char* world = argc > 1 ? argv[1] : nullptr;
  std::printf("Orvane: the viewer cannot show a world yet; %s\n",
              world ? world : "no world file given (the built-in default world)");
  return 0;
}
