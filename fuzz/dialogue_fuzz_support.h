// What the dialogue fuzz targets share: the input made into the world's
// resource part, its dialogues opened as the walk by name finds them, and
// every dialogue closed again before the next input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dialogue/dialogue_events.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "include/part_header.h"
#include "world/part_banks.h"
#include "dialogue/dialogue_manager.h"

// Fills the resource bank with a part header, `data` as its dialogues and the
// end mark; false when the bank refuses the part.
inline bool FillResourceBankWith(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> part(PART_HEADER_SIZE, 0);
  std::memcpy(part.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(part.data() + PART_HEADER_TAG, "RESC", 4);
  part[PART_HEADER_VERSION] = 4;
  part.insert(part.end(), data, data + size);
  part.push_back(0xFF);
  part.push_back(0xFF);
  return FillPartBank(ResourceBank, part.data(), static_cast<std::uint32_t>(part.size()), 0);
}

// Opens the bank's dialogues one after another on `block`, as many as may be
// open at once; `opened(index, n)` sees each result of OpenDialogue.
template <typename Opened>
void OpenBankDialogues(std::uint8_t* block, std::uint32_t blockSize, Opened opened) {
  std::uint32_t at = PART_HEADER_SIZE;
  for (int n = 0; n < MAX_OPEN_DIALOGUES && at + 2 <= ResourceBank.used; ++n) {
    std::uint8_t* d = ResourceBank.buffer + at;
    const std::uint32_t length = CheckDialogueRun(d, ResourceBank.used - at);
    if (length == 0) break;
    opened(OpenDialogue(d, 0, block, blockSize), n);
    at += length;
  }
}

// Closes every open dialogue from the top, with no item holding the focus or
// the cursor, and lets the pointer go.
inline void CloseAllDialogues() {
  for (int guard = 0; DialogueCount > 0 && guard < MAX_OPEN_DIALOGUES + 1; ++guard) {
    FocusDialogue = 0;
    FocusItem = 0;
    CursorDialogue = 0;
    CursorItem = 0;
    CloseDialogue(DialogueCount, 0);
  }
  PointerCaptured = false;
}
