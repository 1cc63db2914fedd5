// The item kinds answering the pointer and the keys in real runs: scripted
// pointer positions and key records go through the dialogue events, the
// routing and the kinds' own handlers, and the values end up in the
// variable block the dialogue was opened on.
#include <chrono>
#include <cmath>
#include <ctime>

#include "item_picture_support.h"
#include "script/byte_code.h"
#include "script/script_machine.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_messages.h"

namespace {

using namespace picture_test;

constexpr std::uint8_t SCAN_ESCAPE = 1;
constexpr std::uint8_t SCAN_TAB = 15;
constexpr std::uint8_t SCAN_ENTER = 28;
constexpr std::uint8_t SCAN_O = 24;
constexpr std::uint8_t SCAN_X = 45;
constexpr std::uint8_t SCAN_Y = 21;
constexpr std::uint8_t SCAN_BACKSPACE = 14;
constexpr std::uint8_t SCAN_1 = 2;
constexpr std::uint8_t SCAN_5 = 6;
constexpr std::uint8_t SCAN_0 = 11;
constexpr std::uint8_t SCAN_DOWN = 80;
constexpr std::uint8_t SCAN_RIGHT = 77;
constexpr std::uint32_t OK = RESULT_OK;
constexpr std::uint32_t CANCEL = RESULT_CANCEL;

AttrDef Var(int n, int offset, int width, std::uint16_t type = ATTR_TYPE_INTEGER) {
  return Raw(n, static_cast<std::uint16_t>(ATTR_SOURCE_VARIABLE | type), FieldValue(offset, width, 0));
}

// A dialogue "D" at (0, 0), 190 x 110, whose item 1 is `first` and whose
// OK (item 9, at 130..169 x 90..105, default, hot key O) and Cancel (item
// 10) close it; the TAB ring is 1 -> 9 -> 10 -> 1.
Bytes WithButtons(ItemDef first, std::vector<ItemDef> more = {}) {
  ItemDef head = DialogueHead("D", 0, 0, 190, 110, 1, {Int(5, 0x800), Int(7, 7), Int(8, CANCEL)});
  head.nextTab = 1;
  first.sibling = more.empty() ? 9 : more.front().id;
  first.nextTab = 9;
  first.previousTab = 10;
  ItemDef ok{ITEM_KIND_BUTTON, 9, {Int(1, 130), Int(2, 90), Int(3, 40), Int(4, 16), Int(5, 0x8848), Int(6, 1),
                                   Int(7, 7), Int(8, OK), Text(9, "&OK")}};
  ok.hotKey = 'O';
  ok.sibling = 10;
  ok.nextTab = 10;
  ok.previousTab = 1;
  ItemDef cancel{ITEM_KIND_BUTTON, 10, {Int(1, 80), Int(2, 90), Int(3, 40), Int(4, 16), Int(5, 0x8840), Int(6, 1),
                                        Int(7, 7), Int(8, CANCEL), Text(9, "&Cancel")}};
  cancel.nextTab = 1;
  cancel.previousTab = 9;
  std::vector<ItemDef> items{head, first};
  for (std::size_t i = 0; i < more.size(); ++i) {
    more[i].sibling = i + 1 < more.size() ? more[i + 1].id : 9;
    items.push_back(more[i]);
  }
  items.push_back(ok);
  items.push_back(cancel);
  return DialogueRun(items);
}

class EventsTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    const std::pair<std::uint8_t, char> keys[] = {{SCAN_O, 'o'}, {SCAN_X, 'x'}, {SCAN_Y, 'y'}, {SCAN_1, '1'},
                                                  {SCAN_5, '5'}, {SCAN_0, '0'}};
    for (auto [scan, c] : keys) TestKeyTranslation()[scan] = static_cast<std::uint8_t>(c);
    std::memset(block_, 0, sizeof block_);
    DialogueVariableBlock = block_;
    DialogueVariableBlockSize = sizeof block_;
    time_ = 1000;
  }
  // Each poll of the pointer a little later than the one before.
  void At(int x, int y, std::uint32_t buttons) {
    time_ += 20;
    ScriptMousePosition(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), buttons);
  }
  void Click(int x, int y) {
    At(x, y, 0);
    At(x, y, 0);
    At(x, y, 1);
    At(x, y, 0);
  }
  void Type(char c, std::uint8_t scan, std::uint8_t flags = 0) {
    ScriptKeyRecord(static_cast<std::uint8_t>(c), scan, flags);
  }
  void Escape() { Type(27, SCAN_ESCAPE); }
  void Enter() { Type(13, SCAN_ENTER); }

  std::uint8_t block_[64];
  std::uint32_t time_ = 0;
};

