// Stand-in for the object index until world set-up lands.
#include "world/object_index.h"

#include "platform/address_space.h"

ObjectIndexTables ObjectIndex = {};

// Zeroed entries have highest kind 0, not -1, so the slots word alone decides.
bool ObjectExists(int n) { return n >= 0 && n < OBJECT_NUMBER_LIMIT && ObjectIndex.slots[n] != 0; }

std::uint8_t* ObjectSlotRecord(int n, int k) {
  // The array has highest kind + 1 words: with highest kind 3, k = 4 would read past it.
  if (!ObjectExists(n) || k < 0 || k > ObjectIndex.highestKind[n]) return nullptr;
  const auto* slots = static_cast<const std::uint32_t*>(PointerFrom32(ObjectIndex.slots[n]));
  return slots[k] != 0 ? static_cast<std::uint8_t*>(PointerFrom32(slots[k])) : nullptr;
}
