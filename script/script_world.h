// What the script machine needs of the instantiated world: the object index
// and the key state. The world set-up fills the index when it instantiates a
// world; until then no object exists and every lookup gives null.
#pragma once

#include <cstdint>

constexpr std::uint32_t OBJECT_NUMBER_LIMIT = 32700;

// Attribute slots of the records the machine itself reads.
constexpr int SLOT_OBJECT = 0;
constexpr int SLOT_SCRIPT = 6;

// The object index as the machine reads it: for each object number below
// `count`, the object's attribute slots (record pointers by slot number, null
// where the object has no record of that kind) and its highest valid slot (-1:
// no object). Every record starts with u16 kind and u16 length.
struct ScriptObjectIndex {
  std::uint8_t* const* const* attributeSlots;
  const std::int16_t* highestSlot;
  std::uint32_t count;
};
extern ScriptObjectIndex ScriptObjects;

// Record k of object n's attribute slots, or null (no such object, slot beyond
// its highest valid slot, or no record of that kind). Every procedure call
// asks for the procedure table this way, so it is inline.
inline std::uint8_t* ObjectAttributeRecord(std::uint32_t object, int k) {
  const ScriptObjectIndex& index = ScriptObjects;
  if (object >= index.count || object >= OBJECT_NUMBER_LIMIT || k < 0) return nullptr;
  if (index.attributeSlots == nullptr || index.highestSlot == nullptr) return nullptr;
  if (index.highestSlot[object] < k) return nullptr;
  std::uint8_t* const* slots = index.attributeSlots[object];
  return slots == nullptr ? nullptr : slots[k];
}

// Walks the blocks at the start of a script (the code 4 bytes into its
// record, bounded by the record's length): a ResumeBlock gets saved offset 0, a
// DefvarBlock's variables are zeroed, and an InitBlock gets its done flag set
// and its initial values copied into the variables.
void ResetScriptVariables(std::uint8_t* script_record);
