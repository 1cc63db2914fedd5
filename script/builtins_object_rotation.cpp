// References to the fields of an object's rotation-and-centre, angular
// velocity and visibility-distance records, and queries over the tree:
// counts, neighbours and the nearest top-level object.
#include <cstdlib>

#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/value_stack.h"
#include "world/object_index.h"

namespace {

// Record layouts beyond the fields the engine names.
constexpr std::size_t ROTATION_INITIAL = 10;           // three initial angles
constexpr std::size_t ANGULAR_CURRENT = 4;             // three current velocities
constexpr std::size_t ANGULAR_INITIAL = 10;            // three initial ones
// Three initial velocities of 2 bytes from offset 10 end at 16, the least a record must hold for
// these fields.
constexpr std::size_t ANGULAR_RECORD_SIZE = 16;
constexpr std::size_t DETAIL_DISTANCE = 4;             // visdis
constexpr std::size_t DETAIL_SECOND_DISTANCE = 8;      // invdis
constexpr std::size_t DETAIL_REPLACEMENT = 12;         // replace
// The last field starts at 12 and takes 2 bytes, which makes 14.
constexpr std::size_t DETAIL_RECORD_SIZE = 14;

constexpr std::int32_t NO_LIMIT = 0x7FFFFFFF;

// A reference to the field at `at` of the popped object's record of kind k,
// which must hold at least `minimum` bytes; the null reference otherwise.
void RecordFieldReference(int kind, std::size_t minimum, std::size_t at, std::uint16_t type) {
  const std::uint16_t n = PopObjectNumber();
  std::uint8_t* r = n == 0xFFFF ? nullptr : ObjectRecordOfKind(n, kind, minimum);
  PushFieldReference(type, r == nullptr ? nullptr : r + at);
}

void RotationField(std::size_t at, std::uint16_t type) {
  RecordFieldReference(SLOT_ROTATION, ROTATION_RECORD_SIZE, at, type);
}
void AngularField(std::size_t at, std::uint16_t type) {
  RecordFieldReference(SLOT_ANGULAR_VELOCITY, ANGULAR_RECORD_SIZE, at, type);
}
void DetailField(std::size_t at, std::uint16_t type) {
  RecordFieldReference(SLOT_DETAIL, DETAIL_RECORD_SIZE, at, type);
}

// The first object of the chain that holds `o`: its parent's first child, or
// for a top-level object the root's record.
const std::uint8_t* ChainStart(const std::uint8_t* o) {
  const std::uint8_t* parent = ParentOf(o);
  return parent != nullptr ? FirstChildOf(parent) : ObjectHead(0);
}

int CountChain(const std::uint8_t* o) {
  int count = 0;
  // The starting object is counted too. The step limit ends the walk if damaged links form a ring.
  for (; o != nullptr && count < OBJECT_WALK_LIMIT; o = NextSiblingOf(o)) ++count;
  return count;
}

}  // namespace

// The angles are 16 bits wide, so y and z lie 2 and 4 bytes after x. Scripts may write the current
// angles; the initial ones are read-only.
void HandleXRotation() { RotationField(ROTATION_ANGLES, REF_WRITABLE_ANGLE); }
void HandleYRotation() { RotationField(ROTATION_ANGLES + 2, REF_WRITABLE_ANGLE); }
void HandleZRotation() { RotationField(ROTATION_ANGLES + 4, REF_WRITABLE_ANGLE); }
void HandleInitialXRotation() { RotationField(ROTATION_INITIAL, REF_READ_ONLY_ANGLE); }
void HandleInitialYRotation() { RotationField(ROTATION_INITIAL + 2, REF_READ_ONLY_ANGLE); }
void HandleInitialZRotation() { RotationField(ROTATION_INITIAL + 4, REF_READ_ONLY_ANGLE); }
void HandleXCentre() { RotationField(ROTATION_CENTRE, REF_READ_ONLY_LONG); }
void HandleYCentre() { RotationField(ROTATION_CENTRE + 4, REF_READ_ONLY_LONG); }
void HandleZCentre() { RotationField(ROTATION_CENTRE + 8, REF_READ_ONLY_LONG); }
void HandleXAngularVelocity() { AngularField(ANGULAR_CURRENT, REF_WRITABLE_ANGLE); }
void HandleYAngularVelocity() { AngularField(ANGULAR_CURRENT + 2, REF_WRITABLE_ANGLE); }
void HandleZAngularVelocity() { AngularField(ANGULAR_CURRENT + 4, REF_WRITABLE_ANGLE); }
void HandleInitialXAngularVelocity() { AngularField(ANGULAR_INITIAL, REF_READ_ONLY_ANGLE); }
void HandleInitialYAngularVelocity() { AngularField(ANGULAR_INITIAL + 2, REF_READ_ONLY_ANGLE); }
void HandleInitialZAngularVelocity() { AngularField(ANGULAR_INITIAL + 4, REF_READ_ONLY_ANGLE); }
void HandleVisibilityDistance() { DetailField(DETAIL_DISTANCE, REF_READ_ONLY_LONG); }
void HandleSecondDistance() { DetailField(DETAIL_SECOND_DISTANCE, REF_READ_ONLY_LONG); }
void HandleReplacement() { DetailField(DETAIL_REPLACEMENT, REF_READ_ONLY_USHORT); }

