// The main of every test program: the high address space is reserved before
// GoogleTest or any test loads a library, as the viewer's own main does.
#include <gtest/gtest.h>

#include "platform/address_space.h"
#include "platform/low_arena.h"

int main(int argc, char** argv) {
  ReserveHighAddressSpace();
  LowArenaInitialise();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
