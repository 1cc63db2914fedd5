/*
 * Takes SetWaitCursor through begins, restores and repeated ends, checking the busy pointer after
 * each call and that ViewBusy finishes at zero.
 */
#include "engine/base/shell_services.h"

#include <gtest/gtest.h>

#include "platform/busy_pointer.h"

namespace {

TEST(ShellServicesTest, WaitCursorFollowsTheCalls) {
  // 1 begins, 0 restores, -1 ends.
  const struct {
    int call;
    bool busy;
  } steps[] = {{1, true}, {0, false}, {1, true}, {-1, false}, {-1, false}, {0, false}};
  for (const auto& step : steps) {
    SetWaitCursor(step.call);
    EXPECT_EQ(BusyPointerShown(), step.busy) << "after SetWaitCursor(" << step.call << ")";
  }
  EXPECT_EQ(ViewBusy, 0u);
}

}  // namespace
