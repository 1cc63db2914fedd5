/*
 * Carries out the steering commands: pushing, turning and triggering objects, moving the camera
 * freely, in preset views or in orbit, and changing viewpoints. AddSteeringCommands enters the
 * handlers in the command table; they take no arguments and read the code, parameter and station
 * of the current event. Camera handlers work on the single CameraRecord, many of them only for the
 * local station, and moves outside the orbit mark its distance as stale. A preset view is on while
 * OrthoDepth is nonzero; HomePosition keeps the free camera to return to.
 */
#include "engine/event_table.h"
#include "engine/steering_commands.h"

#include <cmath>
#include <cstring>

#include "engine/base/command_codes.h"
#include "engine/camera.h"
#include "engine/command_dispatch.h"
#include "engine/display_sprites.h"
#include "engine/driver_control.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "engine/input_poll.h"
#include "engine/object_geometry.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/world_clock.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "world/object_index.h"

// Kept from one orbit command to the next. The distance is at most 32000 and stands for distance
// << shift.
OrbitState Orbit;
// Depth and shift of the preset view last ended, taken up again when one is entered with the
// camera still at home.
std::int16_t SavedOrthoDepth;
std::uint16_t SavedOrthoShift;
int MovementStepIndex;
std::int16_t ShownMotionPath = -1;
int RotationStepIndex;
std::uint16_t PickedObjects[STATION_LIMIT];

namespace {

constexpr std::int32_t kMovementSteps[8] = {50, 100, 500, 1000, 5000, 10000, 50000, 100000};
// A full turn is 65536, so these are about 1, 2, 5, 10, 15, 30, 60 and 90 degrees.
constexpr std::uint16_t kRotationSteps[8] = {183, 364, 911, 1821, 2731, 5462, 10923, 16384};
// Set by ControlledObject at every steering command and cleared by ReleaseObject.
constexpr std::uint32_t kScriptsStopped = 0x600000;
// With the shift below this gives a first viewing distance of 25000 << 3 = 200000.
constexpr std::int16_t kPresetDepth = 25000;
constexpr std::uint16_t kPresetShift = 3;
constexpr std::uint32_t kOverlayPathPeriod = 250;
constexpr std::uint32_t kBackdropPeriod = 100;

std::uint32_t g_next_path_toggle;
// Until the first toggle the stored time means nothing; this flag lets that first toggle through.
bool g_path_toggled;
std::uint32_t g_last_backdrop;
bool g_backdrop_stepped;

ViewpointRecord& Cam() { return CameraRecord; }
std::uint16_t Code() { return static_cast<std::uint16_t>(CurrentEventCode); }
bool Local() { return CurrentStation == LocalStation; }
bool PresetOn() { return OrthoDepth != 0; }

// The step: the event parameter when it is nonzero, else the default step.
std::int32_t Step() {
  // The parameter is read as signed, so 0xFFFF is a step of -1 and reverses the move.
  const auto p = static_cast<std::int16_t>(CurrentEventParameter);
  return p != 0 ? p : MovementStep;
}
// Unsigned is enough for an angle: adding 65353 wraps at 16 bits to the same result as subtracting
// 183.
std::uint16_t AngleStep() { return CurrentEventParameter != 0 ? CurrentEventParameter : RotationStep; }

// Multiplies by a fixed-point factor in which 16384 is 1.0, adding half a unit to round. The
// product needs 64 bits: 200000 times 16384 is already too large for a signed 32-bit number.
std::int32_t Mul(std::int32_t v, std::int32_t s) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(v) * s + 8192) >> 14);
}
std::int32_t Sin(std::uint16_t a) { return Sine(a); }
std::int32_t Cos(std::uint16_t a) { return Cosine(a); }

// Makes the next orbit command measure centre and distance again while keeping the orbit's stored
// angles.
void CameraMoved() { Orbit.distance = -1; }
// For jumps to another view: the orbit's angles are derived again from the new position as well.
void WentTo() {
  Orbit.distance = -1;
  Orbit.recomputeAngles = 1;
}

std::uint16_t RiddenObject() { return WorldViewpointObject(Cam().worldvp); }

// --- Objects ---------------------------------------------------------------

// The object the station's world viewpoint steers, with its scripts stopped;
// null when it does not exist.
std::uint8_t* ControlledObject(std::uint16_t* number) {
  const std::uint8_t* entry = StationWorldViewpoint();
  if (entry == nullptr) return nullptr;
  const std::uint16_t object = ReadU16LE(entry + WVP_CONTROLLED);
  std::uint8_t* record = ObjectRecordOf(object);
  if (record == nullptr) return nullptr;
  if (number != nullptr) *number = object;
  // Done before the callers look for a motion or rotation record, so the scripts stop even when
  // the object turns out to have nothing to steer.
  WriteU32LE(record + OBJECT_FLAGS, ReadU32LE(record + OBJECT_FLAGS) | kScriptsStopped);
  return record;
}

// The object's record of `slot` when it is at least `length` bytes long.
std::uint8_t* RecordOf(int object, int slot, int length) {
  // The record states its own length at byte 2. Testing it here lets callers write at fixed
  // offsets: TurnObject asks for 134 bytes because its last word starts at 132.
  std::uint8_t* r = ObjectSlotRecord(object, slot);
  return r != nullptr && ReadU16LE(r + 2) >= length ? r : nullptr;
}

void AddI16(std::uint8_t* at, std::int32_t v) {
  WriteU16LE(at, static_cast<std::uint16_t>(ReadI16LE(at) + v));
}
// Adds as unsigned numbers, so a sum too large wraps instead of being undefined.
void AddI32(std::uint8_t* at, std::int32_t v) {
  WriteU32LE(at, ReadU32LE(at) + static_cast<std::uint32_t>(v));
}

