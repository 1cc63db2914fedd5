// The object index and the slot store: how every subsystem reaches an object.
//
// Per object number the index holds the address of the object's
// AttributeSlots array and its highest record kind. An AttributeSlots array
// is (highest kind + 1) u32 record addresses indexed by kind, 0 where the
// object has no record of that kind. All arrays lie end to end in the slot
// store, one block from AllocateMemory, so an object's record of kind k is two
// indexed loads away. World set-up and the object edits rebuild both; a
// pointer taken from them before a rebuild is stale afterwards.
#pragma once

#include <cstdint>

#include "platform/address_space.h"

constexpr int OBJECT_NUMBER_LIMIT = 32700;

struct ObjectIndexTables {
  std::uint32_t slots[OBJECT_NUMBER_LIMIT];       // address of the slots array, 0 = no object
  std::int16_t highestKind[OBJECT_NUMBER_LIMIT];  // -1 = no object
};
extern ObjectIndexTables ObjectIndex;

// The slot store: `SlotStore` holds `SlotStoreCapacity` u32 entries. The
// capacity only grows; start-up allocates the first 5000 entries.
extern std::uint32_t* SlotStore;
extern std::uint32_t SlotStoreCapacity;
constexpr std::uint32_t SLOT_STORE_INITIAL_ENTRIES = 5000;

// Allocates the store with `entries` entries when it has none yet; false when
// the allocation fails. Start-up calls it once.
bool AllocateSlotStore(std::uint32_t entries);
// Frees the store (at shutdown) and empties the index.
void FreeSlotStore();

// Every object number gets "no such object".
void ClearObjectIndex();

// True when object n exists.
inline bool ObjectExists(int n) {
  return n >= 0 && n < OBJECT_NUMBER_LIMIT && ObjectIndex.slots[n] != 0 && ObjectIndex.highestKind[n] >= 0;
}
// The object's highest record kind, -1 when there is no such object.
int ObjectHighestKind(int n);
// The object's record of kind k, or null (no such object, k beyond its
// highest kind, or no record of that kind). Inline: every procedure call
// asks for object 0's procedure table.
inline std::uint8_t* ObjectSlotRecord(int n, int k) {
  if (!ObjectExists(n) || k < 0 || k > ObjectIndex.highestKind[n]) return nullptr;
  const auto* slots = static_cast<const std::uint32_t*>(PointerFrom32(ObjectIndex.slots[n]));
  return static_cast<std::uint8_t*>(PointerFrom32(slots[k]));
}
// The slot words of object n and its highest kind, or null when there is no
// such object (the form the library services look objects up through).
const std::uint32_t* ObjectSlotWords(std::uint16_t n, std::int16_t* highestKind);

// The object's ObjectRecord, or null.
inline std::uint8_t* ObjectRecordOf(int n) { return ObjectSlotRecord(n, 0); }