TEST_F(EventsTest, AClickOnAButtonGivesItsActionAndEscapeTheDialoguesResult) {
  UseWorldDialogues({WithButtons(ItemDef{5, 1, {Int(1, 4), Int(2, 4), Int(3, 20), Int(4, 20)}})});
  Click(150, 97);
  EXPECT_EQ(RunDialogue("D"), OK);
  Escape();
  EXPECT_EQ(RunDialogue("D"), CANCEL);
  Enter();
  EXPECT_EQ(RunDialogue("D"), OK);  // the default item
  Type(0, SCAN_O, KEY_RECORD_ALT);
  EXPECT_EQ(RunDialogue("D"), OK);  // Alt and the hot key
  EXPECT_EQ(DialogueCount, 0);
}

TEST_F(EventsTest, TypingIntoATextFieldReplacesItsSelectionAndTheValueIsKeptWhenTheFocusLeaves) {
  std::strcpy(reinterpret_cast<char*>(block_), "abcd");
  ItemDef field{8, 1, {Int(1, 4), Int(2, 4), Int(3, 120), Int(4, 12), Int(5, 0x8000), Int(6, 1), Int(7, 15),
                       Text(9, "Name ________"), Var(11, 0, 8, ATTR_TYPE_STRING), Int(13, 6)}};
  UseWorldDialogues({WithButtons(field)});
  // The field holds the focus first: its text is all selected.
  Type('x', SCAN_X);
  Type('y', SCAN_Y);
  Type(8, SCAN_BACKSPACE);
  Type('1', SCAN_1);
  Enter();
  EXPECT_EQ(RunDialogue("D"), OK);
  EXPECT_STREQ(reinterpret_cast<char*>(block_), "x1");
}

TEST_F(EventsTest, ATextFieldKeepsAtMostItsLengthAndRefusesWhatItsFilterRefuses) {
  std::strcpy(reinterpret_cast<char*>(block_), "12345678");
  ItemDef field{8, 1, {Int(1, 4), Int(2, 4), Int(3, 120), Int(4, 12), Int(5, 0x8000), Int(6, 1), Int(7, 15),
                       Text(9, "Code ________"), Var(11, 0, 8, ATTR_TYPE_STRING), Text(12, "A0-9"), Int(13, 5)}};
  UseWorldDialogues({WithButtons(field)});
  // The edit starts from the first five characters; x is refused.
  Type('x', SCAN_X);
  Enter();
  EXPECT_EQ(RunDialogue("D"), OK);
  EXPECT_STREQ(reinterpret_cast<char*>(block_), "12345");
}

// A text box keeps its caret in its record from one event to the next; the
// record lies in a part file's bytes and libraries set its attributes. A key
// that comes while the caret is past the text or before it edits at the
// text's end or start, inside the text.
TEST_F(EventsTest, ATextBoxEditsInsideItsTextWhereverItsRecordPutsTheCaret) {
  const struct {
    std::int32_t caret;
    char key;
    std::uint8_t scan;
    const char* text;
  } cases[] = {
      {1000, 'x', SCAN_X, "abcx"},
      {-50, 'x', SCAN_X, "xabc"},
      {1000, 8, SCAN_BACKSPACE, "ab"},
      {-50, 8, SCAN_BACKSPACE, "abc"},
      {2, 'y', SCAN_Y, "abyc"},
  };
  for (const auto& c : cases) {
    std::memset(block_, 0x55, sizeof block_);
    std::strcpy(reinterpret_cast<char*>(block_), "abc");
    ItemDef box{ITEM_KIND_TEXT_BOX, 1, {Int(1, 4), Int(2, 4), Int(3, 120), Int(4, 60), Int(5, 0x8000), Int(6, 1),
                                        Int(7, 15), Var(11, 0, 16, ATTR_TYPE_STRING), Int(13, 16), Int(17, 0)}};
    UseWorldDialogues({WithButtons(box)});
    std::uint8_t* dialogue = FindDialogueByName("D");
    ASSERT_NE(dialogue, nullptr);
    const std::int16_t d = OpenDialogue(dialogue, 0, block_, sizeof block_);
    ASSERT_GT(d, 0);
    ASSERT_NE(SwitchFocusToItem(d, FindFocusableItem(d, 0, 1), ITEM_EXT_OPENED), 0);
    // Opening put the caret inside the text; now the record says otherwise.
    ASSERT_EQ(FocusItem, 1);
    std::uint8_t* record = DialogueIndex[d].items[1].record;
    ASSERT_NE(record, nullptr);
    SetItemAttrInt(record, 17, c.caret);
    ASSERT_EQ(GetOpenItemAttrInt(d, 1, 17), c.caret);
    DialogueEvent key{};
    key.code = DIALOGUE_EVENT_KEY;
    key.character = static_cast<std::uint8_t>(c.key);
    key.scanCode = c.scan;
    key.dialogue = static_cast<std::uint16_t>(d);
    key.item = 1;
    ASSERT_EQ(RouteDialogueEvent(&key), 1);
    DeliverEventToItem(&key);
    CloseDialogue(d, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(block_), c.text) << c.caret;
    // Nothing moved past the text's storage.
    for (std::size_t i = 16; i < sizeof block_; ++i) ASSERT_EQ(block_[i], 0x55) << c.caret << " at " << i;
  }
}

