// The object index: per object number its AttributeSlots array and highest
// record kind. Built when the world is set up and after every object edit.
#pragma once

#include <cstdint>

constexpr int OBJECT_NUMBER_LIMIT = 32700;

struct ObjectIndexTables {
  std::uint32_t slots[OBJECT_NUMBER_LIMIT];       // address of the slots array, 0 = no object
  std::int16_t highestKind[OBJECT_NUMBER_LIMIT];  // -1 = no object
};
extern ObjectIndexTables ObjectIndex;

// True when object n exists.
bool ObjectExists(int n);
// The object's record of kind k, or null (no such object, k beyond its
// highest kind, or no record of that kind).
std::uint8_t* ObjectSlotRecord(int n, int k);
// The object's ObjectRecord, or null.
inline std::uint8_t* ObjectRecordOf(int n) { return ObjectSlotRecord(n, 0); }