void TurnObject() {
  std::uint16_t object = 0;
  if (ControlledObject(&object) == nullptr) return;
  const int code = Code();
  const std::int32_t a = static_cast<std::int16_t>(AngleStep());
  // The tables are indexed by the code's offset in its range, in pairs of opposite turns. With a
  // step of 911, offset 0 writes 911 at byte 130 and offset 2 writes -911 at byte 128. The range
  // of codes must stay six long.
  static constexpr int kMotionAt[6] = {130, 130, 128, 128, 132, 132};
  static constexpr int kMotionSign[6] = {1, -1, -1, 1, -1, 1};
  static constexpr int kRotationAt[6] = {6, 6, 4, 4, 8, 8};
  static constexpr int kRotationSign[6] = {1, -1, -1, 1, -1, 1};
  const int k = code - COMMAND_FIRST_OBJECT_TURN;
  std::uint8_t* motion = RecordOf(object, SLOT_MOTION, 134);
  // With the top bit of the word at byte 4 clear, the motion record takes the turn, and the new
  // value replaces the last one. Otherwise the angle is added directly to a rotation record.
  if (motion != nullptr && (ReadU32LE(motion + 4) & 0x80000000u) == 0) {
    WriteU16LE(motion + kMotionAt[k], static_cast<std::uint16_t>(kMotionSign[k] * a));
    return;
  }
  std::uint8_t* rotation = RecordOf(object, SLOT_ROTATION, 10);
  // An object without a rotation record of its own uses that of the object whose number is at byte
  // 26 of its motion record.
  if (rotation == nullptr && motion != nullptr) rotation = RecordOf(ReadU16LE(motion + 26), SLOT_ROTATION, 10);
  if (rotation != nullptr) AddI16(rotation + kRotationAt[k], kRotationSign[k] * a);
}

void PushObject() {
  std::uint16_t object = 0;
  if (ControlledObject(&object) == nullptr) return;
  std::uint8_t* motion = RecordOf(object, SLOT_MOTION, 72);
  if (motion == nullptr) return;
  const int code = Code();
  static constexpr int kAt[6] = {64, 64, 60, 60, 68, 68};  // yextern, xextern, zextern
  const std::int32_t s = Step();
  const int k = code - COMMAND_FIRST_OBJECT_PUSH;
  // Even offsets add and odd ones subtract. The value builds up over commands: two pushes of 1000
  // from zero leave 2000.
  AddI32(motion + kAt[k], k % 2 == 0 ? s : -s);
}

void DriveObject() {
  std::uint16_t object = 0;
  if (ControlledObject(&object) == nullptr) return;
  std::uint8_t* motion = RecordOf(object, SLOT_MOTION, 48);
  if (motion == nullptr) return;
  const int code = Code();
  if (code == COMMAND_FIRST_OBJECT_DRIVE) {  // stop
    // Clears the three drives at once; the other codes of the range change one drive each.
    for (int at : {36, 40, 44}) WriteU32LE(motion + at, 0);
    return;
  }
  static constexpr int kAt[6] = {40, 40, 36, 36, 44, 44};  // ydrive, xdrive, zdrive
  const std::int32_t s = Step();
  // The stop code comes first in the range, so the drive pairs are counted from the code after it.
  const int k = code - (COMMAND_FIRST_OBJECT_DRIVE + 1);
  AddI32(motion + kAt[k], k % 2 == 0 ? s : -s);
}

void FireFromObject() {
  if (ControlledObject(nullptr) == nullptr) return;
  // ControlledObject found a record, which it can only do through this entry, so the entry is not
  // null here.
  const std::uint8_t* entry = StationWorldViewpoint();
  ViewpointCalls.fireObject(ReadU16LE(entry + WVP_FIRE_A), ReadU16LE(entry + WVP_FIRE_B),
                            ReadU16LE(entry + WVP_FIRE_C));
}

void ReleaseObject() {
  // Looks the object up itself instead of calling ControlledObject, which would set the very bits
  // to be cleared.
  const std::uint8_t* entry = StationWorldViewpoint();
  if (entry == nullptr) return;
  std::uint8_t* record = ObjectRecordOf(ReadU16LE(entry + WVP_CONTROLLED));
  if (record != nullptr) WriteU32LE(record + OBJECT_FLAGS, ReadU32LE(record + OBJECT_FLAGS) & ~kScriptsStopped);
}

void TriggerObject() {
  // The parameter names the object here, so it need not be the one the station steers.
  const std::uint16_t object = CurrentEventParameter;
  std::uint8_t* record = ObjectRecordOf(object);
  if (record == nullptr) return;
  if (CurrentStation >= 0 && CurrentStation < STATION_LIMIT) PickedObjects[CurrentStation] = object;
  const int code = Code();
  // The plain trigger sets bit 0, the numbered codes the bit of their offset: offset 3 sets the
  // value 8. The bit is added to those already set, so waiting triggers are not lost.
  const int bit = code == COMMAND_TRIGGER ? 0 : code - COMMAND_FIRST_TRIGGER_BIT;
  WriteU16LE(record + OBJECT_TRIGGERS, static_cast<std::uint16_t>(ReadU16LE(record + OBJECT_TRIGGERS) | (1u << bit)));
}

// --- Camera moves ----------------------------------------------------------