// A script's `dialog` opens the dialogue on the storage it names, here an
// `alloc` block of four bytes: the field's text is cut to what the block
// holds, and the code after the block stays as it was.
TEST_F(EventsTest, AScriptsDialogueWritesOnlyIntoTheStorageItNames) {
  ItemDef field{8, 1, {Int(1, 4), Int(2, 4), Int(3, 120), Int(4, 12), Int(5, 0x8000), Int(6, 1), Int(7, 15),
                       Text(9, "Name ________"), Var(11, 0, 16, ATTR_TYPE_STRING), Int(13, 15)}};
  UseWorldDialogues({WithButtons(field)});
  // dialog ("D", alloc (4)), then the end and bytes of the code's block.
  std::vector<std::uint8_t> code = {OP_TEXT, 2, 0, 'D', 0, OP_ALLOC, 4, 0, 0, 0, 0, 0,
                                    OpcodePrefixByte(0x19A), 0x9A, OP_DROP, OP_END};
  code.resize(code.size() + 32, 0x77);
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(code.size())));
  std::memcpy(block, code.data(), code.size());
  for (auto [c, scan] : {std::pair{'x', SCAN_X}, {'y', SCAN_Y}, {'x', SCAN_X}, {'y', SCAN_Y}, {'x', SCAN_X}}) {
    Type(c, scan);
  }
  Enter();
  EXPECT_EQ(RunScript(block), SCRIPT_STOPPED);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 8), 4), std::string("xyx\0", 4));
  EXPECT_EQ(std::vector<std::uint8_t>(block + 12, block + code.size()),
            std::vector<std::uint8_t>(code.begin() + 12, code.end()));
  FreeMemory(block);
}

TEST_F(EventsTest, ANumberOutsideItsRangeKeepsTheFocusUntilEscapePutsTheOldValueBack) {
  WriteU32LE(block_, 42);
  ItemDef number{18, 1, {Int(1, 4), Int(2, 4), Int(3, 120), Int(4, 12), Int(5, 0x8000), Int(6, 1), Int(7, 15),
                         Text(9, "Rate ______"), Var(11, 0, 32), Int(12, 0), Int(13, 100), Int(14, 0)}};
  UseWorldDialogues({WithButtons(number)});
  Type('1', SCAN_1);
  Type('5', SCAN_5);
  Type('0', SCAN_0);
  Enter();     // 150 is refused: the field keeps the focus
  Escape();    // back to 42, untouched
  Enter();
  EXPECT_EQ(RunDialogue("D"), OK);
  EXPECT_EQ(ReadU32LE(block_), 42u);

  Type('1', SCAN_1);
  Type('5', SCAN_5);
  Enter();
  EXPECT_EQ(RunDialogue("D"), OK);
  EXPECT_EQ(ReadU32LE(block_), 15u);
}

TEST_F(EventsTest, TabWalksTheRingFromTheFieldToTheButtons) {
  ItemDef toggle{7, 1, {Int(1, 4), Int(2, 4), Int(3, 40), Int(4, 14), Int(5, 0x8800), Int(6, 1), Int(7, 7),
                        Text(9, "T"), Var(11, 0, 8), Int(12, 1), Int(13, 0)}};
  UseWorldDialogues({WithButtons(toggle)});
  ASSERT_EQ(Open("D"), 1);
  ASSERT_EQ(SwitchFocusToItem(1, FindFocusableItem(1, 0, 1), ITEM_EXT_OPENED), 1);
  EXPECT_EQ(FocusItem, 1);
  Type(9, SCAN_TAB);
  Type(9, SCAN_TAB);
  Type(' ', 57);  // the hot-key activation of the focused button is Enter's
  Enter();
  EXPECT_EQ(RunDialogue("D"), OK);
}

