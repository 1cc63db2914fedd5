/*
 * Checks the exit list's order, single run and capacity through callbacks that each append a mark
 * to one shared string.
 */
#include "platform/exit_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_order;
void First() { g_order += "1"; }
void Second() { g_order += "2"; }
void Third() { g_order += "3"; }
void RegistersFromInside() {
  g_order += "R";
  AddExitFunction(Third);
}

TEST(ExitList, RunsInReverseOrderOfRegistration) {
  g_order.clear();
  RunExitList();
  ASSERT_EQ(AddExitFunction(First), 0);
  ASSERT_EQ(AddExitFunction(Second), 0);
  ASSERT_EQ(AddExitFunction(Third), 0);
  EXPECT_EQ(ExitListCount(), 3u);
  RunExitList();
  EXPECT_EQ(g_order, "321");
  EXPECT_EQ(ExitListCount(), 0u);
  RunExitList();
  EXPECT_EQ(g_order, "321") << "each entry runs once";
}

TEST(ExitList, EntryAddedWhileRunningRunsNext) {
  g_order.clear();
  AddExitFunction(First);
  AddExitFunction(RegistersFromInside);
  RunExitList();
  // RegistersFromInside, added last, runs first: it writes R and adds Third, which then runs ahead
  // of the older First.
  EXPECT_EQ(g_order, "R31");
}

TEST(ExitList, RefusesNullAndOverflow) {
  EXPECT_EQ(AddExitFunction(nullptr), -1);
  int added = 0;
  while (AddExitFunction(First) == 0) ++added;
  // Holds only if the list starts empty and the refused null took no place.
  EXPECT_EQ(added, 256);
  g_order.clear();
  RunExitList();
  EXPECT_EQ(g_order.size(), 256u);
}

}  // namespace