void MoveAlongAxes() {
  // These moves follow the coordinate axes wherever the camera looks; MoveRelative is the one that
  // follows the view.
  if (!Local()) return;
  const std::int32_t s = Step();
  switch (Code()) {
    case COMMAND_MOVE_Y_PLUS: Cam().yvoff += s; break;
    case COMMAND_MOVE_Y_MINUS: Cam().yvoff -= s; break;
    case COMMAND_MOVE_X_PLUS: Cam().xvoff += s; break;
    case COMMAND_MOVE_X_MINUS: Cam().xvoff -= s; break;
    case COMMAND_MOVE_Z_PLUS: Cam().zvoff += s; break;
    default: Cam().zvoff -= s; break;
  }
  CameraMoved();
}

void MoveRelative() {
  if (!Local()) return;
  const int code = Code();
  const std::int32_t sign = (code == COMMAND_MOVE_RIGHT || code == COMMAND_MOVE_FORWARD) ? 1 : -1;  // right or forward; left or back
  const std::int32_t s = Step();
  const std::uint16_t yaw = Cam().yvroff;
  // Right and left tilt with the roll, forward and back with the pitch. The comparison relies on
  // the codes of right and left being numbered before the other two.
  const std::uint16_t tilt = code <= COMMAND_MOVE_LEFT ? Cam().zvroff : Cam().xvroff;
  const std::int32_t dy = Mul(-Sin(tilt), s);
  // The tilt splits the step into a level part h and a height part dy; the yaw then splits h
  // between x and z. With all angles 0, a forward step of 1000 adds 1000 to z and a step to the
  // right adds 1000 to x.
  const std::int32_t h = Mul(Cos(tilt), s);
  std::int32_t dx, dz;
  if (code <= COMMAND_MOVE_LEFT) {
    dx = Mul(Cos(yaw), h);
    dz = Mul(Sin(yaw), h);
  } else {
    dx = Mul(-Sin(yaw), h);
    dz = Mul(Cos(yaw), h);
  }
  Cam().xvoff += sign * dx;
  Cam().yvoff += sign * dy;
  Cam().zvoff += sign * dz;
  CameraMoved();
}

void MoveSideways() {
  if (!Local()) return;
  // Only the yaw counts here, so the height stays the same even when the camera is rolled.
  const std::int32_t s = Code() == COMMAND_LEVEL_RIGHT ? Step() : -Step();
  Cam().xvoff += Mul(Cos(Cam().yvroff), s);
  Cam().zvoff += Mul(Sin(Cam().yvroff), s);
  CameraMoved();
}

// The depth of a preset view follows a move towards or away from the object:
// false when the move is cancelled.
bool MovePresetDepth(int code, std::int32_t s) {
  const int d = PresetView;
  const std::uint32_t k = OrthoShift & 31u;
  // View 0 stands above the object and view 5 below it, so moving up leads away in the one and
  // moving down in the other.
  const bool away = (code == COMMAND_MOVE_UP && d == 0) || (code == COMMAND_MOVE_DOWN && d == 5) || code == COMMAND_LEVEL_BACK;
  const std::int32_t depth = OrthoDepth;
  const std::uint32_t base = static_cast<std::uint32_t>(away ? depth + s : depth - s);
  std::int32_t v = static_cast<std::int32_t>(base << k);
  // Depth 0 would mean that no preset view is on, so a move that would reach it is dropped before
  // depth or camera has changed.
  if ((code == COMMAND_MOVE_UP || code == COMMAND_MOVE_DOWN || code == COMMAND_LEVEL_FORWARD) && v < 1) return false;
  std::uint16_t halvings = 0;
  // Halving brings the depth back into 16 bits and the shift makes up for it. Depth 25000 at shift
  // 3 moved away by 10000 gives 35000 << 3 = 280000, which is stored as 17500 at shift 4.
  while (v > 32000) {
    v >>= 1;
    ++halvings;
  }
  if ((code == COMMAND_MOVE_UP || code == COMMAND_MOVE_DOWN || code == COMMAND_LEVEL_BACK) && halvings > 15) return false;
  OrthoDepth = static_cast<std::int16_t>(v);
  OrthoShift = halvings;
  // The camera moves by the step scaled with the old shift, as the depth was: 1000 at shift 3
  // moves it 8000.
  const auto move = static_cast<std::int32_t>(static_cast<std::uint32_t>(s) << k);
  if (code == COMMAND_MOVE_UP || code == COMMAND_MOVE_DOWN) {
    Cam().yvoff += code == COMMAND_MOVE_UP ? move : -move;
    return true;
  }
  const std::int32_t toward = code == COMMAND_LEVEL_FORWARD ? move : -move;
  // The signs mirror where EnterPresetView put the camera: view 1 stands on the +z side, so coming
  // nearer lowers z.
  switch (d) {
    case 1: Cam().zvoff -= toward; break;
    case 2: Cam().zvoff += toward; break;
    case 3: Cam().xvoff -= toward; break;
    default: Cam().xvoff += toward; break;
  }
  return true;
}

void MoveLevel() {
  if (!Local()) return;
  const int code = Code();
  const std::int32_t s = Step();
  // In the four side views a level move runs along the line of sight, so the depth must change
  // with it. Views 0 and 5 look along y and take the plain move by yaw.
  if (PresetOn() && PresetView >= 1 && PresetView <= 4) {
    MovePresetDepth(code, s);
  } else {
    const std::int32_t signed_s = code == COMMAND_LEVEL_FORWARD ? s : -s;
    Cam().xvoff += Mul(-Sin(Cam().yvroff), signed_s);
    Cam().zvoff += Mul(Cos(Cam().yvroff), signed_s);
  }
  CameraMoved();
}

void MoveUpDown() {
  if (!Local()) return;
  const int code = Code();
  const std::int32_t s = Step();
  // The counterpart of MoveLevel: only from above or below does a change of height change the
  // depth.
  if (PresetOn() && (PresetView == 0 || PresetView == 5)) {
    MovePresetDepth(code, s);
  } else {
    Cam().yvoff += code == COMMAND_MOVE_UP ? s : -s;
  }
  CameraMoved();
}

