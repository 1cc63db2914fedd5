// The modal run answered by scripted keyboard and mouse input: clicks,
// Escape, Enter, TAB order, hot keys, modeless dialogues and the background.
#include "dialogue_test_support.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_messages.h"

namespace {

constexpr std::uint32_t ACTION_THIRD = 0x54000003;
constexpr std::uint8_t SCAN_ESCAPE = 1;
constexpr std::uint8_t SCAN_TAB = 15;
constexpr std::uint8_t SCAN_ENTER = 28;
constexpr std::uint8_t SCAN_C = 46;
constexpr std::uint8_t SCAN_L = 38;
constexpr std::uint8_t SCAN_X = 45;

// "ASK" at (100, 100), 200 x 100: OK (item 1, at 110..149 x 110..129, hot
// key O), Cancel (item 2, at 160, hot key C) and a third action (item 3, at
// 210), in one TAB ring 1 -> 2 -> 3 -> 1. Escape gives `escape`; the
// default item is `defaultItem`.
Bytes AskDialogue(std::uint32_t escape, std::uint16_t defaultItem, std::uint32_t options = 0,
                  std::uint16_t kind = ITEM_KIND_MODAL_DIALOGUE, const std::string& name = "ASK") {
  ItemDef head = DialogueHead(name, 100, 100, 200, 100, 1, {Int(8, escape), Int(12, options)});
  head.kind = kind;
  head.nextTab = 1;
  const std::uint32_t actions[3] = {RESULT_OK, RESULT_CANCEL, ACTION_THIRD};
  const char keys[3] = {'O', 'C', 'T'};
  std::vector<ItemDef> items{head};
  for (std::uint16_t i = 1; i <= 3; ++i) {
    std::uint32_t flags = 0x8000 | (i == defaultItem ? ITEM_FLAG_DEFAULT : 0);
    ItemDef b = Button(i, 10 + 50 * (i - 1), 10, flags, actions[i - 1],
                        i < 3 ? static_cast<std::uint16_t>(i + 1) : NO_DIALOGUE_ITEM);
    b.nextTab = static_cast<std::uint16_t>(i % 3 + 1);
    b.previousTab = static_cast<std::uint16_t>((i + 1) % 3 + 1);
    b.hotKey = static_cast<std::uint16_t>(keys[i - 1]);
    items.push_back(b);
  }
  return DialogueRun(items);
}

class RunTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    TestKeyTranslation()[SCAN_C] = 'c';
    TestKeyTranslation()[SCAN_L] = 'l';
    TestKeyTranslation()[SCAN_X] = 'x';
  }
  // A press and a release of the first button at (x, y), each in its own
  // poll, after two polls that settle the pointer there (a poll that reads
  // a key reads the pointer too; a press in the poll that enters an area is
  // reported as the enter).
  void ScriptClick(int x, int y) {
    ScriptMousePosition(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0);
    ScriptMousePosition(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0);
    ScriptMousePosition(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 1);
    ScriptMousePosition(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0);
  }
  // A key event as a run hands it to HandleDialogueKey.
  DialogueEvent Key(std::uint16_t character, std::uint16_t scan, std::uint16_t shift) {
    KeyWasRead = true;
    KeyPassedUp = true;
    DialogueEvent e{};
    e.code = DIALOGUE_EVENT_KEY;
    e.character = character;
    e.scanCode = scan;
    e.shiftFlags = shift;
    return e;
  }
};

TEST_F(RunTest, ANameThatIsNotFoundGivesCancelAndPutsTheListsBack) {
  std::uint8_t* start = DisplayListStarts[FRAME_LIST];
  std::uint8_t* buffer = DisplayListBuffers[FRAME_LIST];
  PresentMode = 0;
  EXPECT_EQ(RunDialogue("NOPE"), RESULT_CANCEL);
  EXPECT_EQ(DisplayListStarts[FRAME_LIST], start);
  EXPECT_EQ(DisplayListBuffers[FRAME_LIST], buffer);
  EXPECT_EQ(PresentMode, 0);
  EXPECT_EQ(DialogueCount, 0);
}

TEST_F(RunTest, AClickOnAButtonEndsTheRunWithItsAction) {
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 1)});
  ScriptClick(215, 115);
  EXPECT_EQ(RunDialogue("ASK"), ACTION_THIRD);
  EXPECT_EQ(DialogueCount, 0);
  EXPECT_EQ(FocusDialogue, 0);
  EXPECT_EQ(CurrentMouseRecord->buttons, 0u);
}

struct EscapeCase {
  std::uint32_t escape;
  std::uint32_t expected;
};

