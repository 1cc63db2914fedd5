// An alert opened while keys are held: the keyboard's key-state bytes are
// left so that no held key fires again and again once the alert closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "engine/base/alert_box.h"
#include "engine/driver_open.h"
#include "platform/address_space.h"
#include "platform/dialog.h"

namespace {

int pressId = 0;

int Answer(int, Dialog&) { return pressId; }

class AlertKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pressId = 0;
    previous_ = SetDialogAutoAnswer(Answer);
    // As the program assembles it.
    AlertReleaseHeldKeys = ReleaseHeldKeys;
  }
  void TearDown() override {
    SetDialogAutoAnswer(previous_);
    KeyStateTable = nullptr;
  }
  DialogAutoAnswer previous_ = nullptr;
};

// The keyboard driver's descriptor with its key-state bytes, as an open
// keyboard driver hands them over.
std::uint8_t keys[256];
KeyboardDescriptor keyboard;

void UseKeyboard() {
  std::fill(std::begin(keys), std::end(keys), 0);
  keyboard = {};
  keyboard.keyStates = Address32(keys);
  KeyStateTable = &keyboard;
}

TEST_F(AlertKeysTest, HeldKeysAreLeftAsPressedOnce) {
  UseKeyboard();
  keys[1] = KEY_STATE_DOWN;
  keys[2] = KEY_STATE_DOWN | KEY_STATE_SHIFT;
  keys[3] = KEY_STATE_REPORTED;
  keys[255] = 0xFF;
  pressId = DIALOG_ID_OK;
  ShowAlert("keys", 1, 1);
  for (int k = 0; k < 256; ++k) {
    std::uint8_t expected = (k == 1 || k == 2 || k == 3 || k == 255) ? KEY_STATE_PRESS_LATCH : 0;
    EXPECT_EQ(keys[k], expected) << "key " << k;
  }
}

TEST_F(AlertKeysTest, RefusedAlertLeavesTheKeysAlone) {
  UseKeyboard();
  // The inner alert is refused after the outer one has already reset the
  // keys; a key pressed in between must survive the refusal.
  SetDialogAutoAnswer([](int, Dialog&) {
    keys[7] = KEY_STATE_DOWN;
    EXPECT_EQ(ShowAlert("inner", 1, 1), DIALOGUE_RESULT_CANCEL);
    EXPECT_EQ(keys[7], KEY_STATE_DOWN);
    return DIALOG_ID_OK;
  });
  EXPECT_EQ(ShowAlert("outer", 1, 1), DIALOGUE_RESULT_OK);
}

TEST_F(AlertKeysTest, KeyboardWithoutKeyStatesIsPassedOver) {
  keyboard = {};
  KeyStateTable = &keyboard;
  pressId = DIALOG_ID_OK;
  EXPECT_EQ(ShowAlert("no keys", 1, 1), DIALOGUE_RESULT_OK);
}

}  // namespace
