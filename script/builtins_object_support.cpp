// Helpers shared by the object built-ins.
#include "script/builtins_object_support.h"

#include <limits>

#include "engine/object_geometry.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/value_stack.h"
#include "world/object_index.h"

// Carries arguments from the script stack to object records, and results back, for the built-ins.
// The last argument lies on top, so the helpers pop arguments in reverse order. An object number
// out of range becomes 0xFFFF, which leads to a null record and from there to a null reference.
// Stores into script variables run through HandleAssign, and the world helpers overwrite a point
// given in the object's frame with its world position.
std::uint16_t PopObjectNumber() {
  std::uint32_t n = PopScriptValue(SCRIPT_TYPE_OBJECT);
  return n < static_cast<std::uint32_t>(OBJECT_NUMBER_LIMIT) ? static_cast<std::uint16_t>(n) : 0xFFFF;
}

std::uint8_t* PopObjectHead() {
  std::uint16_t n = PopObjectNumber();
  return n == 0xFFFF ? nullptr : ObjectHead(n);
}

void PushTruth(bool value) { PushEntry(SCRIPT_TYPE_INTEGER, value ? SCRIPT_TRUE : 0); }

void PushObjectNumber(std::uint16_t n) { PushEntry(SCRIPT_TYPE_OBJECT, n); }

void PushFieldReference(std::uint16_t type, const std::uint8_t* field) { PushReferenceTo(type, field); }

// A turn of 65536 units is 360 degrees in 16.16 fixed point, so the factors of 65536 cancel and
// the product is exact: 16384 units give 5898240, which is 90 degrees.
std::uint32_t FixedDegrees(std::uint16_t units) { return static_cast<std::uint32_t>(units) * 360u; }

void PushListEntryReference(int kind, std::size_t entrySize, std::size_t field, std::uint16_t type) {
  const auto n = static_cast<std::int32_t>(PopInteger());
  const std::uint16_t object = PopObjectNumber();
  std::uint8_t* r = object == 0xFFFF ? nullptr : ObjectRecordOfKind(object, kind, LIST_RECORD_ENTRIES);
  std::uint8_t* at = nullptr;
  // The signed test turns away zero and negative n before n - 1 becomes unsigned. With 8-byte
  // entries and field 2, n = 3 gives byte 6 + 8 * 2 + 2 = 24 of the record.
  if (r != nullptr && n >= 1 && n <= ListRecordCount(r, entrySize))
    at = r + LIST_RECORD_ENTRIES + entrySize * static_cast<std::size_t>(n - 1) + field;
  PushFieldReference(type, at);
}

void DiscardIntegerArguments(int count) {
  if (!HaveEntries(count)) return;
  for (int i = 0; i < count; ++i) {
    // A wrong type sets the status but the loop goes on, so the depth still falls by the full
    // count.
    if (ScriptMachine.valueTypes[ScriptMachine.valueDepth - 1] != SCRIPT_TYPE_INTEGER)
      ScriptMachine.status = SCRIPT_TYPE_MISMATCH;
    --ScriptMachine.valueDepth;
  }
}

std::int32_t Saturate(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::uint16_t NumberOrZero(const std::uint8_t* o) { return o == nullptr ? 0 : ObjectNumberOf(o); }

bool IsMovableObject(const std::uint8_t* o) {
  if (o == nullptr) return false;
  if ((ReadU32LE(o + OBJECT_OPTIONS) & OPTION_ABSOLUTE) != 0) return true;
  std::uint16_t n = ObjectNumberOf(o);
  return ObjectSlotRecord(n, SLOT_INITIAL_POSITION) != nullptr || ObjectSlotRecord(n, SLOT_MOTION) != nullptr;
}

bool PopWritableTargets(ScriptTarget* targets, int count) {
  if (!HaveEntries(count)) return false;
  bool writable = true;
  // The last argument is on top, so the array fills downwards. A bad reference does not stop the
  // loop, because the whole set has to leave the stack either way.
  for (int i = count - 1; i >= 0; --i) {
    PopTypedEntry(&targets[i].type, &targets[i].address);
    constexpr std::uint16_t bits = SCRIPT_TYPE_REFERENCE | SCRIPT_TYPE_WRITABLE;
    if ((targets[i].type & bits) != bits || (targets[i].type & SCRIPT_TYPE_POINTER) != 0) writable = false;
  }
  if (!writable) ScriptMachine.status = SCRIPT_TYPE_MISMATCH;
  return writable;
}

void StoreThroughTarget(const ScriptTarget& target, std::uint16_t valueType, std::uint32_t value) {
  // The script's own assignment converts and checks the store; its result is
  // not wanted here.
  const std::int16_t depth = ScriptMachine.valueDepth;
  PushEntry(target.type, target.address);
  PushEntry(valueType, value);
  HandleAssign();
  // A completed assignment leaves its result above the old depth, while a failed one may push
  // nothing, so the depth is cut back only when it is higher.
  if (ScriptMachine.valueDepth > depth) ScriptMachine.valueDepth = depth;
}

void ObjectCentre(std::uint16_t n, std::int32_t centre[3]) {
  centre[0] = centre[1] = centre[2] = 0;
  const std::uint8_t* o = ObjectHead(n);
  if (o == nullptr) return;
  if (const std::uint8_t* r = ObjectRecordOfKind(n, SLOT_ROTATION, ROTATION_RECORD_SIZE)) {
    for (int i = 0; i < 3; ++i) centre[i] = ReadI32LE(r + ROTATION_CENTRE + 4 * i);
    return;
  }
  for (int i = 0; i < 3; ++i) centre[i] = ReadI32LE(o + OBJECT_SIZE + 4 * i) / 2;
}

void WorldPointAndAngles(std::int32_t p[3], std::uint16_t n, std::uint16_t sums[3]) {
  std::uint16_t turned[3] = {0, 0, 0};
  GetObjectWorldPosition(p, n, 0, turned);
  // The engine hands out the angles negated, ready for undoing the turn; the
  // scripts want the angles the chain turns through.
  if (sums != nullptr) {
    for (int i = 0; i < 3; ++i) sums[i] = static_cast<std::uint16_t>(-turned[i]);
  }
}

void WorldCentre(std::uint16_t n, std::int32_t centre[3], std::uint16_t sums[3]) {
  ObjectCentre(n, centre);
  // The array is both input and output: it has to hold the centre in the object's frame before the
  // engine call replaces it.
  WorldPointAndAngles(centre, n, sums);
}