TEST_F(RunTest, EscapeGivesTheDialoguesEscapeResultOrNothing) {
  const EscapeCase cases[] = {
      {RESULT_CANCEL, RESULT_CANCEL},
      {0, ACTION_THIRD},  // Escape does nothing; the click that follows ends it
  };
  for (const EscapeCase& c : cases) {
    UseWorldDialogues({AskDialogue(c.escape, 1)});
    ScriptKeyRecord(27, SCAN_ESCAPE, 0);
    ScriptClick(215, 115);
    EXPECT_EQ(RunDialogue("ASK"), c.expected) << c.escape;
    EXPECT_EQ(DialogueCount, 0);
    ResetTestDrivers();
    TestKeyTranslation()[SCAN_C] = 'c';
  }
}

TEST_F(RunTest, EnterActivatesTheDefaultItemWhereverTheFocusIs) {
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 3)});
  ScriptKeyRecord(13, SCAN_ENTER, 0);
  EXPECT_EQ(RunDialogue("ASK"), ACTION_THIRD);
}

TEST_F(RunTest, TabAndShiftTabWalkTheRingAndWrap) {
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 1)});
  ASSERT_EQ(Open("ASK"), 1);
  ASSERT_EQ(SetFocusItem(1, 1), 1);
  std::vector<std::uint16_t> forward;
  for (int i = 0; i < 3; ++i) {
    DialogueEvent e = Key(9, SCAN_TAB, 0);
    EXPECT_EQ(HandleDialogueKey(&e), 0);
    forward.push_back(FocusItem);
  }
  EXPECT_EQ(forward, (std::vector<std::uint16_t>{2, 3, 1}));
  std::vector<std::uint16_t> backward;
  for (int i = 0; i < 3; ++i) {
    DialogueEvent e = Key(9, SCAN_TAB, DIALOGUE_SHIFT_LEFT);
    HandleDialogueKey(&e);
    backward.push_back(FocusItem);
  }
  EXPECT_EQ(backward, (std::vector<std::uint16_t>{3, 2, 1}));
  EXPECT_FALSE(KeyPassedUp);
}

TEST_F(RunTest, APlainLetterIsAHotKeyOnlyForItemsThatAllowIt) {
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 1)});
  ASSERT_EQ(Open("ASK"), 1);
  ASSERT_EQ(SetFocusItem(1, 1), 1);
  DialogueEvent e = Key('c', SCAN_C, 0);
  EXPECT_EQ(HandleDialogueKey(&e), 0);
  EXPECT_EQ(FocusItem, 1);
  DialogueIndex[1].items[2].state |= 1;
  e = Key('c', SCAN_C, 0);
  EXPECT_EQ(HandleDialogueKey(&e), 1);
  EXPECT_EQ(FocusItem, 2);
  EXPECT_EQ(e.character, 0xFFFF);
  // Alt with the key's scan code works for any item.
  ASSERT_EQ(SetFocusItem(1, 1), 1);
  e = Key(0, SCAN_C, DIALOGUE_SHIFT_ALT);
  DialogueIndex[1].items[2].state = 0;
  EXPECT_EQ(HandleDialogueKey(&e), 1);
  EXPECT_EQ(FocusItem, 2);
}

TEST_F(RunTest, AltAndAHotKeyOfAnotherRootDialogueMovesTheFocusThere) {
  ItemDef head = DialogueHead("OTHER", 400, 300, 100, 60, 1);
  ItemDef x = Button(1, 5, 5, 0x8000, 0x54000009);
  x.hotKey = 'X';
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 1), DialogueRun({head, x})});
  ASSERT_EQ(Open("OTHER"), 1);
  ASSERT_EQ(Open("ASK"), 2);
  ASSERT_EQ(SwitchFocusToItem(2, 1, ITEM_EXT_FOCUS), 1);
  // Kind 2 keeps the focus from other dialogues; a panel lets it go.
  DialogueEvent e = Key(0, SCAN_X, DIALOGUE_SHIFT_ALT);
  EXPECT_EQ(HandleDialogueKey(&e), 0);
  EXPECT_EQ(FocusDialogue, 2);
  CloseDialogue(2, 0);
  // Both close before the world's dialogues change under them.
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 1, 0, ITEM_KIND_PANEL_DIALOGUE), DialogueRun({head, x})});
  ASSERT_EQ(Open("OTHER"), 1);
  ASSERT_EQ(Open("ASK"), 2);
  ASSERT_EQ(SwitchFocusToItem(2, 1, ITEM_EXT_FOCUS), 1);
  e = Key(0, SCAN_X, DIALOGUE_SHIFT_ALT);
  EXPECT_EQ(HandleDialogueKey(&e), 1);
  EXPECT_EQ(FocusDialogue, 1);
  EXPECT_EQ(FocusItem, 1);
  EXPECT_EQ(e.character, 0xFFFF);
}

TEST_F(RunTest, RunningANameThatIsOpenDrivesTheOpenDialogue) {
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 1)});
  DialogueLoopEnabled = 0;
  EXPECT_EQ(RunDialogue("ASK"), DIALOGUE_RESULT_NOTHING);
  EXPECT_EQ(DialogueCount, 1);
  DialogueLoopEnabled = 1;
  ScriptClick(165, 115);
  EXPECT_EQ(RunDialogue("ASK"), RESULT_CANCEL);
  EXPECT_EQ(DialogueCount, 0);
}