struct ChoiceCase {
  const char* what;
  ItemDef item;
  std::uint8_t before;
  std::uint8_t after;
};

TEST_F(EventsTest, AClickSetsTheValueOfTogglesChoicesTabsAndCyclers) {
  auto item = [](std::uint16_t kind, std::uint32_t flags, std::vector<AttrDef> more) {
    ItemDef d{kind, 1, {Int(1, 4), Int(2, 4), Int(3, 60), Int(4, 14), Int(5, flags), Int(6, 1), Int(7, 7),
                        Text(9, "It"), Var(11, 0, 8)}};
    d.attrs.insert(d.attrs.end(), more.begin(), more.end());
    return d;
  };
  const ChoiceCase cases[] = {
      {"toggle switches on", item(7, 0x8800, {Int(12, 5), Int(13, 2)}), 2, 5},
      {"toggle switches off", item(7, 0x8800, {Int(12, 5), Int(13, 2)}), 5, 2},
      {"radio takes its own value", item(19, 0x8000, {Int(12, 3)}), 1, 3},
      {"check box switches", item(20, 0x8000, {Int(12, 1), Int(13, 0)}), 1, 0},
      {"tab takes its own value", item(27, 0x8000, {Int(12, 4)}), 0, 4},
      {"cycler wraps to the minimum", item(14, 0x8800, {Int(12, 1), Int(13, 3), Int(14, 1)}), 3, 1},
      {"cycler with a negative step wraps to the maximum", item(14, 0x8800, {Int(12, 1), Int(13, 3), Int(14, -1)}),
       1, 3},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    block_[0] = c.before;
    UseWorldDialogues({WithButtons(c.item)});
    Click(20, 10);
    Click(150, 97);
    EXPECT_EQ(RunDialogue("D"), OK);
    EXPECT_EQ(block_[0], c.after);
    FreePartBank(ResourceBank);
  }
}

TEST_F(EventsTest, DraggingASliderThumbSetsWholeSteps) {
  float value = 0;
  ItemDef slider{12, 1, {Int(1, 10), Int(2, 10), Int(3, 101), Int(4, 12), Int(5, 0x8000), Int(6, 8), Int(7, 7),
                         Var(11, 0, 32, ATTR_TYPE_FLOAT), Int(12, 0), Int(13, 100), Int(14, 10), Int(15, 10),
                         Int(16, 6), Int(17, 20)}};
  UseWorldDialogues({WithButtons(slider)});
  std::memcpy(block_, &value, 4);
  // The thumb (10 pixels) starts at the left; it is dragged half way.
  At(14, 15, 0);
  At(14, 15, 0);
  At(14, 15, 1);
  At(40, 15, 1);
  At(65, 15, 1);
  At(65, 15, 0);
  Click(150, 97);
  EXPECT_EQ(RunDialogue("D"), OK);
  std::memcpy(&value, block_, 4);
  EXPECT_GE(value, 40.0f);
  EXPECT_LE(value, 60.0f);
  EXPECT_EQ(std::fmod(value, 10.0f), 0.0f);
}

TEST_F(EventsTest, APressBeyondTheThumbMovesASliderByItsPageStep) {
  ItemDef slider{12, 1, {Int(1, 10), Int(2, 10), Int(3, 101), Int(4, 12), Int(5, 0x8000), Int(6, 8), Int(7, 7),
                         Var(11, 0, 32), Int(12, 0), Int(13, 100), Int(14, 1), Int(15, 10), Int(16, 6),
                         Int(17, 20)}};
  UseWorldDialogues({WithButtons(slider)});
  Click(90, 15);
  Click(150, 97);
  EXPECT_EQ(RunDialogue("D"), OK);
  EXPECT_EQ(ReadU32LE(block_), 20u);
}

TEST_F(EventsTest, AListSelectsTheLinePressedAndScrollsWithItsArrow) {
  ItemDef list{28, 1, {Int(1, 4), Int(2, 4), Int(3, 100), Int(4, 40), Int(5, 0x8000), Int(6, 1), Int(7, 15),
                       Text(9, "a\rb\rc\rd\re\rf\rg\rh"), Var(11, 0, 8), Int(12, 10), Int(13, 17), Int(10, 0)}};
  UseWorldDialogues({WithButtons(list)});
  block_[0] = 10;
  // The third row (lines counted from 10).
  Click(20, 6 + 2 * 8 + 3);
  Click(150, 97);
  EXPECT_EQ(RunDialogue("D"), OK);
  EXPECT_EQ(block_[0], 12);
  // The down arrow scrolls one line: the same row is now line 13.
  Click(100, 40);
  Click(20, 6 + 2 * 8 + 3);
  Click(150, 97);
  EXPECT_EQ(RunDialogue("D"), OK);
  EXPECT_EQ(block_[0], 13);
}

