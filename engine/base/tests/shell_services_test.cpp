#include "engine/base/shell_services.h"

#include <gtest/gtest.h>

#include "platform/busy_pointer.h"

namespace {

TEST(ShellServicesTest, WaitCursorFollowsTheCalls) {
  SetWaitCursor(1);
  EXPECT_TRUE(BusyPointerShown());
  SetWaitCursor(0);
  EXPECT_FALSE(BusyPointerShown());
  EXPECT_EQ(ViewBusy, 0u);
}

}  // namespace
