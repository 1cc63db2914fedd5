// The open-dialogue table: layout, open and its refusals, close and
// renumbering, chains, the front, focus moves and the item-message dispatch.
#include "dialogue_test_support.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

namespace {

// A dialogue with one interactive button; `parentRect` places it.
Bytes SmallDialogue(const std::string& name, int x, int y, std::vector<AttrDef> more = {}) {
  // The extra attributes go into the head, so a caller can set options without building the run
  // itself. Button 1 can take the focus, which the focus and close tests use.
  return DialogueRun({DialogueHead(name, x, y, 100, 60, 1, std::move(more)), Button(1, 10, 10, 0x8000, 0x54000001)});
}

class IndexTest : public DialogueTest {};

// x and w are the values written in the record; left and width are the rectangle expected on the
// screen.
struct LayoutCase {
  const char* what;
  int x, w;
  int left, width;
};

TEST_F(IndexTest, ItemsAreLaidOutInTheirParent) {
  // The dialogue fills the 640 x 480 display, so its items' parent is 640
  // wide.
  const LayoutCase cases[] = {
      {"centred", -32768, 100, 269, 100},
      {"from the far edge", -10, 5, 629, 5},
      {"width from the far edge", 40, 0, 40, 600},
      {"negative x, width from half", -10, 0, 629, 320},
  };
  // Worked out in a parent 640 wide: x = -10 counts back from 639 to 629, and width 0 at x = 40
  // takes the remaining 600. Centring 100 gives 269. With a negative x, width 0 means half the
  // parent, 320.
  for (const LayoutCase& c : cases) {
    UseWorldDialogues({DialogueRun({DialogueHead("D", 0, 0, 640, 480, 1),
                                    ItemDef{ITEM_KIND_BUTTON, 1, {Int(1, c.x), Int(2, 0), Int(3, c.w), Int(4, 10)}}})});
    std::int16_t d = Open("D");
    ASSERT_EQ(d, 1) << c.what;
    // Entries are found by item id, and entry 0 is the dialogue itself, so item 1 has parent 0.
    const OpenItem& it = DialogueIndex[1].items[1];
    EXPECT_EQ(it.x0, c.left) << c.what;
    EXPECT_EQ(it.x1 - it.x0 + 1, c.width) << c.what;
    EXPECT_EQ(it.parent, 0) << c.what;
    // Closing inside the loop frees the number, so each case opens as dialogue 1 again.
    CloseDialogue(d, 0);
  }
}

TEST_F(IndexTest, ADialogueIsKeptOnTheDisplay) {
  UseWorldDialogues({SmallDialogue("D", -10, 0)});
  // Width 100 at x = -10 starts at 629 and is moved left until it fits.
  ASSERT_EQ(Open("D"), 1);
  // The right edge would be 629 + 99 = 728, which is 89 past 639, so the left edge becomes 540.
  EXPECT_EQ(DialogueIndex[1].items[0].x0, 540);
  EXPECT_EQ(DialogueIndex[1].items[0].x1, 639);
}

TEST_F(IndexTest, TheNextOpenPositionHoldsForOneOpenAndOnlyForItsSetCoordinate) {
  UseWorldDialogues({SmallDialogue("D", 20, 30)});
  // -1 leaves a coordinate to the record, so x stays 20 while y becomes 300. The record itself
  // keeps its 30, and both values return to -1 once used.
  SetNextOpenPosition(-1, 300);
  ASSERT_EQ(Open("D"), 1);
  EXPECT_EQ(DialogueIndex[1].items[0].x0, 20);
  EXPECT_EQ(DialogueIndex[1].items[0].y0, 300);
  EXPECT_EQ(GetItemAttrInt(DialogueIndex[1].record, ATTR_Y), 30);
  EXPECT_EQ(NextOpenX, -1);
  EXPECT_EQ(NextOpenY, -1);
}

TEST_F(IndexTest, ASeventhDialogueIsRefusedAndChangesNothing) {
  std::vector<Bytes> all;
  for (int i = 0; i < 7; ++i) all.push_back(SmallDialogue("D" + std::to_string(i), i * 10, i * 10));
  UseWorldDialogues(all);
  // Six dialogues fill the table, numbered 1 to 6; number 0 stands for the background. The seventh
  // open returns -1 and leaves the count at 6.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Open(("D" + std::to_string(i)).c_str()), i + 1);
  EXPECT_EQ(Open("D6"), -1);
  EXPECT_EQ(DialogueCount, 6);
}

// One run with a single fault in it; the text names the fault and also picks out the two cases
// that need special handling in the loop.
struct RefusalCase {
  const char* what;
  std::vector<ItemDef> items;
};

TEST_F(IndexTest, DialoguesWithBrokenLinksOrNoAreaAreRefused) {
  auto head = [](std::uint16_t child, int w = 100) { return DialogueHead("D", 0, 0, w, 60, child); };
  // The next four items form loops: item 1 is its own sibling, or items 1 and 2 are each other's
  // child. Following such links without a check would never end.
  ItemDef selfLoop = Button(1, 0, 0, 0, 1);
  selfLoop.sibling = 1;
  ItemDef childLoop = Button(1, 0, 0, 0, 1);
  childLoop.child = 2;
  ItemDef back = Button(2, 0, 0, 0, 1);
  back.child = 1;
  ItemDef badTab = Button(1, 0, 0, 0, 1);
  badTab.nextTab = 7;
  ItemDef badLink = Button(1, 0, 0, 0, 1);
  badLink.link = 9;
  ItemDef nested = ItemDef{ITEM_KIND_MODAL_DIALOGUE, 1, {Int(5, ITEM_FLAG_DIALOGUE)}};
  // Ids with a gap: item 2 does not exist, yet lies inside the item array.
  ItemDef beforeGap = Button(1, 0, 0, 0, 1);
  beforeGap.sibling = 2;
  ItemDef afterGap = Button(3, 0, 0, 0, 1);
  const RefusalCase cases[] = {
      {"child names a missing item", {head(4), Button(1, 0, 0, 0, 1)}},
      {"child names the gap in the ids", {head(2), Button(1, 0, 0, 0, 1), afterGap}},
      {"sibling names the gap in the ids", {head(1), beforeGap, afterGap}},
      {"a sibling loop", {head(1), selfLoop}},
      {"a child loop", {head(1), childLoop, back}},
      {"TAB link to a missing item", {head(1), badTab}},
      {"link to a missing item", {head(1), badLink}},
      {"an empty rectangle", {head(1, 0), Button(1, 0, 0, 0, 1)}},
      {"a second dialogue record inside the run", {head(1), nested}},
      {"two records with one id", {head(1), Button(1, 0, 0, 0, 1), Button(1, 0, 0, 0, 1)}},
  };
  for (const RefusalCase& c : cases) {
    std::vector<ItemDef> items = c.items;
    // With x = 700 on a display 640 wide, width 0 would leave 640 - 700 = -60 pixels, so no area
    // remains.
    if (std::string(c.what) == "an empty rectangle") items[0].attrs[0] = Int(1, 700);
    UseWorldDialogues({DialogueRun(items)});
    std::uint8_t* record = FindDialogueRecord("D");
    // A second dialogue record is refused with the run, before any open.
    if (std::string(c.what) == "a second dialogue record inside the run") {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    // The record is found, which shows that the refusal comes from OpenDialogue and its checks of
    // links and layout.
    ASSERT_NE(record, nullptr) << c.what;
    EXPECT_EQ(OpenDialogue(record, 0, nullptr), -1) << c.what;
    // A refused open must leave no half-made entry behind, or the next case would start with a
    // dialogue in the table.
    EXPECT_EQ(DialogueCount, 0) << c.what;
  }
}

// A run whose own record is not of a dialogue kind, or that holds a record
// of the background root's kind, is no dialogue: it is never found, so no
// event can reach the root's handler through it (which would end the viewer).
TEST_F(IndexTest, RunsWithRecordsOfTheWrongKindAreNotDialogues) {
  struct Case {
    const char* what;
    std::uint16_t ownKind;
    std::uint16_t itemKind;
  } cases[] = {
      {"own record of the root's kind", ITEM_KIND_ROOT, ITEM_KIND_BUTTON},
      {"own record of a button's kind", ITEM_KIND_BUTTON, ITEM_KIND_BUTTON},
      {"an item of the root's kind", ITEM_KIND_MODAL_DIALOGUE, ITEM_KIND_ROOT},
      {"an item of a dialogue kind", ITEM_KIND_MODAL_DIALOGUE, ITEM_KIND_POPUP_DIALOGUE},
  };
  for (const Case& c : cases) {
    ItemDef head = DialogueHead("D", 0, 0, 100, 60, 1);
    head.kind = c.ownKind;
    ItemDef item = Button(1, 0, 0, 0, 1);
    item.kind = c.itemKind;
    UseWorldDialogues({DialogueRun({head, item})});
    // The lookup checks the kinds of all records in the run, so one wrong item is enough to hide
    // the dialogue, and the error number tells why.
    EXPECT_EQ(FindDialogueRecord("D"), nullptr) << c.what;
    EXPECT_EQ(DialogueErrorNumber, DIALOGUE_ERROR_NOT_A_DIALOGUE) << c.what;
    // Opened by its record all the same, it is refused.
    EXPECT_EQ(OpenDialogue(ResourceBank.buffer + PART_HEADER_SIZE, 0, nullptr), -1) << c.what;
    EXPECT_EQ(DialogueCount, 0) << c.what;
  }
}

TEST_F(IndexTest, ADialogueWhoseParentHasAChildIsShownButNotLinked) {
  UseWorldDialogues({SmallDialogue("A", 0, 0), SmallDialogue("B", 100, 0), SmallDialogue("C", 200, 0)});
  ASSERT_EQ(Open("A"), 1);
  ASSERT_EQ(Open("B", 1), 2);
  // C names A as its parent, but A already has B as its child and a dialogue holds one child at
  // most. C still opens as 3, with parent 0.
  ASSERT_EQ(Open("C", 1), 3);
  EXPECT_EQ(DialogueIndex[1].child, 2);
  EXPECT_EQ(DialogueIndex[2].parent, 1);
  EXPECT_EQ(DialogueIndex[3].parent, 0);
  EXPECT_EQ(DialogueIndex[3].child, NO_DIALOGUE);
}

TEST_F(IndexTest, ClosingTheBottomDialogueRenumbersLinksFocusAndCursor) {
  UseWorldDialogues({SmallDialogue("A", 0, 0), SmallDialogue("B", 100, 0), SmallDialogue("C", 200, 0)});
  ASSERT_EQ(Open("A"), 1);
  ASSERT_EQ(Open("B"), 2);
  ASSERT_EQ(Open("C", 2), 3);
  ASSERT_EQ(SetFocusItem(3, 1), 1);
  // Cursor and pointer state are set by hand to see that the close renumbers them as well as the
  // links and the focus.
  CursorDialogue = 2;
  CursorItem = 1;
  LastPointerState.dialogue = 3;
  // Removing number 1 moves B from 2 to 1 and C from 3 to 2. Every stored number must follow, or
  // the focus on C would name a dialogue that is no longer there.
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  EXPECT_EQ(DialogueCount, 2);
  EXPECT_STREQ(OpenDialogueNameOf(1), "B");
  EXPECT_STREQ(OpenDialogueNameOf(2), "C");
  EXPECT_EQ(DialogueIndex[1].child, 2);
  EXPECT_EQ(DialogueIndex[2].parent, 1);
  EXPECT_EQ(FocusDialogue, 2);
  EXPECT_EQ(FocusItem, 1);
  EXPECT_EQ(CursorDialogue, 1);
  EXPECT_EQ(LastPointerState.dialogue, 2);
  // The cursor owner is global, so it is cleared again before the next test.
  CursorDialogue = 0;
  CursorItem = 0;
}

TEST_F(IndexTest, AFocusedItemThatRefusesToLoseTheFocusKeepsItsDialogueOpen) {
  UseWorldDialogues({SmallDialogue("A", 0, 0)});
  ASSERT_EQ(Open("A"), 1);
  ASSERT_EQ(SetFocusItem(1, 1), 1);
  // The test handler refuses to give up the focus for the item numbers in this list. A refusal
  // makes CloseDialogue return 0 before anything is removed.
  TestKinds::Refusing().push_back(1);
  EXPECT_EQ(CloseDialogue(1, 0), 0);
  EXPECT_EQ(DialogueCount, 1);
  EXPECT_EQ(FocusDialogue, 1);
  TestKinds::Refusing().clear();
  EXPECT_EQ(CloseDialogue(1, 0), 1);
  // Once the focused dialogue is gone, the focus falls back to the background, number 0.
  EXPECT_EQ(FocusDialogue, 0);
}

TEST_F(IndexTest, OpenAndCloseSendTheirMessagesInNumberOrderAndSaveTheBackground) {
  UseWorldDialogues({DialogueRun({DialogueHead("D", 0, 0, 100, 60, 1), Button(1, 0, 0, 0x8000, 1, 2),
                                  Button(2, 0, 30, 0x8000, 2)})});
  ASSERT_EQ(Open("D"), 1);
  // A log line holds the message code, the dialogue and the item: 257 goes out on opening, 258 on
  // closing, each to item 1 before item 2.
  EXPECT_EQ(TestKinds::Log(), (std::vector<std::string>{"257 1 1", "257 1 2"}));
  EXPECT_NE(DialogueIndex[1].savedBackground, nullptr);
  // Each button adds one hit rectangle to the dialogue's shared array, so the one of item 2 starts
  // at index 1.
  EXPECT_EQ(DialogueIndex[1].hitRectsUsed, 2);
  EXPECT_EQ(DialogueIndex[1].items[2].firstHitRect, 1);
  EXPECT_FALSE(TestDriverLogLines("sprite").empty());
  EXPECT_STREQ(OpenDialogueName, "D");
  TestKinds::Log().clear();
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  EXPECT_EQ(TestKinds::Log(), (std::vector<std::string>{"258 1 1", "258 1 2"}));
}

TEST_F(IndexTest, ADialogueWithoutSavedBackgroundSavesNothing) {
  UseWorldDialogues({SmallDialogue("D", 0, 0, {Int(12, DIALOGUE_OPTION_NO_BACKGROUND)})});
  ASSERT_EQ(Open("D"), 1);
  EXPECT_EQ(DialogueIndex[1].savedBackground, nullptr);
  // The mask keeps the twelve option bits and leaves out the higher bits of the same word.
  EXPECT_EQ(DialogueIndex[1].flags & 0xFFF, DIALOGUE_OPTION_NO_BACKGROUND);
}

TEST_F(IndexTest, CloseDialogueChainClosesTheDeepestFirst) {
  UseWorldDialogues({SmallDialogue("A", 0, 0), SmallDialogue("B", 100, 0), SmallDialogue("C", 200, 0)});
  ASSERT_EQ(Open("A"), 1);
  ASSERT_EQ(Open("B", 1), 2);
  ASSERT_EQ(Open("C", 2), 3);
  TestKinds::Log().clear();
  // The chain runs from B to its child C. C goes first, while its number 3 is still valid, then B;
  // A stays open and its child link is cleared.
  EXPECT_EQ(CloseDialogueChain(2), 1);
  EXPECT_EQ(DialogueCount, 1);
  EXPECT_EQ(DialogueIndex[1].child, NO_DIALOGUE);
  ASSERT_EQ(TestKinds::Log().size(), 2u);
  EXPECT_EQ(TestKinds::Log()[0], "258 3 1");
  EXPECT_EQ(CloseDialogueByName("A"), 1);
  // The first call removed the name from the table, so the second finds nothing and returns 0.
  EXPECT_EQ(CloseDialogueByName("A"), 0);
}

TEST_F(IndexTest, BringingADialogueToTheFrontRenumbersTheOthers) {
  UseWorldDialogues({SmallDialogue("A", 0, 0), SmallDialogue("B", 50, 0), SmallDialogue("C", 100, 0)});
  ASSERT_EQ(Open("A"), 1);
  ASSERT_EQ(Open("B", 1), 2);
  ASSERT_EQ(Open("C"), 3);
  ASSERT_EQ(SetFocusItem(2, 1), 1);
  // A goes from 1 to 3, B from 2 to 1 and C from 3 to 2. The link between A and B and the focus on
  // B are rewritten to the new numbers.
  EXPECT_EQ(BringDialogueToFront(1), 3);
  EXPECT_STREQ(OpenDialogueNameOf(1), "B");
  EXPECT_STREQ(OpenDialogueNameOf(2), "C");
  EXPECT_STREQ(OpenDialogueNameOf(3), "A");
  EXPECT_EQ(DialogueIndex[3].child, 1);
  EXPECT_EQ(DialogueIndex[1].parent, 3);
  EXPECT_EQ(FocusDialogue, 1);
  // A dialogue already at the front keeps its number, and the order stays as it is.
  EXPECT_EQ(BringDialogueToFront(3), 3);
  // Each saved background depends on what lies beneath it, so a new order needs them all; none may
  // be left null.
  for (std::int16_t d = 1; d <= 3; ++d) EXPECT_NE(DialogueIndex[d].savedBackground, nullptr) << d;
}

TEST_F(IndexTest, PrepareItemMessageChecksNumbers) {
  UseWorldDialogues({SmallDialogue("A", 0, 0)});
  ASSERT_EQ(Open("A"), 1);
  ItemMessage m;
  // Just dialogue 1 is open, so number 2 is refused; the next call has a valid dialogue but no
  // item 5. The two failures set different error numbers.
  EXPECT_EQ(PrepareItemMessage(&m, 2, 0, ITEM_MSG_DRAW, 24), 0);
  EXPECT_EQ(DialogueErrorNumber, DIALOGUE_ERROR_DIALOGUE_NUMBER);
  EXPECT_EQ(PrepareItemMessage(&m, 1, 5, ITEM_MSG_DRAW, 24), 0);
  EXPECT_EQ(DialogueErrorNumber, DIALOGUE_ERROR_ITEM_NUMBER);
  // On success the message takes its item, rectangle and record from the open entry, so the caller
  // need not fill these in.
  ASSERT_EQ(PrepareItemMessage(&m, 1, 1, ITEM_MSG_DRAW, 24), 1);
  EXPECT_EQ(m.item, 1);
  EXPECT_EQ(m.x0, DialogueIndex[1].items[1].x0);
  EXPECT_EQ(m.dialogueRecord, DialogueIndex[1].record);
}

TEST_F(IndexTest, RemovingAnInvalidEntryEndsTheProgram) {
  // The exit checks run in a child process, so the test program itself goes on after the call has
  // ended the child.
  EXPECT_EXIT(RemoveDialogueIndexEntry(1), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(CloseDialogueChain(4), ::testing::ExitedWithCode(255), "");
}

// ---- Dispatch --------------------------------------------------------------------

std::int32_t g_depth_seen;
// Sends its own message again without a stop of its own, so only the limit in SendItemMessage ends
// the recursion. The depth is noted before the nested send, so the deepest call writes it last.
std::int32_t NestingHandler(ItemMessage* m) {
  g_depth_seen = MessageNestingDepth;
  ItemMessage again = *m;
  SendItemMessage(&again);
  // When the nested send returns, the dispatch context must name this item again, since a handler
  // goes on using it.
  EXPECT_EQ(CurrentDispatch.item, m->item);
  return 7;
}

TEST_F(IndexTest, NestedSendsStopAfterTwentyOne) {
  Bytes run = DialogueRun({ItemDef{5, 0, {}}});
  ItemKindHandler saved = ItemKindTable[5];
  ItemKindTable[5] = NestingHandler;
  ItemMessage m{};
  // No dialogue is open here: the message points straight at a record in a local run, which must
  // outlive the send.
  m.itemRecord = run.data();
  m.item = 3;
  g_depth_seen = 0;
  EXPECT_EQ(SendItemMessage(&m), 7);
  EXPECT_EQ(g_depth_seen, 21);
  EXPECT_EQ(DialogueErrorNumber, DIALOGUE_ERROR_NESTING);
  // After the refused send at the bottom, each level takes its own step back, so the depth ends at
  // 0 and later messages are not blocked.
  EXPECT_EQ(MessageNestingDepth, 0);
  EXPECT_EQ(CurrentDispatch.dialogue, NO_DIALOGUE);
  // The handler table is global, so the old handler goes back for the tests that follow.
  ItemKindTable[5] = saved;
}

TEST_F(IndexTest, KindsWithoutHandlerTakeNothingAndLeaveTheDepth) {
  for (std::uint16_t kind : {4, 29, 0xFFFF, 0x8000}) {
    Bytes run = DialogueRun({ItemDef{kind, 0, {}}});
    ItemMessage m{};
    m.itemRecord = run.data();
    // If a send without a handler left the depth one higher, a thousand of them would pass the
    // limit of 21 and block later messages.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(SendItemMessage(&m), 0);
    EXPECT_EQ(MessageNestingDepth, 0);
  }
}

// ---- Focus -----------------------------------------------------------------------

TEST_F(IndexTest, FocusMovesAreNegotiated) {
  UseWorldDialogues({DialogueRun({DialogueHead("A", 0, 0, 200, 100, 1), Button(1, 0, 0, 0x8000, 1, 2),
                                  Button(2, 50, 0, 0x8000, 2)})});
  ASSERT_EQ(Open("A"), 1);
  EXPECT_EQ(FocusRelation(1, 1), 1);  // from the background
  ASSERT_EQ(SetFocusItem(1, 1), 1);
  EXPECT_EQ(FocusRelation(1, 1), 0);
  // The relation is 0 for the item that has the focus and 2 for another item of the same dialogue.
  EXPECT_EQ(FocusRelation(1, 2), 2);
  TestKinds::Log().clear();
  // Moving the focus to where it already is succeeds without any message to the item.
  EXPECT_EQ(SetFocusItem(1, 1), 1);
  EXPECT_TRUE(TestKinds::Log().empty());
  TestKinds::Refusing().push_back(1);
  // The item losing the focus is asked first; as it refuses, item 2 does not get the focus and
  // item 1 keeps it.
  EXPECT_EQ(SetFocusItem(1, 2), 0);
  EXPECT_EQ(FocusItem, 1);
  TestKinds::Refusing().clear();
  EXPECT_EQ(SetFocusItem(1, 2), 1);
  EXPECT_EQ(TestKinds::Log().back(), "262 1 2");
  // Item 9 does not exist, so the request fails.
  EXPECT_EQ(SetFocusItem(1, 9), 0);
}

TEST_F(IndexTest, AFocusRequestFromTheBackgroundGoesThroughTheTopLevelDialogue) {
  UseWorldDialogues({SmallDialogue("A", 0, 0), SmallDialogue("B", 100, 0), SmallDialogue("C", 200, 0)});
  // The three form one chain: A is the parent of B, and B of C. The request below names C while
  // the background has the focus, so it has to pass through A and B.
  ASSERT_EQ(Open("A"), 1);
  ASSERT_EQ(Open("B", 1), 2);
  ASSERT_EQ(Open("C", 2), 3);
  // Kind 2 dialogues hand the focus on to their child.
  EXPECT_EQ(SwitchFocusToItem(3, 1, ITEM_EXT_FOCUS), 1);
  EXPECT_EQ(FocusDialogue, 3);
  EXPECT_EQ(FocusItem, 1);
  EXPECT_EQ(DialogueIndex[1].savedFocusItem, 0);
}

TEST_F(IndexTest, FocusableAndDefaultItemsFollowTheRingAndTheFlags) {
  // Item 3 is a closed group whose child is item 4. The TAB ring is 1, 2, 4 and back to 1, and the
  // head's TAB link gives the entry point 1.
  ItemDef group{5, 3, {Int(1, 0), Int(2, 40), Int(3, 100), Int(4, 20), Int(5, ITEM_FLAG_CLOSED_GROUP)}, 4};
  ItemDef one = Button(1, 0, 0, 0x8000, 1, 2);
  one.nextTab = 2;
  one.previousTab = 4;
  ItemDef two = Button(2, 50, 0, 0x8000 | ITEM_FLAG_DISABLED, 2, 3);
  two.nextTab = 4;
  two.previousTab = 1;
  ItemDef four = Button(4, 0, 0, 0x8000 | ITEM_FLAG_DEFAULT, 4);
  four.nextTab = 1;
  four.previousTab = 2;
  ItemDef head = DialogueHead("A", 0, 0, 200, 100, 1);
  head.nextTab = 1;
  UseWorldDialogues({DialogueRun({head, one, two, group, four})});
  ASSERT_EQ(Open("A"), 1);
  EXPECT_EQ(FindFocusableItem(1, 0, 1), 1);
  // 2 is disabled and 4 lies in a closed group: from 1 the ring comes back.
  EXPECT_EQ(FindFocusableItem(1, 1, 1), 1);
  EXPECT_EQ(FindFocusableItem(1, 1, -1), 1);
  // Item 4 has the default flag, but inside the closed group it is not active and so cannot serve
  // as the default.
  EXPECT_EQ(FindDefaultItem(1), NO_ITEM);
  EXPECT_EQ(IsItemActive(1, 4), 0);
  // A dialogue that is not open, or an item that does not exist, gives the starting number back
  // unchanged.
  EXPECT_EQ(FindFocusableItem(3, 1, 1), 1);
  EXPECT_EQ(FindFocusableItem(1, 40, 1), 40);
}

TEST_F(IndexTest, GroupsAndTheTextCursor) {
  UseWorldDialogues({SmallDialogue("A", 0, 0)});
  ASSERT_EQ(Open("A"), 1);
  EXPECT_EQ(InDialogueGroup(0), 1);
  EXPECT_EQ(InDialogueGroup(1), 1);
  // Setting a group returns the previous one, 0. Dialogue 1 was opened under group 0 and so is
  // outside group 3, while the background belongs to both.
  EXPECT_EQ(SetDialogueGroup(3), 0);
  EXPECT_EQ(InDialogueGroup(1), 0);
  EXPECT_EQ(InDialogueGroup(0), 1);
  SetDialogueGroup(0);
  CurrentDispatch = DispatchContext{DialogueIndex[1].record, DialogueIndex[1].items[1].record, 1, 1};
  TakeTextCursor();
  EXPECT_EQ(CursorDialogue, 1);
  // The cursor has one owner at a time: taking it twice, or releasing it when it is not held, ends
  // the program. The child process ends here, so the cursor is still held for the release below.
  EXPECT_EXIT(TakeTextCursor(), ::testing::ExitedWithCode(255), "");
  ReleaseTextCursor();
  EXPECT_EQ(CursorDialogue, 0);
  EXPECT_EXIT(ReleaseTextCursor(), ::testing::ExitedWithCode(255), "");
  CurrentDispatch = DispatchContext{};
}

TEST_F(IndexTest, CurrentItemServicesActOnTheDispatchContext) {
  UseWorldDialogues({DialogueRun({DialogueHead("A", 0, 0, 200, 100, 1), Button(1, 0, 0, 0x8000, 1)})});
  ASSERT_EQ(Open("A"), 1);
  EXPECT_EQ(AllocateItemBuffer(16), nullptr);  // no current item
  CurrentDispatch = DispatchContext{DialogueIndex[1].record, DialogueIndex[1].items[1].record, 1, 1};
  void* b = AllocateItemBuffer(16);
  EXPECT_NE(b, nullptr);
  // An item holds one buffer; a second request is refused, and the first stays attached to it.
  EXPECT_EQ(AllocateItemBuffer(16), nullptr);
  EXPECT_EQ(GetItemBuffer(), b);
  SetItemVariableOffset(12);
  EXPECT_EQ(GetItemVariableOffset(), 12u);
  SetItemState(1);
  EXPECT_EQ(TestItemState(1), 1);
  ClearItemState(1);
  EXPECT_EQ(TestItemState(1), 0);
  // The hit rects of one item grow the array past its first capacity.
  for (int i = 0; i < 50; ++i) AddItemSubRect(ItemHitRect{0, 0, 1, 1, static_cast<std::uint16_t>(100 + i), 0, 8});
  // The button's own rectangle plus the 50 added make 51. The parts run from 100 to 149, so 149 is
  // the last one to be found.
  EXPECT_EQ(DialogueIndex[1].items[1].hitRectCount, 51);
  ASSERT_NE(FindItemSubRect(149), nullptr);
  EXPECT_EQ(FindItemSubRect(149)->part, 149);
  EXPECT_EQ(FindItemSubRect(999), nullptr);
  // The request just sets a flag: the dialogue is still open here and its entry can be read.
  RequestDialogueClose();
  EXPECT_NE(DialogueIndex[1].flags & DIALOGUE_CLOSE_REQUESTED, 0u);
  CurrentDispatch = DispatchContext{};
}

// A panel's rows, each with a child of its own, far more than a few hundred:
// every item of the subtree takes the offset, the last as the first.
TEST_F(IndexTest, AVariableOffsetReachesEveryItemOfALargeSubtree) {
  // Row r has id 2 + 2r and its child the next id, so rows use 2 to 800 and children 3 to 801.
  // With the head and the panel that makes 802 items.
  constexpr std::uint16_t kRows = 400;
  std::vector<ItemDef> items{DialogueHead("A", 0, 0, 200, 100, 1), Button(1, 0, 0, 0, 1)};
  items.back().child = 2;
  for (std::uint16_t row = 0; row < kRows; ++row) {
    const auto id = static_cast<std::uint16_t>(2 + 2 * row);
    // Each row names the next as its sibling; the last one has to end the list, since id 802 does
    // not exist.
    items.push_back(Button(id, 0, 0, 0, 1, row + 1 < kRows ? static_cast<std::uint16_t>(id + 2) : NO_DIALOGUE_ITEM));
    // This must come before the child is added, while the row is still the last item in the list.
    items.back().child = static_cast<std::uint16_t>(id + 1);
    items.push_back(Button(static_cast<std::uint16_t>(id + 1), 0, 0, 0, 1));
  }
  UseWorldDialogues({DialogueRun(items)});
  ASSERT_EQ(Open("A"), 1);
  ASSERT_EQ(DialogueIndex[1].itemCount, 2 + 2 * kRows);
  CurrentDispatch = DispatchContext{DialogueIndex[1].record, DialogueIndex[1].items[1].record, 1, 1};
  SetItemVariableOffset(36);
  CurrentDispatch = DispatchContext{};
  for (std::uint16_t i = 1; i < DialogueIndex[1].itemCount; ++i) {
    EXPECT_EQ(DialogueIndex[1].items[i].variableOffset, 36u) << "item " << i;
  }
  // The offset goes down from the current item, the panel, and not up: the dialogue's own entry 0
  // keeps 0.
  EXPECT_EQ(DialogueIndex[1].items[0].variableOffset, 0u);
}

}  // namespace
