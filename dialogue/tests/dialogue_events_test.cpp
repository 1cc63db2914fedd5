// Dialogue events: presses, releases, clicks and double clicks by time and
// distance, repeats, enter and leave, keys and the captured pointer.
#include "dialogue_test_support.h"
#include "dialogue/dialogue_focus.h"

namespace {

class EventTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    // Two buttons side by side: item 1 at 10..49, item 2 at 60..99.
    UseWorldDialogues({DialogueRun({DialogueHead("D", 0, 0, 200, 100, 1), Button(1, 10, 10, 0x8000, 1, 2),
                                    Button(2, 60, 10, 0x8000, 2)})});
    ASSERT_EQ(Open("D"), 1);
    // Settle on item 1 without buttons.
    Pointer(20, 20, 0, 1000);
    ASSERT_EQ(Poll().code, DIALOGUE_EVENT_ENTER);
  }
  std::uint16_t PollAt(int x, int y, std::uint32_t buttons, std::uint32_t at) {
    Pointer(x, y, buttons, at);
    return Poll().code;
  }
};

struct ClickCase {
  const char* what;
  std::uint32_t releaseAfter;
  int releaseDx;
  std::uint16_t expected;
};

TEST_F(EventTest, AReleaseIsAClickOnlySoonAndNearEnough) {
  const ClickCase cases[] = {
      {"150 ms, 3 pixels", 150, 3, DIALOGUE_EVENT_CLICK},
      {"250 ms", 250, 0, DIALOGUE_EVENT_RELEASE},
      {"200 ms exactly", 200, 0, DIALOGUE_EVENT_CLICK},
      {"5 pixels", 100, 5, DIALOGUE_EVENT_RELEASE},
      {"4 pixels", 100, 4, DIALOGUE_EVENT_CLICK},
  };
  std::uint32_t t = 10000;
  for (const ClickCase& c : cases) {
    EXPECT_EQ(PollAt(20, 20, 1, t), DIALOGUE_EVENT_PRESS) << c.what;
    EXPECT_EQ(PollAt(20 + c.releaseDx, 20, 0, t + c.releaseAfter), c.expected) << c.what;
    // Move back without buttons: a later press is not near the last click.
    PollAt(20, 20, 0, t + 5000);
    t += 10000;
  }
}

TEST_F(EventTest, ASecondClickSoonAndNearIsADoubleClickAndAThirdComparesWithTheFirst) {
  EXPECT_EQ(PollAt(20, 20, 1, 2000), DIALOGUE_EVENT_PRESS);
  EXPECT_EQ(PollAt(20, 20, 0, 2050), DIALOGUE_EVENT_CLICK);
  EXPECT_EQ(PollAt(22, 20, 1, 2150), DIALOGUE_EVENT_PRESS);
  DialogueEvent e{};
  Pointer(22, 20, 0, 2200);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_DOUBLE_CLICK);
  EXPECT_EQ(e.character, 1);
  EXPECT_EQ(e.buttons, 0);
  // The click record stays the first click: 450 ms after it is too late.
  EXPECT_EQ(PollAt(20, 20, 1, 2400), DIALOGUE_EVENT_PRESS);
  EXPECT_EQ(PollAt(20, 20, 0, 2450), DIALOGUE_EVENT_CLICK);
}

TEST_F(EventTest, PressAndReleaseInOnePollReportThePressFirst) {
  EXPECT_EQ(PollAt(20, 20, 1, 3000), DIALOGUE_EVENT_PRESS);
  // Button 1 goes up and button 2 down in one poll.
  DialogueEvent e{};
  Pointer(20, 20, 2, 3050);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_PRESS);
  EXPECT_EQ(e.character, 2);
  EXPECT_EQ(e.buttons, 3);
  Pointer(20, 20, 2, 3060);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_CLICK);
  EXPECT_EQ(e.character, 1);
  EXPECT_EQ(e.buttons, 2);
}

TEST_F(EventTest, HoldingAButtonRepeatsAfter300AndThenEvery80Milliseconds) {
  EXPECT_EQ(PollAt(20, 20, 1, 5000), DIALOGUE_EVENT_PRESS);
  std::vector<std::uint32_t> repeats;
  for (std::uint32_t t = 5010; t <= 5600; t += 10) {
    if (PollAt(20, 20, 1, t) == DIALOGUE_EVENT_REPEAT) repeats.push_back(t);
  }
  ASSERT_GE(repeats.size(), 3u);
  EXPECT_EQ(repeats[0], 5320u);  // first held poll at 5010, then more than 300 ms
  EXPECT_EQ(repeats[1], 5410u);
  EXPECT_EQ(repeats[2], 5500u);
}

