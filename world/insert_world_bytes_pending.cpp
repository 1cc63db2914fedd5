// Stand-in for the world editor's byte replacement until object editing
// lands: grows the bank, keeps the header's trailing offsets, the world
// NameList and the viewpoint entry table in step, and shows the out-of-memory
// alert when the bank cannot grow.
#include "world/insert_world_bytes.h"

#include "include/part_header.h"
#include "world/motion_paths.h"
#include "world/part_format.h"

namespace {
std::uint8_t* g_worldBank = nullptr;
std::uint32_t g_worldCapacity = 0;
std::uint32_t g_worldUsed = 0;

// Handed to ReplaceBankBytes as its move callback, so the viewpoint side follows a buffer move
// during the replace, before the header offsets are adjusted below.
void FollowWorld(std::intptr_t delta, const std::uint8_t* oldStart, std::uint32_t oldCapacity,
                 void*) {
  FollowWorldBankMove(delta, oldStart, oldCapacity);
}
}  // namespace

BankFields WorldBankFields = {&g_worldBank, &g_worldCapacity, &g_worldUsed};

std::int32_t InsertWorldBytes(std::uint8_t* at, std::int32_t newLength, std::int32_t oldLength,
                              std::uint8_t*, const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  std::uint8_t* bank = *WorldBankFields.buffer;
  // An address equal to bank + used is accepted, so bytes can be appended at the very end.
  if (bank == nullptr || at < bank || at > bank + *WorldBankFields.used) {
    OutOfMemoryFlag = 1;
    return 0;
  }
  // Kept as an offset because the replace may move the buffer and leave `at` pointing into the old
  // one.
  const auto offset = static_cast<std::uint32_t>(at - bank);
  const BankEdit edit = ReplaceBankBytes(WorldBankFields, offset, newLength, oldLength, source,
                                         BANK_GROWTH_HALF_AGAIN, FollowWorld, nullptr);
  if (!edit.done) {
    if (edit.outOfMemory) ShowOutOfMemoryAlert();
    OutOfMemoryFlag = 1;
    return static_cast<std::int32_t>(edit.moved);
  }
  bank = *WorldBankFields.buffer;
  const std::int32_t g = newLength - oldLength;
  PartHeader& header = *AsPartHeader(bank);
  if (g != 0) {
    // A zero offset means the section is absent and stays zero. With a list at 1000 and 4 bytes at
    // 600 replaced by 10, g is 6 and the list moves to 1006.
    const std::uint32_t names = PartNameListOffset(header);
    if (names != 0 && names >= offset) SetPartNameListOffset(header, names + g);
    const std::uint32_t second = PartSecondSectionOffset(header);
    if (second != 0 && second >= offset) SetPartSecondSectionOffset(header, second + g);
    for (std::uint32_t& entry : ViewpointEntryTable) {
      const auto start = reinterpret_cast<std::uintptr_t>(bank);
      // The comparison is strict: an entry exactly at the edit keeps its address, while later ones
      // shift by g.
      if (entry != 0 && entry > start + offset) entry += g;
    }
  }
  WorldNameList = LocateNameList(bank, static_cast<std::int32_t>(*WorldBankFields.used));
  return static_cast<std::int32_t>(edit.moved);
}
