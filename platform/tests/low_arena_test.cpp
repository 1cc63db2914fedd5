/*
 * Exercises an allocator that hands out blocks below 4 GiB: reuse and merging of free blocks,
 * growth in place or by moving, and refusal of bad frees and oversized requests. The tests share
 * one arena for the whole process, so each frees what it took. Small guard blocks keep a freed
 * block away from other free space, so that the address a test expects does not depend on what ran
 * before. LowArenaCheck then verifies the arena's own records.
 */
#include "platform/low_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/address_space.h"

namespace {

TEST(LowArena, BlocksLieBelow4GiBAndAreAligned) {
  void* p = LowArenaAllocate(1000);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(IsLowAddress(p, 1000));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
  EXPECT_GE(LowArenaBlockSize(p), 1000u);
  std::memset(p, 0xAB, 1000);
  LowArenaFree(p);
  EXPECT_TRUE(LowArenaCheck());
}

TEST(LowArena, FreedBlockIsReused) {
  void* keep_before = LowArenaAllocate(512);
  void* a = LowArenaAllocate(4096);
  void* keep_after = LowArenaAllocate(512);  // keeps `a` from returning to the top
  ASSERT_NE(a, nullptr);
  LowArenaFree(a);
  // 4000 bytes fit in the freed 4096, so the same address must come back.
  void* b = LowArenaAllocate(4000);
  EXPECT_EQ(a, b) << "a free block large enough must be taken before new space";
  LowArenaFree(b);
  LowArenaFree(keep_before);
  LowArenaFree(keep_after);
  EXPECT_TRUE(LowArenaCheck());
}

TEST(LowArena, NeighbouringFreeBlocksMerge) {
  // The guard in front keeps `a` from joining free space before it, which would move the start of
  // the merged block. The tail does the same behind `c`.
  void* guard = LowArenaAllocate(256);
  void* a = LowArenaAllocate(1024);
  void* b = LowArenaAllocate(1024);
  void* c = LowArenaAllocate(1024);
  void* tail = LowArenaAllocate(256);
  LowArenaFree(a);
  LowArenaFree(c);
  LowArenaFree(b);  // joins a and c into one block of 3072
  EXPECT_TRUE(LowArenaCheck());
  void* big = LowArenaAllocate(3072);
  // No single freed block of 1024 could hold 3072 bytes, so getting `a` back shows that all three
  // were joined.
  EXPECT_EQ(big, a);
  for (void* p : {big, guard, tail}) LowArenaFree(p);
  EXPECT_TRUE(LowArenaCheck());
}

TEST(LowArena, ReallocateGrowsInPlaceWhenTheNextSpaceIsFree) {
  void* a = LowArenaAllocate(1024);
  void* b = LowArenaAllocate(8192);
  void* guard = LowArenaAllocate(256);
  std::memset(a, 0x5A, 1024);
  LowArenaFree(b);
  // The block and the free space after it give at least 1024 + 8192 = 9216 bytes, enough for 6000
  // without a move.
  void* grown = LowArenaReallocate(a, 6000);
  EXPECT_EQ(grown, a);
  EXPECT_GE(LowArenaBlockSize(grown), 6000u);
  // Byte 1023 is the last one of the old content.
  EXPECT_EQ(static_cast<unsigned char*>(grown)[1023], 0x5A);
  LowArenaFree(grown);
  LowArenaFree(guard);
  EXPECT_TRUE(LowArenaCheck());
}

TEST(LowArena, ReallocateMovesAndKeepsContentWhenBlocked) {
  void* a = LowArenaAllocate(256);
  // The live block right behind `a` leaves no room to grow, so the content has to be copied
  // elsewhere.
  void* blocker = LowArenaAllocate(256);
  for (int i = 0; i < 256; ++i) static_cast<unsigned char*>(a)[i] = static_cast<unsigned char>(i);
  void* moved = LowArenaReallocate(a, 100000);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<unsigned char*>(moved)[i], i);
  EXPECT_EQ(LowArenaBlockSize(a), 0u) << "the old block is freed after a move";
  LowArenaFree(moved);
  LowArenaFree(blocker);
  EXPECT_TRUE(LowArenaCheck());
}

TEST(LowArena, ContainsOnlyLiveBlocks) {
  auto* p = static_cast<unsigned char*>(LowArenaAllocate(256));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(LowArenaContains(p, 256));
  EXPECT_TRUE(LowArenaContains(p + 255, 1));
  // The range starts on the block's last byte and runs one past it. A range counts only if it lies
  // wholly inside a live block.
  EXPECT_FALSE(LowArenaContains(p + 255, 2));
  EXPECT_FALSE(LowArenaContains(p - 1, 1));
  int on_stack = 0;
  EXPECT_FALSE(LowArenaContains(&on_stack, sizeof on_stack));
  LowArenaFree(p);
  // Only the address is asked about. The freed memory is not read.
  EXPECT_FALSE(LowArenaContains(p, 1));
}