TEST_F(EventTest, MovingToAnotherAreaLeavesThenEnters) {
  DialogueEvent e{};
  Pointer(70, 20, 0, 6000);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_LEAVE);
  EXPECT_EQ(e.item, 1);
  Pointer(70, 20, 0, 6010);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_ENTER);
  EXPECT_EQ(e.item, 2);
  // Off every area of the dialogue: the dialogue's background has no rect.
  EXPECT_EQ(PollAt(150, 80, 0, 6020), DIALOGUE_EVENT_LEAVE);
  EXPECT_EQ(PollAt(150, 80, 0, 6030), DIALOGUE_EVENT_NONE);
}

TEST_F(EventTest, WithThePointerCapturedTheTargetStays) {
  PointerCaptured = true;
  DialogueEvent e{};
  Pointer(70, 20, 1, 7000);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_PRESS);
  EXPECT_EQ(e.item, 1);
  PointerCaptured = false;
}

TEST_F(EventTest, AKeyIsAddressedToTheLastTargetWithTheDialogueShiftBits) {
  ScriptKeyRecord('a', 30, KEY_RECORD_SHIFT | KEY_RECORD_ALT);
  DialogueEvent e{};
  Pointer(70, 20, 0, 8000);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_KEY);
  EXPECT_EQ(e.character, 0);  // with Alt a key types nothing: hot keys go by the scan code
  EXPECT_EQ(e.scanCode, 30);
  EXPECT_EQ(e.shiftFlags, DIALOGUE_SHIFT_LEFT | DIALOGUE_SHIFT_ALT);
  EXPECT_EQ(e.item, 1);
  EXPECT_TRUE(KeyWasRead);
  // A key character above 127 is widened as a signed byte.
  ScriptKeyRecord(0xE9, 0x90, 0);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.character, 0xFFE9);
  EXPECT_EQ(e.scanCode, 0xFF90);
}

TEST_F(EventTest, AKeyForADialogueOfAnotherGroupStaysUnread) {
  ASSERT_EQ(SetFocusItem(1, 1), 1);
  SetDialogueGroup(2);
  ScriptKeyRecord('a', 30, 0);
  DialogueEvent e{};
  Pointer(20, 20, 0, 9000);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_KEY);
  EXPECT_EQ(e.character, 0);
  EXPECT_FALSE(KeyWasRead);
  SetDialogueGroup(0);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.character, 'a');
}

TEST_F(EventTest, MovesAreReportedOnlyToAreasThatAskForThem) {
  EXPECT_EQ(PollAt(25, 22, 0, 9500), DIALOGUE_EVENT_MOVE);  // the test button's mask has 256
  DialogueIndex[1].hitRects[0].eventMask = DIALOGUE_EVENT_PRESS;
  EXPECT_EQ(PollAt(26, 22, 0, 9510), DIALOGUE_EVENT_NONE);
}

TEST_F(EventTest, TheBackgroundIsHitOutsideEveryDialogue) {
  DialogueEvent e{};
  Pointer(400, 300, 0, 9600);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_LEAVE);
  Pointer(400, 300, 0, 9610);
  PollDialogueEvent(&e);
  EXPECT_EQ(e.code, DIALOGUE_EVENT_ENTER);
  EXPECT_EQ(e.dialogue, 0);
  EXPECT_EQ(e.eventMask, 0xFFFE);
}

TEST(DialogueShiftFlags, DriverBitsBecomeTheDialogueBits) {
  EXPECT_EQ(DialogueShiftFlags(0), 0);
  EXPECT_EQ(DialogueShiftFlags(KEY_RECORD_SHIFT), DIALOGUE_SHIFT_LEFT);
  EXPECT_EQ(DialogueShiftFlags(KEY_RECORD_CONTROL), DIALOGUE_SHIFT_CONTROL);
  EXPECT_EQ(DialogueShiftFlags(KEY_RECORD_ALT), DIALOGUE_SHIFT_ALT);
}

}  // namespace
