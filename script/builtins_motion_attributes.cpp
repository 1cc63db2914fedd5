// Motion attribute built-ins: references to the fields of an object's motion
// record, which the motion pass reads every frame (type, fuel, gravity,
// climb, drive, external and maximum force, ground friction, restitution,
// velocity and maximum velocity). The current value is writable; the stored
// initial value, reached by the "i" form, is read-only. An object without a
// motion record gives the null reference of the field's type.
#include "engine/object_motion.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/value_stack.h"

namespace {

// Offsets of the fields that have no name in the engine.
constexpr std::size_t FUEL = 12;
constexpr std::size_t INITIAL_FUEL = 16;
constexpr std::size_t INITIAL_CLIMB = 34;
constexpr std::size_t INITIAL_DRIVE = 48;
constexpr std::size_t INITIAL_EXTERNAL = 72;
constexpr std::size_t INITIAL_DRIVE_LIMIT = 96;
constexpr std::size_t INITIAL_FRICTION = 114;
constexpr std::size_t INITIAL_RESTITUTION = 150;
constexpr std::size_t INITIAL_VELOCITY = 168;
constexpr std::size_t INITIAL_SPEED_LIMIT = 192;

void MotionField(std::size_t at, std::uint16_t type) {
  const std::uint16_t n = PopObjectNumber();
  std::uint8_t* motion = n == 0xFFFF ? nullptr : MotionRecordOf(n);
  PushFieldReference(type, motion == nullptr ? nullptr : motion + at);
}

// The current (writable) and initial (read-only) forms of a 32-bit or 16-bit
// field.
void Long(std::size_t at) { MotionField(at, REF_WRITABLE_LONG); }
void InitialLong(std::size_t at) { MotionField(at, REF_READ_ONLY_LONG); }
void Short(std::size_t at) { MotionField(at, REF_WRITABLE_SHORT); }
void InitialShort(std::size_t at) { MotionField(at, REF_READ_ONLY_SHORT); }

}  // namespace

void HandleMotionType() { Long(MOTION_TYPE); }
void HandleInitialMotionType() { InitialLong(MOTION_INITIAL_TYPE); }
void HandleFuel() { Long(FUEL); }
void HandleInitialFuel() { InitialLong(INITIAL_FUEL); }
void HandleGravity() { Short(MOTION_GRAVITY); }
void HandleInitialGravity() { InitialShort(MOTION_INITIAL_GRAVITY); }
void HandleClimb() { Short(MOTION_CLIMB); }
void HandleInitialClimb() { InitialShort(INITIAL_CLIMB); }
void HandleXDrive() { Long(MOTION_DRIVE); }
void HandleInitialXDrive() { InitialLong(INITIAL_DRIVE); }
void HandleYDrive() { Long(MOTION_DRIVE + 4); }
void HandleInitialYDrive() { InitialLong(INITIAL_DRIVE + 4); }
void HandleZDrive() { Long(MOTION_DRIVE + 8); }
void HandleInitialZDrive() { InitialLong(INITIAL_DRIVE + 8); }
void HandleXExternal() { Long(MOTION_EXTERNAL); }
void HandleInitialXExternal() { InitialLong(INITIAL_EXTERNAL); }
void HandleYExternal() { Long(MOTION_EXTERNAL + 4); }
void HandleInitialYExternal() { InitialLong(INITIAL_EXTERNAL + 4); }
void HandleZExternal() { Long(MOTION_EXTERNAL + 8); }
void HandleInitialZExternal() { InitialLong(INITIAL_EXTERNAL + 8); }
void HandleXMaximumForce() { Long(MOTION_DRIVE_LIMIT); }
void HandleInitialXMaximumForce() { InitialLong(INITIAL_DRIVE_LIMIT); }
void HandleYMaximumForce() { Long(MOTION_DRIVE_LIMIT + 4); }
void HandleInitialYMaximumForce() { InitialLong(INITIAL_DRIVE_LIMIT + 4); }
void HandleZMaximumForce() { Long(MOTION_DRIVE_LIMIT + 8); }
void HandleInitialZMaximumForce() { InitialLong(INITIAL_DRIVE_LIMIT + 8); }
void HandleXFriction() { Short(MOTION_FRICTION); }
void HandleInitialXFriction() { InitialShort(INITIAL_FRICTION); }
void HandleYFriction() { Short(MOTION_FRICTION + 2); }
void HandleInitialYFriction() { InitialShort(INITIAL_FRICTION + 2); }
void HandleZFriction() { Short(MOTION_FRICTION + 4); }
void HandleInitialZFriction() { InitialShort(INITIAL_FRICTION + 4); }
void HandleXRestitution() { Short(MOTION_RESTITUTION); }
void HandleYRestitution() { Short(MOTION_RESTITUTION + 2); }
void HandleZRestitution() { Short(MOTION_RESTITUTION + 4); }
void HandleInitialXRestitution() { InitialShort(INITIAL_RESTITUTION); }
void HandleInitialYRestitution() { InitialShort(INITIAL_RESTITUTION + 2); }
void HandleInitialZRestitution() { InitialShort(INITIAL_RESTITUTION + 4); }
void HandleXVelocity() { Long(MOTION_VELOCITY); }
void HandleYVelocity() { Long(MOTION_VELOCITY + 4); }
void HandleZVelocity() { Long(MOTION_VELOCITY + 8); }
void HandleInitialXVelocity() { InitialLong(INITIAL_VELOCITY); }
void HandleInitialYVelocity() { InitialLong(INITIAL_VELOCITY + 4); }
void HandleInitialZVelocity() { InitialLong(INITIAL_VELOCITY + 8); }
void HandleXMaximumVelocity() { Long(MOTION_SPEED_LIMIT); }
void HandleInitialXMaximumVelocity() { InitialLong(INITIAL_SPEED_LIMIT); }
void HandleYMaximumVelocity() { Long(MOTION_SPEED_LIMIT + 4); }
void HandleInitialYMaximumVelocity() { InitialLong(INITIAL_SPEED_LIMIT + 4); }
void HandleZMaximumVelocity() { Long(MOTION_SPEED_LIMIT + 8); }
void HandleInitialZMaximumVelocity() { InitialLong(INITIAL_SPEED_LIMIT + 8); }