void MoveInPresetPlane() {
  if (!Local() || !PresetOn()) return;
  const int code = Code();
  const std::int32_t s =
      code == COMMAND_PRESET_FIRST_AXIS_PLUS || code == COMMAND_PRESET_SECOND_AXIS_PLUS ? Step() : -Step();
  const int d = PresetView;
  if (code <= COMMAND_PRESET_FIRST_AXIS_MINUS) {
    if (d == 0) Cam().zvoff += s;
    if (d >= 1 && d <= 4) Cam().yvoff += s;
  } else {
    // The signs keep a positive step towards the camera's right. View 1 has yaw 32768 and looks
    // along -z, so its right is -x; view 2 looks the other way and has +x.
    if (d == 0 || d == 2) Cam().xvoff += s;
    if (d == 1) Cam().xvoff -= s;
    if (d == 3) Cam().zvoff += s;
    if (d == 4) Cam().zvoff -= s;
  }
  CameraMoved();
}

// --- Turns ------------------------------------------------------------------

void Turn() {
  if (!Local()) return;
  const int code = Code();
  // A preset view has fixed angles, so turn commands leave them alone while one is on.
  if (!PresetOn()) {
    const std::uint16_t a = AngleStep();
    switch (code) {
      case COMMAND_LEVEL_VIEW: Cam().xvroff = Cam().zvroff = 0; break;
      case COMMAND_YAW_MINUS: Cam().yvroff = static_cast<std::uint16_t>(Cam().yvroff - a); break;
      case COMMAND_YAW_PLUS: Cam().yvroff = static_cast<std::uint16_t>(Cam().yvroff + a); break;
      case COMMAND_PITCH_MINUS: Cam().xvroff = static_cast<std::uint16_t>(Cam().xvroff - a); break;
      case COMMAND_PITCH_PLUS: Cam().xvroff = static_cast<std::uint16_t>(Cam().xvroff + a); break;
      case COMMAND_ROLL_PLUS: Cam().zvroff = static_cast<std::uint16_t>(Cam().zvroff + a); break;
      case COMMAND_ROLL_MINUS: Cam().zvroff = static_cast<std::uint16_t>(Cam().zvroff - a); break;
      default:
        // Half a turn; a second one restores the heading, because the 16-bit angle wraps.
        if (CommandMayAct(COMMAND_TURN_ROUND)) Cam().yvroff = static_cast<std::uint16_t>(Cam().yvroff - 32768);
        break;
    }
  }
  CameraMoved();
}

void CycleStep() {
  if (!Local() || !CommandMayAct(Code())) return;
  if (Code() == COMMAND_CYCLE_ANGLE_STEP) {
    // The remainder must match the eight entries of the tables. From the index ResetSteeringState
    // sets, the first command moves the angle step from entry 2 to entry 3, which is 1821.
    RotationStepIndex = (RotationStepIndex + 1) % 8;
    RotationStep = kRotationSteps[RotationStepIndex];
  } else {
    MovementStepIndex = (MovementStepIndex + 1) % 8;
    MovementStep = kMovementSteps[MovementStepIndex];
  }
}

// --- Preset views -------------------------------------------------------------

bool AtHome() {
  const ViewpointRecord& c = Cam();
  const CameraHome& h = HomePosition;
  return c.xvoff == h.x && c.yvoff == h.y && c.zvoff == h.z && c.xvroff == h.pitch && c.yvroff == h.yaw &&
         c.zvroff == h.roll;
}

void GoHome() {
  Cam().xvoff = HomePosition.x;
  Cam().yvoff = HomePosition.y;
  Cam().zvoff = HomePosition.z;
}

void EnterPresetView() {
  const int d = Code() - COMMAND_FIRST_PRESET_VIEW;
  WentTo();
  if (PresetOn()) {
    if (d == PresetView) return;
    // Changing from one preset view to another starts again from the home position, so the last
    // view's distance and object position do not add up. Depth and shift carry over.
    GoHome();
  } else if (AtHome()) {
    OrthoDepth = SavedOrthoDepth;
    OrthoShift = SavedOrthoShift;
  } else {
    HomePosition = CameraHome{Cam().xvoff, Cam().yvoff, Cam().zvoff, Cam().xvroff, Cam().yvroff, Cam().zvroff};
    OrthoDepth = kPresetDepth;
    OrthoShift = kPresetShift;
  }
  std::int32_t origin[3] = {0, 0, 0};
  // The ridden object's world position is added to the offsets here; Detach accordingly takes the
  // offsets as they are while a preset view is on.
  GetObjectWorldPosition(origin, RiddenObject(), 0, nullptr);
  Cam().xvoff += origin[0];
  Cam().yvoff += origin[1];
  Cam().zvoff += origin[2];
  PresetView = static_cast<std::uint16_t>(d);
  Cam().zvroff = 0;
  const auto r = static_cast<std::int32_t>(static_cast<std::uint32_t>(OrthoDepth) << (OrthoShift & 31u));
  // Pitch and yaw for each view, chosen to look back at the object from the side the switch below
  // moves the camera to. View 0 goes up by the distance and pitches by 16384, a quarter turn.
  static constexpr std::uint16_t kAngles[6][2] = {{16384, 0}, {0, 32768}, {0, 0}, {0, 16384}, {0, 49152}, {49152, 0}};
  Cam().xvroff = kAngles[d][0];
  Cam().yvroff = kAngles[d][1];
  switch (d) {
    case 0: Cam().yvoff += r; break;
    case 1: Cam().zvoff += r; break;
    case 2: Cam().zvoff -= r; break;
    case 3: Cam().xvoff += r; break;
    case 4: Cam().xvoff -= r; break;
    default: Cam().yvoff -= r; break;
  }
}