TEST(LowArena, BadFreesAreIgnoredAndCounted) {
  auto* p = static_cast<unsigned char*>(LowArenaAllocate(256));
  std::size_t before = GetLowArenaStats().badFrees;
  // Two of these three frees are bad: this one points inside the block and the last repeats a free
  // already done. The count therefore rises by 2, and the good free between them must still work.
  LowArenaFree(p + 16);
  LowArenaFree(p);
  LowArenaFree(p);
  EXPECT_EQ(GetLowArenaStats().badFrees, before + 2);
  EXPECT_TRUE(LowArenaCheck());
}

int g_fail_count = 0;
// Returning true tells the arena to fail the request.
bool FailEverything(std::size_t) {
  ++g_fail_count;
  return true;
}

TEST(LowArena, FaultHookFailsGrowthAndKeepsTheOldBlock) {
  void* a = LowArenaAllocate(256);
  std::memset(a, 0x11, 256);
  SetLowArenaFaultHook(FailEverything);
  EXPECT_EQ(LowArenaAllocate(16), nullptr);
  // A failed reallocation returns null and leaves the old block with its owner, as realloc does.
  // Its content is checked further down.
  EXPECT_EQ(LowArenaReallocate(a, 1 << 20), nullptr);
  EXPECT_EQ(LowArenaReallocate(a, 64), a) << "shrinking never asks the hook";
  SetLowArenaFaultHook(nullptr);
  // The allocation and the growth asked the hook once each. The shrink to 64 bytes did not ask.
  EXPECT_EQ(g_fail_count, 2);
  EXPECT_EQ(LowArenaBlockSize(a) >= 64, true);
  EXPECT_EQ(static_cast<unsigned char*>(a)[10], 0x11);
  LowArenaFree(a);
}

TEST(LowArena, TooLargeRequestsFail) {
  // This is 1 TiB, far more than all the space below 4 GiB.
  EXPECT_EQ(LowArenaAllocate(std::size_t{1} << 40), nullptr);
  void* a = LowArenaAllocate(16);
  EXPECT_EQ(LowArenaReallocate(a, std::size_t{1} << 40), nullptr);
  EXPECT_NE(LowArenaBlockSize(a), 0u);
  LowArenaFree(a);
}

TEST(LowArena, RandomWorkloadStaysConsistent) {
  // The fixed seed makes every run take the same steps, so a failure can be repeated.
  std::mt19937 rng(12345);
  struct Live {
    unsigned char* p;
    std::size_t n;
    unsigned char fill;
  };
  std::vector<Live> live;
  for (int step = 0; step < 4000; ++step) {
    int op = static_cast<int>(rng() % 3);
    // With nothing live there is nothing to free or resize, so the step allocates whatever
    // operation was drawn.
    if (op == 0 || live.empty()) {
      std::size_t n = 1 + rng() % 20000;
      auto* p = static_cast<unsigned char*>(LowArenaAllocate(n));
      ASSERT_NE(p, nullptr);
      auto fill = static_cast<unsigned char>(rng());
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else {
      std::size_t i = rng() % live.size();
      Live& l = live[i];
      // The first and last bytes are looked at before the block is touched. A neighbour that wrote
      // over its own end would most likely show here.
      ASSERT_EQ(l.p[0], l.fill);
      ASSERT_EQ(l.p[l.n - 1], l.fill);
      if (op == 1) {
        LowArenaFree(l.p);
        live.erase(live.begin() + static_cast<long>(i));
      } else {
        std::size_t n = 1 + rng() % 40000;
        auto* q = static_cast<unsigned char*>(LowArenaReallocate(l.p, n));
        ASSERT_NE(q, nullptr);
        // Only the shorter of the two lengths survives. From 300 to 100 bytes or from 100 to 300,
        // the last byte kept is number 99.
        std::size_t kept = std::min(n, l.n);
        ASSERT_EQ(q[kept - 1], l.fill);
        // Refilling the whole new length keeps the rule that the first and last bytes of a live
        // block hold its fill value.
        std::memset(q, l.fill, n);
        l.p = q;
        l.n = n;
      }
    }
  }
  EXPECT_TRUE(LowArenaCheck());
  for (Live& l : live) LowArenaFree(l.p);
  EXPECT_TRUE(LowArenaCheck());
}

}  // namespace
