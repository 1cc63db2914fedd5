// A dialogue reading its keys from the system's keyboard driver, fed as the
// platform feeds it from the view's key events.
#include "dialogue_test_support.h"
#include "drivers/input/keyboard_driver.h"
#include "platform/input_state.h"
#include "platform/key_codes.h"

namespace {

class DriverKeyTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    UseWorldDialogues({DialogueRun({DialogueHead("D", 0, 0, 200, 100, 1), Button(1, 10, 10, 0x8000, 1)})});
    ASSERT_EQ(Open("D"), 1);
    ResetInputState();
    StopKeyboardDriver();
    ASSERT_EQ(SetDriverSlot(KeyboardOpen, DRIVER_CLASS_KEYBOARD, 0, DRIVER_SLOT_OPEN), 0);
    ASSERT_EQ(SetDriverSlot(KeyboardTestKey, DRIVER_CLASS_KEYBOARD, 0, KEYBOARD_SLOT_TEST_KEY), 0);
    ASSERT_EQ(SetDriverSlot(KeyboardReadKey, DRIVER_CLASS_KEYBOARD, 0, KEYBOARD_SLOT_READ_KEY), 0);
    KeyStateTable = reinterpret_cast<KeyboardDescriptor*>(KeyboardOpen(reinterpret_cast<DriverWord>(&init_)));
    Pointer(20, 20, 0, 1000);
    ASSERT_EQ(Poll().code, DIALOGUE_EVENT_ENTER);
  }
  void TearDown() override {
    StopKeyboardDriver();
    ResetInputState();
    DialogueTest::TearDown();
  }
  // The next key event with a character.
  DialogueEvent NextCharacter() {
    for (int i = 0; i < 8; ++i) {
      Pointer(20, 20, 0, 1000);
      const DialogueEvent e = Poll();
      if (e.code == DIALOGUE_EVENT_KEY && e.character != 0) return e;
    }
    return DialogueEvent{};
  }

  DriverInitRecord init_{};
};

TEST_F(DriverKeyTest, AShiftedLetterReachesTheDialogueWithItsShiftBit) {
  RecordKeyEvent(VK_KEY_LEFT_SHIFT, 0x2A, true, 0, 0);
  RecordKeyEvent('A', 0x1E, true, 'a', 'A');
  RecordKeyEvent('A', 0x1E, false, 0, 0);
  const DialogueEvent e = NextCharacter();
  EXPECT_EQ(e.code, DIALOGUE_EVENT_KEY);
  EXPECT_EQ(e.character, 'A');
  EXPECT_EQ(e.scanCode, 0x1E);
  EXPECT_EQ(e.shiftFlags, DIALOGUE_SHIFT_LEFT);
  EXPECT_TRUE(KeyWasRead);
  RecordKeyEvent(VK_KEY_LEFT_SHIFT, 0x2A, false, 0, 0);
  // Read once: the next polls see no key.
  Pointer(20, 20, 0, 1100);
  EXPECT_NE(Poll().code, DIALOGUE_EVENT_KEY);
}

TEST_F(DriverKeyTest, AKeyTheDialogueReadsIsTakenFromTheWorldsKeyStates) {
  RecordKeyEvent('Q', 0x10, true, 'q', 'Q');
  ASSERT_EQ(NextCharacter().character, 'q');
  EXPECT_EQ(KeyboardKeyStates()[0x10] & KEY_STATE_DOWN, 0);
  // The saved copy holds it as it was, for a dialogue that hands it back.
  EXPECT_NE(SavedKeyStates[0x10] & KEY_STATE_DOWN, 0);
}

}  // namespace