void EndPresetView() {
  WentTo();
  if (!PresetOn()) return;
  GoHome();
  Cam().xvroff = HomePosition.pitch;
  Cam().yvroff = HomePosition.yaw;
  Cam().zvroff = HomePosition.roll;
  // Saved before OrthoDepth is cleared, which is what ends the view. The camera now equals
  // HomePosition, so entering a preset view without moving first finds this depth again.
  SavedOrthoDepth = OrthoDepth;
  SavedOrthoShift = OrthoShift;
  OrthoDepth = 0;
}

// --- Orbit --------------------------------------------------------------------

std::int32_t Shifted(std::int64_t v, int m) { return static_cast<std::int32_t>(m >= 0 ? v >> m : v << -m); }

void OrbitCamera() {
  if (!Local() || PresetOn()) return;
  const std::uint8_t* ridden = ObjectRecordOf(RiddenObject());
  // An orbit needs an object to go round.
  if (ridden == nullptr) return;
  ViewpointRecord& c = Cam();
  // Measured only when stale. Orbit commands in a row work from the same centre, distance and
  // angles, so rounding in the camera's position does not add up from one to the next.
  if (Orbit.recomputeAngles == 1 || Orbit.distance < 0) {
    // The object's coordinates at bytes 26, 30 and 34 are halved to bring them to the scale of the
    // camera's offsets.
    for (int axis = 0; axis < 3; ++axis) Orbit.centre[axis] = ReadI32LE(ridden + 26 + 4 * axis) >> 1;
    const double dx = static_cast<double>(c.xvoff) - Orbit.centre[0];
    const double dy = static_cast<double>(c.yvoff) - Orbit.centre[1];
    const double dz = static_cast<double>(c.zvoff) - Orbit.centre[2];
    double root = std::sqrt(dx * dx + dy * dy + dz * dz);
    std::int64_t distance = static_cast<std::int64_t>(root);
    std::uint16_t shift = 0;
    // A distance of 100000 becomes 25000 with shift 2, losing only the bits shifted out.
    while (distance > 32000) {
      distance >>= 1;
      ++shift;
    }
    Orbit.distance = static_cast<std::int32_t>(distance);
    Orbit.shift = shift;
    if (Orbit.recomputeAngles == 1) {
      Orbit.recomputeAngles = 0;
      // Straight above or below the centre there is no heading to derive, so the earlier angles
      // stay.
      if (dx != 0 || dz != 0) {
        Orbit.yaw = ArcTangent2(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dz));
        const auto level = static_cast<std::int32_t>(std::sqrt(dx * dx + dz * dz));
        Orbit.pitch = ArcTangent2(static_cast<std::int32_t>(dy), level);
      }
    }
  }
  const std::uint16_t a = AngleStep();
  switch (Code()) {
    case COMMAND_ORBIT_PITCH_PLUS: Orbit.pitch = static_cast<std::uint16_t>(Orbit.pitch + a); break;
    case COMMAND_ORBIT_PITCH_MINUS: Orbit.pitch = static_cast<std::uint16_t>(Orbit.pitch - a); break;
    case COMMAND_ORBIT_YAW_MINUS: Orbit.yaw = static_cast<std::uint16_t>(Orbit.yaw - a); break;
    default: Orbit.yaw = static_cast<std::uint16_t>(Orbit.yaw + a); break;
  }
  // Orbit yaw 0 puts the camera on the +z side of the centre; 32768 turns it half round to face
  // the centre.
  c.yvroff = static_cast<std::uint16_t>(32768 - Orbit.yaw);
  c.xvroff = Orbit.pitch;
  const std::int64_t cosine = Cos(Orbit.pitch);
  // The sines carry 14 fraction bits and the distance lacks its shift, so one shift settles both:
  // 12 to the right for an orbit shift of 2. The level parts have a second factor, whose 14 bits
  // are taken off first.
  const int m = 14 - Orbit.shift;
  const std::int64_t r = Orbit.distance;
  c.xvoff = Shifted(((Sin(Orbit.yaw) * r) >> 14) * cosine, m) + Orbit.centre[0];
  c.zvoff = Shifted(((Cos(Orbit.yaw) * r) >> 14) * cosine, m) + Orbit.centre[2];
  c.yvoff = Shifted(Sin(Orbit.pitch) * r, m) + Orbit.centre[1];
}

// --- Go-to commands -------------------------------------------------------------

void GoToWorldViewpoint() {
  const int code = Code();
  // Read as a signed byte, so 0xFF counts as -1.
  const int last = static_cast<std::int8_t>(LocalWorldViewpoint);
  int n = 0;
  if (code >= COMMAND_FIRST_TENTH_VIEWPOINT && code <= COMMAND_LAST_TENTH_VIEWPOINT) {
    n = (code - COMMAND_FIRST_TENTH_VIEWPOINT) * 10;
  } else if (code >= COMMAND_FIRST_VIEWPOINT && code <= COMMAND_LAST_VIEWPOINT) {
    n = code - COMMAND_FIRST_VIEWPOINT;
  } else if (code >= COMMAND_FIRST_SINGLE_VIEWPOINT && code <= COMMAND_LAST_SINGLE_VIEWPOINT) {
    // Keeps the tens of the present viewpoint and replaces its last digit: at 23, offset 5 goes to
    // 25.
    n = (last / 10) * 10 + code - COMMAND_FIRST_SINGLE_VIEWPOINT;
  } else {
    n = last;
  }
  GoToViewpoint(n);
  WentTo();
}

// --- Other viewpoint commands ------------------------------------------------------