TEST_F(EventsTest, AColourGridPressSelectsTheCellUnderThePointer) {
  ItemDef grid{11, 1, {Int(1, 4), Int(2, 4), Int(3, 81), Int(4, 41), Int(5, 0x8000), Int(6, 1), Int(7, 7),
                       Var(11, 0, 8), Int(12, 4), Int(13, 2), Int(14, -1)}};
  UseWorldDialogues({WithButtons(grid)});
  Click(80, 40);  // the lower right cell
  Click(150, 97);
  EXPECT_EQ(RunDialogue("D"), OK);
  EXPECT_EQ(block_[0], 7);
}

// A menu bar (a pop-up, kind 1) with one title that drops the menu "M" below it; the
// menu (kind 1) has two commands.
std::vector<Bytes> MenuBar() {
  ItemDef bar = DialogueHead("BAR", 0, 0, 100, 12, 1, {Int(7, 7), Int(8, CANCEL)});
  bar.kind = ITEM_KIND_POPUP_DIALOGUE;
  bar.nextTab = 1;
  ItemDef title{22, 1, {Int(1, 2), Int(2, 1), Int(3, 40), Int(4, 10), Int(5, 0x8008800), Int(6, 1), Int(7, 7),
                        Text(8, "M"), Text(9, "File")}};
  title.nextTab = 1;
  title.previousTab = 1;
  ItemDef menu = DialogueHead("M", 0, 0, 60, 24, 1, {Int(7, 7), Int(8, CANCEL)});
  menu.kind = ITEM_KIND_POPUP_DIALOGUE;
  menu.nextTab = 1;
  ItemDef open{23, 1, {Int(1, 1), Int(2, 1), Int(3, 58), Int(4, 10), Int(5, 0x8000), Int(6, 1), Int(7, 7),
                       Int(8, 0x54000001), Text(9, "Open")}};
  open.sibling = 2;
  open.nextTab = 2;
  open.previousTab = 2;
  ItemDef quit{23, 2, {Int(1, 1), Int(2, 12), Int(3, 58), Int(4, 10), Int(5, 0x8000), Int(6, 1), Int(7, 7),
                       Int(8, 0x54000002), Text(9, "Quit")}};
  quit.nextTab = 1;
  quit.previousTab = 1;
  return {DialogueRun({bar, title}), DialogueRun({menu, open, quit})};
}

TEST_F(EventsTest, TheArrowKeysWalkAMenuAndEnterRunsItsCommand) {
  UseWorldDialogues(MenuBar());
  // Down opens the menu and puts the focus on its first entry; the second
  // Down moves to Quit, Enter runs it.
  Type(0, SCAN_DOWN);
  Type(0, SCAN_DOWN);
  Enter();
  EXPECT_EQ(RunDialogue("BAR"), 0x54000002u);
}

TEST_F(EventsTest, AClickOnTheTitleOpensTheMenuAndAClickOnAnEntryRunsIt) {
  UseWorldDialogues(MenuBar());
  Click(10, 5);
  // The menu opens below the title, at (0, 12).
  Click(10, 14);
  EXPECT_EQ(RunDialogue("BAR"), 0x54000001u);
}

TEST_F(EventsTest, ARightMoveWithoutAnOpenMenuGoesToTheNextTitleAsTab) {
  UseWorldDialogues(MenuBar());
  ASSERT_EQ(Open("BAR"), 1);
  ASSERT_EQ(SetFocusItem(1, 1), 1);
  Type(0, SCAN_RIGHT);
  Escape();
  // One title only: TAB comes back to it; nothing else happened.
  EXPECT_EQ(RunDialogue("BAR"), CANCEL);
}

// A run in which the user does nothing for a while must wait, not spin.
TEST_F(EventsTest, AnIdleRunSleepsBetweenItsPolls) {
  UseWorldDialogues({WithButtons(ItemDef{5, 1, {Int(1, 4), Int(2, 4), Int(3, 20), Int(4, 20)}})});
  for (int i = 0; i < 30; ++i) At(5, 100, 0);
  Click(150, 97);
  const auto wall0 = std::chrono::steady_clock::now();
  const std::clock_t cpu0 = std::clock();
  EXPECT_EQ(RunDialogue("D"), OK);
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  EXPECT_GE(wall, 0.25);
  EXPECT_LT(cpu, wall * 0.6);
}

}  // namespace
