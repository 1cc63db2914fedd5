// Motion built-ins: moving objects straight to a place or by a step, against
// the other objects' collision boxes when they have a motion record, and what
// an object stands on.
#include <limits>

#include "engine/collision.h"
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

// The word before the stood-on object's number.
constexpr std::size_t MOTION_BEFORE_OBJECT_ON = MOTION_OBJECT_ON - 2;

void MotionFieldReference(std::size_t at, std::uint16_t type) {
  const std::uint16_t n = PopObjectNumber();
  std::uint8_t* motion = n == 0xFFFF ? nullptr : MotionRecordOf(n);
  PushFieldReference(type, motion == nullptr ? nullptr : motion + at);
}

enum class Move { JUMP_BY, JUMP_TO, MOVE_BY, MOVE_TO };

// Pops the co-ordinates below the object number: as integers for a movable
// object; otherwise they are only dropped, and must be integers.
void MoveObject(Move how) {
  std::uint8_t* o = PopObjectHead();
  if (!IsMovableObject(o)) return DiscardIntegerArguments(3);
  std::int32_t v[3];
  for (int i = 2; i >= 0; --i) v[i] = static_cast<std::int32_t>(PopInteger());
  const bool collide = (how == Move::MOVE_BY || how == Move::MOVE_TO) &&
                       MotionRecordOf(ObjectNumberOf(o)) != nullptr;
  const bool absolute = how == Move::JUMP_TO || how == Move::MOVE_TO;
  std::int32_t position[3], step[3];
  for (int i = 0; i < 3; ++i) {
    position[i] = ReadI32LE(o + OBJECT_POSITION + 4 * i);
    step[i] = absolute ? Saturate(static_cast<std::int64_t>(v[i]) - position[i]) : v[i];
  }
  if (collide) {
    MoveObjectWithCollision(o, step[0], step[1], step[2]);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    const std::int32_t to = absolute ? v[i] : Saturate(static_cast<std::int64_t>(position[i]) + step[i]);
    WriteU32LE(o + OBJECT_POSITION + 4 * i, static_cast<std::uint32_t>(to));
  }
}

}  // namespace

void HandleGroundVelocity() { MotionFieldReference(MOTION_GROUND_VELOCITY, REF_WRITABLE_SHORT); }
void HandleBeforeObjectOn() { MotionFieldReference(MOTION_BEFORE_OBJECT_ON, REF_READ_ONLY_USHORT); }
void HandleObjectOn() { MotionFieldReference(MOTION_OBJECT_ON, REF_READ_ONLY_USHORT); }

void HandleObjectAbove() {
  const std::uint16_t n = PopObjectNumber();
  std::uint16_t above = 0;
  if (n != 0xFFFF && ObjectHead(n) != nullptr) {
    int steps = 0;
    for (const std::uint8_t* o = ObjectHead(0); o != nullptr && steps < OBJECT_WALK_LIMIT;
         o = NextSiblingOf(o), ++steps) {
      const std::uint8_t* motion = MotionRecordOf(ObjectNumberOf(o));
      if (motion != nullptr && ReadU16LE(motion + MOTION_OBJECT_ON) == n) {
        above = ObjectNumberOf(o);
        break;
      }
    }
  }
  PushObjectNumber(above);
}

void HandleJumpBy() { MoveObject(Move::JUMP_BY); }
void HandleJumpTo() { MoveObject(Move::JUMP_TO); }
void HandleMoveBy() { MoveObject(Move::MOVE_BY); }
void HandleMoveTo() { MoveObject(Move::MOVE_TO); }
