// The key-state feed follows the X server's keys while this thread is busy
// elsewhere: the keys are pressed with xdotool, as a person holds them.
#include "platform/key_state_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/input_state.h"
#include "platform/testing/display_lock.h"
#include "platform/testing/x_keys.h"

namespace {

// Waits up to two seconds for both Shift keys to read `held`.
bool BothShiftsBecome(bool held) {
  for (int i = 0; i < 200; ++i) {
    if (BothShiftKeysDown() == held) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(KeyStateFeed, BothShiftKeysFollowTheServer) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  DisplayTestLock lock;
  SetKeyDown(KEY_LEFT_SHIFT, false);
  SetKeyDown(KEY_RIGHT_SHIFT, false);
  ASSERT_TRUE(StartKeyStateFeed(5));
  ASSERT_EQ(std::system("xdotool keydown Shift_L keydown Shift_R"), 0);
  EXPECT_TRUE(BothShiftsBecome(true));
  ASSERT_EQ(std::system("xdotool keyup Shift_R keyup Shift_L"), 0);
  EXPECT_TRUE(BothShiftsBecome(false));
  StopKeyStateFeed();
}

}  // namespace
