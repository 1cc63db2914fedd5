// The old-style item access, key names and the shared text buffer.
#include "dialogue/dialogue_entry.h"

#include "dialogue_test_support.h"
#include "engine/input_poll.h"

namespace {

// Two buttons linked as siblings, 1 to 2, with no dialogue selected at the start, which the
// program-ending test relies on.
class EntryTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    QDX_CurrentDialogue = nullptr;
    UseWorldDialogues({DialogueRun({DialogueHead("OLD", 0, 0, 100, 60, 1), Button(1, 5, 5, 0x8000, 0x54000001, 2),
                                    Button(2, 5, 30, 0x8000, 0x54000002)})});
  }
};

TEST_F(EntryTest, OldAttributeNumbersMapToTheCurrentOnes) {
  struct Case {
    std::uint16_t old, current;
  };
  // Several old numbers may share one current number, as 9 and 11 do. 17 and 18 map to special
  // values above the attribute numbers, and 20 has no counterpart and gives 0.
  const Case cases[] = {{1, 1}, {7, 7}, {8, 10}, {9, 11}, {11, 11}, {10, 9}, {70, 9}, {12, 8},
                        {17, 0xFFFE}, {18, 0xFFFF}, {36, 14}, {59, 12}, {58, 13}, {20, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(QDX_MapAttrNumber(c.old), c.current) << c.old;
}

TEST_F(EntryTest, OldStyleReadsAndWritesGoThroughTheCurrentDialogue) {
  // Finding the dialogue also selects it: the calls below that name just an item go through
  // QDX_CurrentDialogue.
  ASSERT_NE(QDX_FindDial("OLD"), nullptr);
  EXPECT_EQ(QDX_GetItemAttr(1, 12), 0x54000001);  // old 12 is the action
  EXPECT_EQ(QDX_GetItemAttr(1, 18), 2);
  EXPECT_EQ(QDX_GetItemAttr(2, 18), 255);  // no next sibling
  EXPECT_EQ(QDX_GetItemAttr(1, 20), 0);
  EXPECT_EQ(QDX_SetItemAttr(1, 20, 5), 0);
  // The old style marks a missing sibling with 255, the record with 0xFFFF. Writing 255 is widened
  // to 0xFFFF, and reading turns it back.
  EXPECT_EQ(QDX_SetItemAttr(1, 18, 255), -1);
  EXPECT_EQ(ItemField(FindItemById(QDX_CurrentDialogue, 1), ITEM_FIELD_NEXT_SIBLING), 0xFFFF);
  EXPECT_EQ(QDX_SetItemAttr(1, 1, 44), 1);
  EXPECT_EQ(QDX_GetItemAttr(1, 1), 44);
  EXPECT_EQ(QDX_GetItemFlags(2), 0x8000);
  EXPECT_EQ(QDX_GetItemAttr(9, 1), 0);
  std::uint8_t* d = QDX_CurrentDialogue;
  // Both flag calls return the new flags: 0x8000 with 0x4000 added is 0xC000, and taking 0x8000
  // away leaves 0x4000.
  EXPECT_EQ(QDX_SetItemFlags(d, 2, 0x4000), 0xC000);
  EXPECT_EQ(QDX_ClearItemFlags(d, 2, 0x8000), 0x4000);
  QDX_CurrentDialogue = nullptr;
  // This form is given its dialogue, so it works with none selected and leaves the selection null.
  EXPECT_EQ(QDX_GetItemFlagsIn(d, 2), 0x4000);
  EXPECT_EQ(QDX_CurrentDialogue, nullptr);
  EXPECT_EQ(QDX_FindDial("MISSING"), nullptr);
}

TEST_F(EntryTest, OldStyleAccessWithoutASelectedDialogueEndsTheProgram) {
  EXPECT_EXIT(QDX_GetItemAttr(1, 1), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(QDX_SetItemAttr(1, 1, 0), ::testing::ExitedWithCode(255), "");
}

TEST_F(EntryTest, KeyNamesComeFromTheKeyTableRows) {
  std::uint32_t saved[KEY_TABLE_SIZE];
  // The key table is shared by the whole program, so it is copied here and put back at the end.
  // Clearing it leaves just the four keys set below.
  std::memcpy(saved, KeyTable, sizeof saved);
  std::memset(KeyTable, 0, sizeof KeyTable);
  TestKeyTranslation()[30] = 'a';
  TestKeyTranslation()[28] = 13;
  // An entry sits at row * 256 + scan code and holds an action. FormatKeyName searches for the
  // action and builds the name from the place: the control row with scan code 30 gives Ctrl+A.
  KeyTable[KEY_ROW_CONTROL * 256 + 30] = 0x46000101;
  KeyTable[30] = 0x46000102;
  KeyTable[KEY_ROW_SHIFT * 256 + 28] = 0x46000103;
  KeyTable[3 * 256 + 59] = 0x46000104;
  EXPECT_STREQ(FormatKeyName(0x46000101), "Ctrl+A");
  EXPECT_STREQ(FormatKeyName(0x46000102), "A");
  EXPECT_EQ(std::string(FormatKeyName(0x46000103)), std::string("Shift+") + SystemMessage(425));
  EXPECT_EQ(std::string(FormatKeyName(0x46000104)), std::string("Alt+") + SystemMessage(410));
  EXPECT_STREQ(FormatKeyName(0x46000999), "");
  std::memcpy(KeyTable, saved, sizeof saved);
}

TEST_F(EntryTest, CopyToClipboardBufferKeepsTheTextWithRoomToSpare) {
  ASSERT_EQ(CopyToClipboardBuffer("hello", 5), 1);
  EXPECT_STREQ(ClipboardBuffer, "hello");
  // The size is the 5 characters plus 16 spare bytes.
  EXPECT_EQ(ClipboardSize, 21u);
  EXPECT_EQ(ClipboardKind, CLIPBOARD_KIND_TEXT);
  // A negative length fails and also drops the text held so far.
  EXPECT_EQ(CopyToClipboardBuffer("x", -1), 0);
  EXPECT_EQ(ClipboardBuffer, nullptr);
}

TEST_F(EntryTest, TheEntryPointsRunAndLocate) {
  EXPECT_EQ(LocateDialogue("OLD"), FindDialogueRecord("OLD"));
  // A name that cannot be found gives the same result as a cancelled dialogue.
  EXPECT_EQ(RunNamedDialogue("NOPE"), RESULT_CANCEL);
  EXPECT_EQ(RunNamedDialogueAlt("NOPE"), RESULT_CANCEL);
  EXPECT_EQ(PopupNamedDialogue("NOPE"), RESULT_CANCEL);
  DialogueNoOpA();
  DialogueNoOpB();
}

}  // namespace
