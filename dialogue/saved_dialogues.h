// Closing every open dialogue and opening the root ones again, around a
// change of the display mode or a world reload: their layout depends on the
// display size and their saved backgrounds on the old frame buffer.
#pragma once

#include <cstdint>

constexpr int SAVED_DIALOGUE_NAME_SIZE = 20;

#pragma pack(push, 1)
struct SavedDialogueEntry {
  char name[SAVED_DIALOGUE_NAME_SIZE];
  std::uint32_t variableBlock;
  std::uint32_t variableBlockSize;  // as the dialogue was opened on it
};
#pragma pack(pop)
static_assert(sizeof(SavedDialogueEntry) == 28);

// One allocated block: u16 count, then the entries. The caller owns it until
// ReopenSavedDialogues frees it.
struct SavedDialogueList;

// Records the open root dialogues whose names fit (names and variable
// blocks) and closes every open dialogue from the top down; null when the
// list cannot be allocated or a close is refused.
SavedDialogueList* SaveOpenDialogues();
// Opens the recorded dialogues again (not drawn, not focused) and frees the
// list: 1 when every one was opened, 0 otherwise (also for a null list).
std::int16_t ReopenSavedDialogues(SavedDialogueList* list);

// The same around a change that does not hand the list back (a new display
// mode, new world resources): the list is kept here until the reopen, and
// the item that had the focus with it.
void SetOpenDialoguesAside();
void ReopenDialoguesSetAside();

// After a reopen of the dialogues set aside: true once, with the dialogue
// and item that had the focus when they were set aside (dialogue 0 when the
// background had it), so that a run that goes on can draw them and give the
// focus back.
bool TakeReopenedDialogues(std::int16_t* focusDialogue, std::uint16_t* focusItem);
