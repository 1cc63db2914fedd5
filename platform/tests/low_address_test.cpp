/*
 * Checks that code, data, mappings and thread stacks lie below 4 GiB, where an address fits a
 * 32-bit field, and that the conversion helpers refuse any address that does not. The tests that
 * expect low addresses do not reserve the high address space themselves, so they rely on that
 * having been done before they run.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/address_space.h"
#include "platform/frame_surface.h"
#include "platform/low_arena.h"

namespace {

TEST(LowAddress, LibraryLoadedAfterStartLiesBelow4GiB) {
  // The library is loaded while the test runs, so its place is chosen by the loader under the
  // limits then in force, not by how the program was linked.
  void* lib = dlopen(ORVANE_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  void* function = dlsym(lib, "ProbeFunction");
  auto variable = reinterpret_cast<int* (*)()>(dlsym(lib, "ProbeVariable"));
  ASSERT_NE(function, nullptr);
  ASSERT_NE(variable, nullptr);
  EXPECT_TRUE(IsLowAddress(function)) << function;
  EXPECT_TRUE(IsLowAddress(variable(), sizeof(int))) << variable();
  EXPECT_EQ(*variable(), 7);
  dlclose(lib);
}

TEST(LowAddress, ProgramCodeAndDataLieBelow4GiB) {
  static int local_static = 1;
  EXPECT_TRUE(IsLowAddress(reinterpret_cast<void*>(&ReserveHighAddressSpace)));
  EXPECT_TRUE(IsLowAddress(&local_static, sizeof local_static));
  EXPECT_TRUE(IsProgramDataAddress(&local_static, sizeof local_static));
  int on_stack = 0;
  // A stack variable is not program data, however low its address may be.
  EXPECT_FALSE(IsProgramDataAddress(&on_stack, sizeof on_stack));
}

TEST(LowAddress, NewMappingsAndThreadStacksLandLow) {
  void* big = mmap(nullptr, 64u << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(big, MAP_FAILED);
  EXPECT_TRUE(IsLowAddress(big, 64u << 20)) << big;
  munmap(big, 64u << 20);

  std::uintptr_t stack_address = 0;
  std::thread t([&] {
    int here = 0;
    // The address is kept as a number because the variable is gone once the thread ends. The join
    // makes the write visible before it is read.
    stack_address = reinterpret_cast<std::uintptr_t>(&here);
  });
  t.join();
  EXPECT_LT(stack_address, std::uintptr_t{1} << 32);
}

// The display's frames must find low memory wherever it is free: with the
// arena in place, the kernel's 1 GiB window for 32-bit mappings is nearly
// full, and a large window's frame once failed there and left the view black.
TEST(LowAddress, LargeFramesFitBesideTheArena) {
  ASSERT_TRUE(LowArenaInitialise());
  std::vector<FrameSurface*> frames;
  for (int i = 0; i < 24; ++i) {
    FrameSurface* frame = CreateFrameSurface(4096, 4096);
    // Stopping at the first failure lets the count below report how many frames fitted, and the
    // loop after it still destroys those that were made.
    if (frame == nullptr) break;
    frames.push_back(frame);
  }
  EXPECT_EQ(frames.size(), 24u);
  for (FrameSurface* frame : frames) {
    // The range checked is 4096 x 4096 bytes, 16 MiB for each frame and 384 MiB for all 24.
    EXPECT_TRUE(IsLowAddress(FrameSurfacePixels(frame), 4096u * 4096u));
    DestroyFrameSurface(frame);
  }
  EXPECT_EQ(MapLowPages(0), nullptr);
}

TEST(LowAddress, ReservingAgainIsHarmless) {
  EXPECT_TRUE(ReserveHighAddressSpace());
  // A new mapping after the second reservation shows that low space is still available and still
  // chosen.
  void* p = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  EXPECT_TRUE(IsLowAddress(p));
  munmap(p, 4096);
}

struct AddressCase {
  std::uintptr_t address;
  bool fits;
  std::uint32_t value;
};

TEST(LowAddress, Address32HelperNeverTruncates) {
  // The cases sit on both sides of the limit: 0xFFFFFFFF is the last address that fits and
  // 0x100000000 the first that does not. Cut to 32 bits, 0x100001000 would turn into the
  // believable address 0x1000.
  const AddressCase cases[] = {
      {0, true, 0},
      {0x1000, true, 0x1000},
      {0xFFFFFFFFu, true, 0xFFFFFFFFu},
      {0x100000000ull, false, 0},
      {0x100001000ull, false, 0},
      {0x7FFFFFFFF000ull, false, 0},
  };
  for (const AddressCase& c : cases) {
    // The starting value equals no expected result, so any write by a failed conversion shows up.
    std::uint32_t out = 0xDEADBEEF;
    bool ok = TryAddress32(reinterpret_cast<void*>(c.address), &out);
    EXPECT_EQ(ok, c.fits) << std::hex << c.address;
    if (c.fits) {
      EXPECT_EQ(out, c.value);
      EXPECT_EQ(PointerFrom32(out), reinterpret_cast<void*>(c.address));
    } else {
      EXPECT_EQ(out, 0xDEADBEEFu) << "a failed conversion must not write the field";
    }
  }
}

TEST(LowAddressDeathTest, Address32EndsTheProgramOnAHighAddress) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style the child process runs the test program afresh instead of continuing from a
  // fork, which matters once other threads may exist. The flag is global, so the earlier style is
  // put back.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Address32(reinterpret_cast<void*>(0x123456789000ull)), "does not fit a 32-bit field");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
