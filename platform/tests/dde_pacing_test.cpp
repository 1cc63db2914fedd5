// The pace at which DDE conversations may begin: a few a second from one
// client window, a few dozen from all together, whatever arrives.
#include <gtest/gtest.h>

#include "platform/dde_link.h"

namespace {

// How many of `count` initiations from `client`, all arriving at `now`, are
// taken.
int Taken(WindowHandle client, int count, std::uint32_t now) {
  int taken = 0;
  for (int i = 0; i < count; ++i) taken += TakeDdeInitiation(client, now) ? 1 : 0;
  return taken;
}

// Each case starts long after the one before, so the bounds start afresh
// (the tick count also runs round in between).
TEST(DdePacing, ConversationsBegunAreBoundPerClientAndInAll) {
  std::uint32_t now = 0x40000000u;
  auto later = [&now](std::uint32_t ms) { return now += ms; };

  // One client: its first few, and as many again once the second has passed.
  EXPECT_EQ(Taken(0x100, 1000, later(10000)), DDE_INITIATIONS_PER_CLIENT);
  EXPECT_EQ(Taken(0x100, 1000, later(999)), 0) << "within the second";
  EXPECT_EQ(Taken(0x100, 1000, later(1)), DDE_INITIATIONS_PER_CLIENT);
  // Another client meanwhile has its own.
  EXPECT_EQ(Taken(0x200, 1000, now), DDE_INITIATIONS_PER_CLIENT);

  // Many clients, one each: no more than the bound in all, while the
  // window a client names is a new one each time.
  later(10000);
  int all = 0;
  for (WindowHandle client = 0x1000; client < 0x1000 + 20000; ++client) all += Taken(client, 1, now);
  EXPECT_EQ(all, DDE_INITIATIONS_PER_SECOND);
  // A starting viewer a second later is answered.
  EXPECT_EQ(Taken(0x300, 1, later(1000)), 1);

  // The tick count running round from its top to its bottom: half a second
  // is half a second, and a whole one a whole one.
  now = 0xFFFFFF00u;
  EXPECT_EQ(Taken(0x400, 1000, now), DDE_INITIATIONS_PER_CLIENT);
  EXPECT_EQ(Taken(0x400, 1000, later(500)), 0);
  EXPECT_EQ(Taken(0x400, 1000, later(500)), DDE_INITIATIONS_PER_CLIENT);
}

}  // namespace
