// Saving and reopening the open dialogues.
#include "dialogue/saved_dialogues.h"

#include <cstring>

#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "dialogue/dialogue_manager.h"

namespace {

constexpr std::size_t LIST_HEAD = 2;

std::uint8_t* Bytes(SavedDialogueList* list) { return reinterpret_cast<std::uint8_t*>(list); }

// What the program lent beside the blocks of the last list saved: a list
// carries only names and block addresses, and memory lent to a dialogue is
// lent again only to the dialogue reopened from that same list.
const SavedDialogueList* g_loansList = nullptr;
DialogueLoans g_listLoans[MAX_OPEN_DIALOGUES];

}  // namespace

SavedDialogueList* SaveOpenDialogues() {
  auto* list = static_cast<std::uint8_t*>(
      AllocateMemory(static_cast<std::int32_t>(LIST_HEAD + sizeof(SavedDialogueEntry) * DialogueCount)));
  if (list == nullptr) return nullptr;
  std::uint16_t count = 0;
  for (std::int16_t d = 1; d <= DialogueCount; ++d) {
    if (DialogueIndex[d].parent != 0) continue;
    const char* name = OpenDialogueNameOf(d);
    std::uint32_t block = 0;
    if (name == nullptr || std::strlen(name) >= SAVED_DIALOGUE_NAME_SIZE ||
        (DialogueIndex[d].variableBlock != nullptr && !TryAddress32(DialogueIndex[d].variableBlock, &block))) {
      continue;
    }
    SavedDialogueEntry e{};
    std::memcpy(e.name, name, std::strlen(name) + 1);
    e.variableBlock = block;
    e.variableBlockSize = DialogueIndex[d].variableBlockSize;
    g_listLoans[count] = DialogueIndex[d].loans;
    std::memcpy(list + LIST_HEAD + sizeof e * count, &e, sizeof e);
    ++count;
  }
  WriteU16LE(list, count);
  g_loansList = nullptr;
  while (DialogueCount > 0) {
    if (CloseDialogue(DialogueCount, 0) == 0) {
      FreeMemory(list);
      return nullptr;
    }
  }
  g_loansList = reinterpret_cast<SavedDialogueList*>(list);
  return reinterpret_cast<SavedDialogueList*>(list);
}

std::int16_t ReopenSavedDialogues(SavedDialogueList* list) {
  if (list == nullptr) return 0;
  std::int16_t all = 1;
  std::uint16_t count = ReadU16LE(Bytes(list));
  const bool lent = list == g_loansList;
  g_loansList = nullptr;
  for (std::uint16_t i = 0; i < count; ++i) {
    SavedDialogueEntry e;
    std::memcpy(&e, Bytes(list) + LIST_HEAD + sizeof e * i, sizeof e);
    e.name[SAVED_DIALOGUE_NAME_SIZE - 1] = 0;
    std::uint8_t* record = FindDialogueRecord(e.name);
    auto* block = static_cast<std::uint8_t*>(PointerFrom32(e.variableBlock));
    const DialogueLoans none;
    const DialogueLoans* loans = lent && i < MAX_OPEN_DIALOGUES ? &g_listLoans[i] : &none;
    if (record == nullptr || OpenDialogue(record, 0, block, e.variableBlockSize, loans) < 0) all = 0;
  }
  FreeMemory(list);
  return all;
}

namespace {
// The dialogues set aside by the last save that has not been reopened yet,
// and where the focus was then.
SavedDialogueList* g_setAside = nullptr;
std::int16_t g_focusDialogue = 0;
std::uint16_t g_focusItem = 0;
bool g_reopened = false;
}  // namespace

void SetOpenDialoguesAside() {
  // A save without its reopen in between keeps the first list: those are the
  // dialogues the user had open.
  if (g_setAside != nullptr) return;
  g_focusDialogue = static_cast<std::int16_t>(FocusDialogue);
  g_focusItem = FocusItem;
  g_setAside = SaveOpenDialogues();
}

void ReopenDialoguesSetAside() {
  SavedDialogueList* list = g_setAside;
  g_setAside = nullptr;
  // The background root follows the display's new size before the
  // dialogues are laid out again.
  SizeBackgroundRoot();
  ReopenSavedDialogues(list);
  g_reopened = list != nullptr;
}

bool TakeReopenedDialogues(std::int16_t* focusDialogue, std::uint16_t* focusItem) {
  if (!g_reopened) return false;
  g_reopened = false;
  *focusDialogue = g_focusDialogue;
  *focusItem = g_focusItem;
  return true;
}