void ToggleShownPath() {
  if (!Local()) return;
  const std::uint32_t now = ReadTickCounter();
  // The signed difference keeps the comparison right when the tick counter wraps. A toggle within
  // 250 ticks of the last one is ignored, which stops a held key from flickering the path.
  if (g_path_toggled && static_cast<std::int32_t>(now - g_next_path_toggle) < 0) return;
  g_path_toggled = true;
  g_next_path_toggle = now + kOverlayPathPeriod;
  const int station = StationInRange(CurrentStation) ? StationViewpoints[CurrentStation] : -1;
  // Asking for the path already shown hides it; -1 stands for no path.
  ShownMotionPath = ShownMotionPath == station ? std::int16_t{-1} : static_cast<std::int16_t>(station);
}

void NoteLocalStationViewpoint() {
  SetStationViewpoint(LocalStation, Cam().worldvp);
}
void NoteCurrentStationViewpoint() {
  SetStationViewpoint(CurrentStation, Cam().worldvp);
}

void Restart() {
  if (!Local()) return;
  StopAllSounds();
  // Put back after the world is set up, so the rest of the command works for the station that
  // asked even if the set-up changes it.
  const std::int16_t station = CurrentStation;
  ViewpointCalls.setUpWorld();
  CurrentStation = station;
  CameraMoved();
  if (ViewModeByte == VIEW_MODE_RUNNING) {
    if ((PointerStateFlags & (POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE)) != 0) {
      RefreshView();
      PointerStateFlags &= ~(POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE);
    }
    FrameTimerFlags = TakeTimerFlags();
    // The order matters: the selection settles the current viewpoint, the camera is loaded from
    // it, and only then does the camera hold the world viewpoint to note for the station.
    SelectViewpoint(ViewpointChainHead);
    LoadCameraFrom(ViewpointAt(CurrentViewpoint));
    NoteLocalStationViewpoint();
    PlaceCameraEye();
    ViewpointCalls.setFunctionBarLabels();
  } else if (ViewModeByte == VIEW_MODE_WORLD_EDITING) {
    ProportionalSelector = 0xFF;
    const ViewpointRecord* r = ViewpointAt(CurrentViewpoint);
    if (r != nullptr) GoToViewpoint(r->worldvp);
  }
}

void Detach() {
  if (!Local()) return;
  ViewpointRecord& c = Cam();
  std::int32_t position[3] = {c.xvoff, c.yvoff, c.zvoff};
  std::uint16_t angles[3] = {0, 0, 0};
  // Turns the offsets from the ridden object into a world position and fetches the object's
  // angles. In a preset view the offsets serve as they are and the angles stay 0.
  if (!PresetOn()) GetObjectWorldPosition(position, RiddenObject(), c.vplock, angles);
  std::int16_t a[MATRIX_ELEMENTS], b[MATRIX_ELEMENTS], m[MATRIX_ELEMENTS];
  RotationMatrix(angles[0], angles[1], angles[2], a);
  RotationMatrix(c.xvroff, c.yvroff, c.zvroff, b);
  // Joins the camera's own rotation with that of the object; pitch, yaw and roll are then read
  // back from the combined matrix, so the view keeps its direction once it is free.
  MultiplyMatrices(b, a, m);
  const std::uint16_t pitch = ArcSine(static_cast<std::int16_t>(-m[7]));
  const std::int32_t cosine = Cos(pitch);
  CameraMoved();
  // Looking straight up or down leaves no heading to find: the camera stays.
  if (cosine == 0) return;
  auto ratio = [cosine](std::int32_t v) {
    // Dividing by the pitch's cosine leaves a plain sine: 4096 at cosine 8192 gives 8192. Rounding
    // can carry the result past 16384, which is 1.0, hence the limits.
    std::int32_t q = v * 16384 / cosine;
    if (q > 16384) q = 16384;
    if (q < -16384) q = -16384;
    return static_cast<std::int16_t>(q);
  };
  std::uint16_t yaw = ArcSine(ratio(-m[6]));
  // An arc sine alone cannot tell front from back. When the cosine term is negative the heading
  // lies in the other half, and 3000 becomes 29768, which has the same sine.
  if (m[8] * 16384 / cosine < 0) yaw = static_cast<std::uint16_t>(32768 - yaw);
  const std::uint16_t roll = ArcSine(ratio(m[1]));

  const std::uint8_t* entry = StationWorldViewpoint();
  // Read before the station changes to the default viewpoint below, so that the detached entry
  // still steers the same object.
  const std::uint16_t controlled = entry != nullptr ? ReadU16LE(entry + WVP_CONTROLLED) : 0xFFFF;
  c.xvoff = position[0];
  c.yvoff = position[1];
  c.zvoff = position[2];
  c.xviewr = angles[0];
  c.yviewr = angles[1];
  c.zviewr = angles[2];
  c.xvroff = pitch;
  c.yvroff = yaw;
  c.zvroff = roll;
  MakeDetachedEntry(controlled);
  SetStationViewpoint(CurrentStation, DEFAULT_WORLD_VIEWPOINT);
  c.worldvp = DEFAULT_WORLD_VIEWPOINT;
  HomePosition = CameraHome{c.xvoff, c.yvoff, c.zvoff, c.xvroff, c.yvroff, c.zvroff};
}

