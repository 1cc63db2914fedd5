/*
 * Sets keys directly in the keyboard state and checks the Shift pair and the limits of the key
 * range.
 */
#include <gtest/gtest.h>

#include "platform/keyboard_state.h"

namespace {

TEST(KeyboardState, BothShiftKeysOnlyWhenBothAreHeld) {
  struct Case {
    bool left, right, both;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const Case& c : cases) {
    SetKeyDown(KEY_LEFT_SHIFT, c.left);
    SetKeyDown(KEY_RIGHT_SHIFT, c.right);
    EXPECT_EQ(BothShiftKeysDown(), c.both);
    EXPECT_EQ(IsKeyDown(KEY_LEFT_SHIFT), c.left);
  }
  // No fixture resets the state here, so the keys are let go by hand before another test can read
  // them.
  SetKeyDown(KEY_LEFT_SHIFT, false);
  SetKeyDown(KEY_RIGHT_SHIFT, false);
}

TEST(KeyboardState, KeysOutsideTheRangeAreNeverDown) {
  SetKeyDown(-1, true);
  SetKeyDown(256, true);
  EXPECT_FALSE(IsKeyDown(-1));
  EXPECT_FALSE(IsKeyDown(256));
}

}  // namespace
