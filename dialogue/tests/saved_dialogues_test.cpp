// Saving the open dialogues and opening them again.
#include "dialogue/saved_dialogues.h"

#include "dialogue_test_support.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"

namespace {

// Checks the round trip from SaveOpenDialogues, which closes what is open, to
// ReopenSavedDialogues, and what cuts it short. Named builds a dialogue of 60 by 60 with one
// button, placed by x so that the dialogues of a test stand apart.
Bytes Named(const std::string& name, int x) {
  return DialogueRun({DialogueHead(name, x, 0, 60, 60, 1), Button(1, 5, 5, 0x8000, 1)});
}

class SavedTest : public DialogueTest {};

TEST_F(SavedTest, RootDialoguesComeBackInTheirOrderWithoutTheirChildren) {
  UseWorldDialogues({Named("A", 0), Named("B", 100), Named("C", 200)});
  ASSERT_EQ(Open("A"), 1);
  // B is opened as a child of dialogue 1, so it is left out of the list and C moves up from number
  // 3 to 2.
  ASSERT_EQ(Open("B", 1), 2);
  ASSERT_EQ(Open("C"), 3);
  SavedDialogueList* list = SaveOpenDialogues();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(DialogueCount, 0);
  EXPECT_EQ(ReopenSavedDialogues(list), 1);
  ASSERT_EQ(DialogueCount, 2);
  EXPECT_STREQ(OpenDialogueNameOf(1), "A");
  EXPECT_STREQ(OpenDialogueNameOf(2), "C");
}

TEST_F(SavedTest, LongNamesAndRemovedDialoguesAreNotReopened) {
  // The names have 19 and 20 characters, so they differ only in the last one.
  UseWorldDialogues({Named("A_NAME_OF_TWENTY_CH", 0), Named("A_NAME_OF_TWENTY_CHR", 100), Named("B", 200)});
  ASSERT_EQ(Open("A_NAME_OF_TWENTY_CH"), 1);
  ASSERT_EQ(Open("A_NAME_OF_TWENTY_CHR"), 2);
  ASSERT_EQ(Open("B"), 3);
  SavedDialogueList* list = SaveOpenDialogues();
  ASSERT_NE(list, nullptr);
  // The reloaded world lost B.
  UseWorldDialogues({Named("A_NAME_OF_TWENTY_CH", 0)});
  // The result is 0 as soon as a dialogue fails to come back, but those that can be opened still
  // are.
  EXPECT_EQ(ReopenSavedDialogues(list), 0);
  ASSERT_EQ(DialogueCount, 1);
  EXPECT_STREQ(OpenDialogueNameOf(1), "A_NAME_OF_TWENTY_CH");
  EXPECT_EQ(ReopenSavedDialogues(nullptr), 0);
}

TEST_F(SavedTest, ARefusedCloseGivesNoList) {
  UseWorldDialogues({Named("A", 0)});
  ASSERT_EQ(Open("A"), 1);
  // Item 1 has to hold the focus before it is set to refuse, so that closing meets the refusal.
  ASSERT_EQ(SetFocusItem(1, 1), 1);
  TestKinds::Refusing().push_back(1);
  EXPECT_EQ(SaveOpenDialogues(), nullptr);
  EXPECT_EQ(DialogueCount, 1);
  TestKinds::Refusing().clear();
}

}  // namespace