// Shows the group that `current` heads: its viewpoints lose WIN_OFF, all
// others of the chain get it. Returns the number of groups.
int ShowGroupFrom(int current) {
  // A viewpoint other than the chain's head means at least two groups, its own and the head's.
  // NextViewpoint asks only whether there are two or more.
  int groups = current == ViewpointChainHead ? 1 : 2;
  bool inGroup = false;
  bool passed = false;
  int at = ViewpointChainHead;
  // The step count ends the walk even if the chain links back on itself.
  for (int step = 0; step < VIEWPOINT_TABLE_SIZE && at >= 0; ++step) {
    ViewpointRecord* r = ViewpointAt(at);
    if (r == nullptr) break;
    // Tested before WIN_GROUP, because the group's first viewpoint may carry that flag itself and
    // must not end its own group.
    if (at == current) {
      inGroup = true;
      passed = true;
    } else if ((r->winflags & WIN_GROUP) != 0) {
      inGroup = false;
    }
    if (inGroup) {
      r->winflags &= static_cast<std::uint16_t>(~WIN_OFF);
    } else {
      if ((r->winflags & WIN_GROUP) != 0 && passed) ++groups;
      r->winflags |= WIN_OFF;
    }
    at = r->nextwin;
  }
  return groups;
}

void NextViewpoint() {
  if (!Local() || (ViewModeByte != VIEW_MODE_RUNNING && ViewModeByte != VIEW_MODE_LIBRARY_VIEW)) return;
  if (!CommandMayAct(COMMAND_NEXT_VIEWPOINT)) return;
  CameraMoved();
  // The camera goes back into the old viewpoint before CurrentViewpoint changes; otherwise its
  // moves would be lost or land in the wrong record.
  StoreCameraInto(ViewpointAt(CurrentViewpoint));
  const std::uint16_t old = CurrentViewpoint;
  int next = NextChainViewpoint(old);
  // Past the end of the chain the round starts again at its head.
  if (ViewpointAt(next) == nullptr) next = ViewpointChainHead;
  if (ViewpointAt(next) == nullptr) return;
  CurrentViewpoint = static_cast<std::uint16_t>(next);
  const ViewpointRecord* r = ViewpointAt(next);
  // Only the first viewpoint of a group changes what is shown; within a group just the current
  // number and the camera change.
  if ((r->winflags & WIN_GROUP) != 0 || next == ViewpointChainHead) {
    // The flags of the chain as they were, to put back when the new group
    // has nothing to select.
    std::uint16_t saved[VIEWPOINT_TABLE_SIZE];
    for (int n = 0; n < VIEWPOINT_TABLE_SIZE; ++n) saved[n] = ViewpointAt(n) != nullptr ? ViewpointAt(n)->winflags : 0;
    const int groups = ShowGroupFrom(next);
    if (groups >= 2 && ViewModeByte == VIEW_MODE_RUNNING) {
      if (SelectViewpoint(next) != 0) {
        // With number and flags put back, the load below fetches the old viewpoint's camera again,
        // so a failed change leaves the view as it was.
        CurrentViewpoint = old;
        for (int n = 0; n < VIEWPOINT_TABLE_SIZE; ++n) {
          if (ViewpointAt(n) != nullptr) ViewpointAt(n)->winflags = saved[n];
        }
      } else {
        ViewpointCalls.setFunctionBarLabels();
      }
    }
  }
  LoadCameraFrom(ViewpointAt(CurrentViewpoint));
  NoteCurrentStationViewpoint();
  std::uint16_t length = 0;
  const std::uint8_t* entry = WorldViewpointEntry(Cam().worldvp, &length);
  if (ViewModeByte != VIEW_MODE_RUNNING || entry == nullptr || ReadU16LE(entry + WVP_OBJECT) == 0xFFFF) return;
  ConfigureInputDevices(entry[WVP_INPUT_SETTINGS]);
  OrthoDepth = 0;
  // The top three bits hold the preset view plus one, with 0 for none: a flag byte of 0x60 gives
  // 3, which is view 2.
  const int preset = entry[WVP_FLAGS] >> 5;
  if (preset < 1 || preset > 6) return;
  PresetView = static_cast<std::uint16_t>(preset - 1);
  OrthoShift = static_cast<std::uint16_t>(ReadU16LE(entry + WVP_KEY_WORD) >> 12);
  if (OrientationKeyCount(entry, length) == 0) return;
  // The orientation keys lie behind the position keys. Only an angle key supplies a depth; with
  // any other kind OrthoDepth stays 0 and no preset view is on.
  const std::uint8_t* key = entry + WVP_KEYS + PositionKeyCount(entry, length) * WVP_POSITION_KEY_SIZE;
  if (ReadU16LE(key + 2) == KEY_ANGLES) OrthoDepth = ReadI16LE(key + 8);
}

void ToggleLock() {
  if (!Local() || !CommandMayAct(Code())) return;
  static constexpr std::uint8_t kBits[3] = {4, 2, 1};
  // Flips one axis, so the same command locks and unlocks it. The bits run from x down to z in the
  // order of the codes.
  Cam().vplock ^= kBits[Code() - COMMAND_LOCK_X];
}

void Zoom() {
  if (!Local()) return;
  ViewpointRecord& c = Cam();
  if (Code() == COMMAND_ZOOM_OUT) {
    // Seven eighths out and eight sevenths in undo each other apart from rounding: 1024 goes to
    // 896 and back. The bounds are tested before the step, so zoom can end a little past them, at
    // 224 or about 18700, which still fits 16 bits.
    if (c.zoom >= 256) c.zoom = static_cast<std::int16_t>(c.zoom * 7 >> 3);
  } else if (c.zoom < 16384) {
    c.zoom = static_cast<std::int16_t>(c.zoom * 8 / 7);
  }
  CameraMoved();
}

void StepBackdropMode() {
  if (!Local()) return;
  const std::uint32_t now = ReadTickCounter();
  // The unsigned difference stays right when the tick counter wraps.
  if (g_backdrop_stepped && now - g_last_backdrop < kBackdropPeriod) return;
  g_backdrop_stepped = true;
  g_last_backdrop = now;
  int mode = BackdropMode + 1;
  // Modes 4 and 5 need a backdrop in the camera's record; without one, mode 3 is followed by 0.
  if (mode > 5 || (mode >= 4 && Cam().backdrop < 0)) mode = 0;
  BackdropMode = static_cast<std::uint8_t>(mode);
}

