// What the script machine needs of the instantiated world: the objects, read
// through the world's object index (world set-up fills it; until a world is
// set up no object exists and every lookup gives null), and the reset of a
// script's variables that set-up and `reset` share.
#pragma once

#include <cstdint>

#include "object_records.h"
#include "world/instantiate.h"
#include "world/object_index.h"

// Record k of object n's attribute slots, or null (no such object, slot beyond
// its highest valid slot, or no record of that kind). Every procedure call
// asks for the procedure table this way, so it is inline.
inline std::uint8_t* ObjectAttributeRecord(std::uint32_t object, int k) {
  return object < OBJECT_NUMBER_LIMIT ? ObjectSlotRecord(static_cast<int>(object), k) : nullptr;
}
