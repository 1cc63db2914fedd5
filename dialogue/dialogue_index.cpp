// The table of open dialogues and the memory lent with their blocks.
#include "dialogue/dialogue_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/exit_text.h"

// Holds the state the dialogue system shares: the table of open dialogues, the owners of focus and
// cursor, and the current group. It also keeps the bounds of memory lent with a variable block.
DialogueEntry DialogueIndex[MAX_OPEN_DIALOGUES + 1];
std::int16_t DialogueCount = 0;
std::uint16_t FocusDialogue = 0;
std::uint16_t FocusItem = 0;
std::uint16_t CursorDialogue = 0;
std::uint16_t CursorItem = 0;
std::int16_t CursorX = -1;
std::int16_t CursorY = -1;
std::uint8_t DialogueGroup = 0;

bool DialogueLoans::Lend(const void* start, std::size_t size, bool writable) {
  if (start == nullptr || size == 0) return true;
  if (count >= DIALOGUE_LOAN_LIMIT) return false;
  // The size is held in 32 bits, so a larger one is cut to the maximum.
  loan[count++] = DialogueLoan{static_cast<const std::uint8_t*>(start),
                               static_cast<std::uint32_t>(std::min<std::size_t>(size, 0xFFFFFFFFu)), writable};
  return true;
}

bool DialogueLoans::LendText(const char* text) {
  return text == nullptr || Lend(text, std::strlen(text) + 1, false);
}

std::size_t DialogueLoans::RoomAt(const std::uint8_t* p, bool write) const {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  for (int i = 0; i < count && i < DIALOGUE_LOAN_LIMIT; ++i) {
    const DialogueLoan& l = loan[i];
    const auto start = reinterpret_cast<std::uintptr_t>(l.start);
    // For a loan of 10 bytes at 1000, address 1004 leaves 6. A read-only loan is passed over when
    // writing.
    if (a >= start && a - start < l.size && (l.writable || !write)) return l.size - (a - start);
  }
  return 0;
}

[[noreturn]] void DialogueFatal(const char* message, int code) {
  ExitMessagePointer = message;
  std::exit(code);
}

std::uint8_t SetDialogueGroup(std::uint8_t group) {
  std::uint8_t old = DialogueGroup;
  DialogueGroup = group;
  return old;
}

std::int16_t InDialogueGroup(std::int16_t d) {
  if (d < 1 || d > DialogueCount) return 1;
  // The group sits in bits 12 to 15, so flags 0x3021 mean group 3.
  return ((DialogueIndex[d].flags >> DIALOGUE_GROUP_SHIFT) & 15) == DialogueGroup ? 1 : 0;
}