void StepDetailBias() {
  if (!Local() || !CommandMayAct(COMMAND_DETAIL_BIAS)) return;
  // Runs from -10 to 10 and then starts again at -10.
  DetailBias = static_cast<std::int16_t>(DetailBias >= 10 ? -10 : DetailBias + 1);
}

struct SteeringRange {
  int first, last;
  CommandHandler handler;
};
// Both ends of a range belong to it. Several handlers compute an offset from the first code and
// index a table with it, so a range must not grow without its handler. Where ranges overlap, the
// later row wins.
constexpr SteeringRange kSteering[] = {
    {COMMAND_FIRST_OBJECT_TURN, COMMAND_LAST_OBJECT_TURN, TurnObject},
    {COMMAND_FIRST_OBJECT_PUSH, COMMAND_LAST_OBJECT_PUSH, PushObject},
    {COMMAND_FIRST_OBJECT_DRIVE, COMMAND_LAST_OBJECT_DRIVE, DriveObject},
    {COMMAND_MOVE_Y_PLUS, COMMAND_MOVE_Z_MINUS, MoveAlongAxes},
    {COMMAND_FIRST_TENTH_VIEWPOINT, COMMAND_LAST_TENTH_VIEWPOINT, GoToWorldViewpoint},
    {COMMAND_FIRE, COMMAND_FIRE, FireFromObject},
    {COMMAND_RELEASE_OBJECT, COMMAND_RELEASE_OBJECT, ReleaseObject},
    {COMMAND_TRIGGER, COMMAND_TRIGGER, TriggerObject},
    {COMMAND_SHOWN_PATH, COMMAND_SHOWN_PATH, ToggleShownPath},
    {COMMAND_RESTART, COMMAND_RESTART, Restart},
    {COMMAND_LEVEL_VIEW, COMMAND_ROLL_MINUS, Turn},
    {COMMAND_CYCLE_ANGLE_STEP, COMMAND_CYCLE_ANGLE_STEP, CycleStep},
    {COMMAND_MOVE_RIGHT, COMMAND_MOVE_BACK, MoveRelative},
    {COMMAND_TURN_ROUND, COMMAND_TURN_ROUND, Turn},
    {COMMAND_STATION_VIEWPOINT, COMMAND_STATION_VIEWPOINT, GoToWorldViewpoint},
    {COMMAND_MOVE_UP, COMMAND_MOVE_DOWN, MoveUpDown},
    {COMMAND_LEVEL_RIGHT, COMMAND_LEVEL_LEFT, MoveSideways},
    {COMMAND_LEVEL_FORWARD, COMMAND_LEVEL_BACK, MoveLevel},
    {COMMAND_CYCLE_STEP, COMMAND_CYCLE_STEP, CycleStep},
    {COMMAND_ORBIT_PITCH_PLUS, COMMAND_ORBIT_YAW_PLUS, OrbitCamera},
    {COMMAND_PRESET_FIRST_AXIS_PLUS, COMMAND_PRESET_SECOND_AXIS_MINUS, MoveInPresetPlane},
    {COMMAND_FIRST_SINGLE_VIEWPOINT, COMMAND_LAST_SINGLE_VIEWPOINT, GoToWorldViewpoint},
    {COMMAND_DETACH, COMMAND_DETACH, Detach},
    {COMMAND_DETAIL_BIAS, COMMAND_DETAIL_BIAS, StepDetailBias},
    {COMMAND_NEXT_VIEWPOINT, COMMAND_NEXT_VIEWPOINT, NextViewpoint},
    {COMMAND_LOCK_X, COMMAND_LOCK_Z, ToggleLock},
    {COMMAND_ZOOM_OUT, COMMAND_ZOOM_IN, Zoom},
    {COMMAND_NEXT_BACKDROP, COMMAND_NEXT_BACKDROP, StepBackdropMode},
    {COMMAND_FIRST_VIEWPOINT, COMMAND_LAST_VIEWPOINT, GoToWorldViewpoint},
    {COMMAND_FIRST_TRIGGER_BIT, COMMAND_LAST_TRIGGER_BIT, TriggerObject},
    {COMMAND_FIRST_PRESET_VIEW, COMMAND_LAST_PRESET_VIEW, EnterPresetView},
    {COMMAND_END_PRESET_VIEW, COMMAND_END_PRESET_VIEW, EndPresetView},
};

}  // namespace

void AddSteeringCommands() {
  for (const SteeringRange& range : kSteering) {
    for (int code = range.first; code <= range.last; ++code) CommandTable[code] = range.handler;
  }
}

void ResetSteeringState() {
  Orbit = OrbitState{-1, 0, 0, 0, {0, 0, 0}, 0};
  SavedOrthoDepth = kPresetDepth;
  SavedOrthoShift = kPresetShift;
  // These entries are 10000 and 911. Only the indexes are set here, not MovementStep and
  // RotationStep, so the two must be kept in agreement elsewhere.
  MovementStepIndex = 5;
  RotationStepIndex = 2;
  std::memset(PickedObjects, 0, sizeof PickedObjects);
  g_path_toggled = false;
  g_backdrop_stepped = false;
}

namespace {
// Runs the reset while the program's globals are initialised, so the state is usable before anyone
// calls ResetSteeringState. The variables it sets are defined above it in the same file.
const bool g_steering_ready = [] {
  ResetSteeringState();
  return true;
}();
}  // namespace
