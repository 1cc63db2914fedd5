// The world editor's byte replacement: grows the bank, keeps the header's
// trailing offsets, the world NameList and the viewpoint entry table in step,
// and shows the out-of-memory alert when the bank cannot grow.
#include "world/insert_world_bytes.h"

#include "world/part_banks.h"
#include "world/part_edit_state.h"

#include "world/instantiate.h"
#include "world/motion_paths.h"
#include "world/part_format.h"

namespace {

void FollowWorld(std::intptr_t delta, const std::uint8_t* oldStart, std::uint32_t oldCapacity,
                 void*) {
  FollowWorldBankMove(delta, oldStart, oldCapacity);
}
}  // namespace

BankFields WorldBankFields = FieldsOf(WorldBank);
std::uint8_t* PartEditState = nullptr;

std::int32_t InsertWorldBytes(std::uint8_t* at, std::int32_t newLength, std::int32_t oldLength,
                              std::uint8_t*, const std::uint8_t* source) {
  OutOfMemoryFlag = 0;
  const std::uint8_t* before = *WorldBankFields.buffer;
  const std::uint32_t beforeCapacity = *WorldBankFields.capacity;
  std::uint32_t offset = 0;
  const BankEdit edit = EditBankAt(WorldBankFields, at, newLength, oldLength, source,
                                   BANK_GROWTH_HALF_AGAIN, FollowWorld, nullptr, &offset);
  if (!edit.done) {
    if (edit.outOfMemory) ShowOutOfMemoryAlert();
    OutOfMemoryFlag = 1;
    return static_cast<std::int32_t>(edit.moved);
  }
  std::uint8_t* bank = *WorldBankFields.buffer;
  const std::int32_t g = newLength - oldLength;
  FollowWorldBankEdit(bank - before, before, beforeCapacity, offset, oldLength, g);
  const auto edited = reinterpret_cast<std::uintptr_t>(bank) + offset;
  for (std::uint32_t& entry : ViewpointEntryTable) {
    if (g != 0 && entry != 0 && entry > edited) entry += g;
  }
  WorldNameList = LocateNameList(bank, static_cast<std::int32_t>(*WorldBankFields.used));
  return static_cast<std::int32_t>(edit.moved);
}
