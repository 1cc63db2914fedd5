/*
 * Keeps the object index and the one block its entries point into, so lookups by number work only
 * while that block lives.
 */
#include "world/object_index.h"

#include "platform/address_space.h"
#include "world/memory_blocks.h"

ObjectIndexTables ObjectIndex = [] {
  ObjectIndexTables tables{};
  // Zero is a valid highest kind, so an empty entry needs -1.
  for (auto& h : tables.highestKind) h = -1;
  return tables;
}();

std::uint32_t* SlotStore = nullptr;
std::uint32_t SlotStoreCapacity = 0;

bool AllocateSlotStore(std::uint32_t entries) {
  if (SlotStore != nullptr) return true;
  // The byte count must fit a signed 32-bit size: 0x1FFFFFFF entries make 0x7FFFFFFC bytes, and
  // one more would overflow.
  if (entries > 0x1FFFFFFF) return false;
  auto* store = static_cast<std::uint32_t*>(AllocateMemory(static_cast<std::int32_t>(entries * 4)));
  if (store == nullptr) return false;
  SlotStore = store;
  SlotStoreCapacity = entries;
  return true;
}

void FreeSlotStore() {
  FreeMemory(SlotStore);
  SlotStore = nullptr;
  SlotStoreCapacity = 0;
  // The entries still hold addresses inside the freed block.
  ClearObjectIndex();
}

void ClearObjectIndex() {
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n) {
    ObjectIndex.slots[n] = 0;
    ObjectIndex.highestKind[n] = -1;
  }
}

int ObjectHighestKind(int n) { return ObjectExists(n) ? ObjectIndex.highestKind[n] : -1; }

const std::uint32_t* ObjectSlotWords(std::uint16_t n, std::int16_t* highestKind) {
  // `highestKind` stays unwritten on this path.
  if (!ObjectExists(n)) return nullptr;
  if (highestKind != nullptr) *highestKind = ObjectIndex.highestKind[n];
  return static_cast<const std::uint32_t*>(PointerFrom32(ObjectIndex.slots[n]));
}