void HandleCoupledObject() {
  const std::uint16_t n = PopObjectNumber();
  std::uint8_t* motion = n == 0xFFFF ? nullptr : MotionRecordOf(n);
  PushFieldReference(REF_READ_ONLY_OBJECT, motion == nullptr ? nullptr : motion + MOTION_COUPLED);
}

void HandleObjectCount() {
  std::uint32_t count = 0;
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n) {
    // Goes by number and not by the tree links, so an object counts at whatever level it is
    // linked, and object 0 counts too if it exists.
    if (ObjectExists(n)) ++count;
  }
  PushEntry(SCRIPT_TYPE_INTEGER, count);
}

void HandleChildCount() {
  const std::uint8_t* o = PopObjectHead();
  // Direct children only; the walk follows sibling links and does not go down a level.
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(o == nullptr ? 0 : CountChain(FirstChildOf(o))));
}

void HandleSiblingCount() {
  const std::uint8_t* o = PopObjectHead();
  // The walk starts at the head of the chain and so includes the object itself: an only child
  // gives 1, not 0.
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(o == nullptr ? 0 : CountChain(ChainStart(o))));
}

void HandlePreviousSibling() {
  const std::uint8_t* o = PopObjectHead();
  std::uint16_t before = 0;
  if (o != nullptr) {
    const std::uint8_t* at = ChainStart(o);
    for (int steps = 0; at != nullptr && at != o && steps < OBJECT_WALK_LIMIT; ++steps) {
      const std::uint8_t* next = NextSiblingOf(at);
      // The links lead forward, so the chain is walked from its start with a look at the next
      // object. For C in the chain A, B, C the step at B finds it and B is the answer; for the
      // first of a chain the loop does not run and the answer is 0.
      if (next == o) before = ObjectNumberOf(at);
      at = next;
    }
  }
  PushObjectNumber(before);
}

void HandleFirstSibling() {
  const std::uint8_t* o = PopObjectHead();
  const std::uint16_t parent = o == nullptr ? 0 : NumberOrZero(ParentOf(o));
  const std::uint8_t* p = ObjectHead(parent);
  PushObjectNumber(p == nullptr ? 0 : NumberOrZero(FirstChildOf(p)));
}

void HandleClosest() {
  auto limit = static_cast<std::int32_t>(PopInteger());
  const std::uint16_t n = PopObjectNumber();
  const std::uint8_t* self = n == 0xFFFF ? nullptr : ObjectHead(n);
  // Both arguments are off the stack by now, so a missing object still leaves one result.
  if (self == nullptr) return PushObjectNumber(0);
  if (limit < 0) limit = NO_LIMIT;
  std::int32_t centre[3];
  // Half the size is the centre in the object's own co-ordinates; the next call carries it to the
  // world, so an object deep in the tree can be compared with top-level ones.
  for (int i = 0; i < 3; ++i) centre[i] = ReadI32LE(self + OBJECT_SIZE + 4 * i) / 2;
  WorldPointAndAngles(centre, n, nullptr);
  std::int64_t best = limit;
  std::uint16_t winner = 0;
  int steps = 0;
  for (const std::uint8_t* o = ObjectHead(0); o != nullptr && steps < OBJECT_WALK_LIMIT;
       o = NextSiblingOf(o), ++steps) {
    // The object itself would win with distance 0 if it stood in this chain; invisible and dead
    // ones are passed over.
    if (o == self || (ReadU32LE(o + OBJECT_FLAGS) & (OBJECT_FLAG_INVISIBLE | OBJECT_FLAG_DEAD)) != 0) continue;
    std::int64_t distance = 0;
    for (int i = 0; i < 3; ++i) {
      // Top-level positions serve as world co-ordinates here. The sum is made in 64 bits, as
      // position plus half the size can pass the 32-bit range; position 100 with size 50 gives
      // 125.
      const std::int64_t c = static_cast<std::int64_t>(ReadI32LE(o + OBJECT_POSITION + 4 * i)) +
                             ReadI32LE(o + OBJECT_SIZE + 4 * i) / 2;
      distance += std::llabs(c - centre[i]);
    }
    // best starts at the limit, so this one test covers both range and nearness. It is strict: an
    // object exactly at the limit is not found, and of two equally near ones the earlier in the
    // chain wins.
    if (distance < best) {
      best = distance;
      winner = ObjectNumberOf(o);
    }
  }
  PushObjectNumber(winner);
}