TEST_F(RunTest, AModelessDialogueReturnsAfterEveryTurn) {
  UseWorldDialogues({AskDialogue(0, 1, DIALOGUE_OPTION_MODELESS, ITEM_KIND_PANEL_DIALOGUE)});
  EXPECT_EQ(RunDialogue("ASK"), DIALOGUE_RESULT_NOTHING);
  EXPECT_EQ(DialogueCount, 1);
  EXPECT_EQ(RunDialogue(""), DIALOGUE_RESULT_NOTHING);
  EXPECT_EQ(RunDialogue(nullptr), DIALOGUE_RESULT_NOTHING);
  EXPECT_EQ(DialogueCount, 1);
}

TEST_F(RunTest, APressOnTheBackgroundEndsARunWhoseDialogueAsksForIt) {
  // Kind 2 with option bit 0 marks the dialogue: background presses end the
  // run, and no global hot keys while it has the focus.
  UseWorldDialogues({AskDialogue(0, 1, DIALOGUE_OPTION_MODELESS)});
  ScriptClick(500, 400);
  // A modeless run comes back after every turn.
  std::uint32_t result = RunDialogue("ASK");
  for (int turn = 0; turn < 8 && result == DIALOGUE_RESULT_NOTHING; ++turn) result = RunDialogue("");
  EXPECT_EQ(result, DIALOGUE_RESULT_NO_ACTION);
  EXPECT_EQ(DialogueCount, 1);
  EXPECT_NE(DialogueIndex[1].flags & DIALOGUE_BACKGROUND_ENDS_RUN, 0u);
  EXPECT_NE(DialogueIndex[1].flags & DIALOGUE_NO_GLOBAL_HOT_KEYS, 0u);
}

TEST_F(RunTest, AnItemThatOpensAChildOpensItAndTheChildsActionClosesIt) {
  ItemDef head = DialogueHead("MENU", 0, 0, 200, 100, 1);
  ItemDef opener = Button(1, 10, 10, 0x8000 | ITEM_FLAG_OPENS_CHILD, 0, 2);
  opener.attrs.push_back(Text(8, "ASK"));
  ItemDef done = Button(2, 60, 10, 0x8000, 0x54000007);
  UseWorldDialogues({DialogueRun({head, opener, done}), AskDialogue(RESULT_CANCEL, 1)});
  // Press the opener, click OK in the child, which closes it and gives the
  // focus back to the menu, then the menu's own button ends the run.
  ScriptClick(15, 15);
  ScriptClick(115, 115);
  ScriptClick(65, 15);
  EXPECT_EQ(RunDialogue("MENU"), 0x54000007u);
  EXPECT_EQ(DialogueCount, 0);
  std::vector<std::string> opens;
  for (const std::string& line : TestKinds::Log()) {
    if (line.rfind("257 2", 0) == 0) opens.push_back(line);
  }
  EXPECT_EQ(opens.size(), 3u);  // the child's three buttons
}

TEST_F(RunTest, TheSystemQuestionIsAnsweredFromTheKeyboard) {
  UseSystemResources();
  struct Case {
    std::uint8_t character, scan, flags;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {13, SCAN_ENTER, 0, RESULT_OK},  // "Leave" is the default item
      {27, SCAN_ESCAPE, 0, RESULT_CANCEL},
      {0, SCAN_L, KEY_RECORD_ALT, RESULT_OK},  // Alt and its hot key
  };
  for (const Case& c : cases) {
    ScriptKeyRecord(c.character, c.scan, c.flags);
    EXPECT_EQ(RunDialogue("ALERT_SURE"), c.expected) << int{c.character};
    EXPECT_EQ(DialogueCount, 0);
  }
}

TEST_F(RunTest, TheKeysOfTheFocusedItemAreClearedAfterAnActivation) {
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 1)});
  TestKeyStates()[SCAN_ENTER] = 0x02;
  ScriptKeyRecord(13, SCAN_ENTER, 0);
  EXPECT_EQ(RunDialogue("ASK"), RESULT_OK);
  EXPECT_EQ(TestKeyStates()[SCAN_ENTER], 0);
}

TEST_F(RunTest, RunDialogueAtPointerOpensAtThePointer) {
  UseWorldDialogues({AskDialogue(RESULT_CANCEL, 1)});
  CurrentMouseRecord->x = 50;
  CurrentMouseRecord->y = 60;
  DialogueLoopEnabled = 0;
  RunDialogueAtPointer("ASK");
  ASSERT_EQ(DialogueCount, 1);
  EXPECT_EQ(DialogueIndex[1].items[0].x0, 44);
  EXPECT_EQ(DialogueIndex[1].items[0].y0, 54);
  EXPECT_EQ(NextOpenX, -1);
}

}  // namespace
