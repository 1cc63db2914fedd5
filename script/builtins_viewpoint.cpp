// The camera, viewpoint, palette and input-settings built-ins, and the world
// clock's time and date. The camera fields are handed out as references into
// the frame's camera record, so a script that writes `xview` moves the camera
// for the rest of the frame and the frames after.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/camera.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "engine/frame_cycle.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/world_clock.h"
#include "include/little_endian.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/script_machine.h"
#include "script/script_world.h"

namespace {

// Gauge entries lie back to back straight after the ViewpointRecord, so gauge n starts GAUGE_SIZE
// * (n - 1) bytes past its end: the height of gauge 3 is at 40 + 6 = 46.
constexpr int GAUGE_SIZE = 20;
constexpr std::uint16_t NO_PATH = 0xFFFF;

// Field `offset` (x 0, y 2, width 4, height 6) of gauge n (from 1) of the
// current viewpoint, read-only.
void PushGaugeField(int offset) {
  auto n = static_cast<std::int32_t>(PopInteger());
  ViewpointRecord* record = ViewpointAt(CurrentViewpoint);
  // A missing viewpoint or a number outside 1..gaugecount still pushes one entry, a read-only
  // reference with address 0, so the calling expression finds its operand on the stack.
  if (record == nullptr || n < 1 || n > record->gaugecount) return PushEntry(REF_READ_ONLY_SHORT, 0);
  auto* gauge = reinterpret_cast<std::uint8_t*>(record) + sizeof(ViewpointRecord) + GAUGE_SIZE * (n - 1);
  PushReferenceTo(REF_READ_ONLY_SHORT, gauge + offset);
}

// A word of the shown world viewpoint's entry, read-only.
void PushEntryWord(int offset) {
  std::uint8_t* entry = StationWorldViewpoint();
  if (entry == nullptr) return PushEntry(REF_READ_ONLY_SHORT, 0);
  PushReferenceTo(REF_READ_ONLY_SHORT, entry + offset);
}

// Assigns three clock values through the three references on the stack, the
// first (deepest) first, as `=` does; all three must be writable references.
void AssignThree(std::int32_t first, std::int32_t second, std::int32_t third) {
  if (!HaveEntries(3)) return;
  ScriptMachineState& m = ScriptMachine;
  // Types and targets are copied out before the depth drops, because the pushes in the loop below
  // reuse these same stack slots.
  int d = m.valueDepth - 3;
  std::uint16_t types[3] = {m.valueTypes[d], m.valueTypes[d + 1], m.valueTypes[d + 2]};
  std::uint32_t targets[3] = {m.values[d], m.values[d + 1], m.values[d + 2]};
  m.valueDepth = static_cast<std::int16_t>(d);
  constexpr std::uint16_t kWritableReference = SCRIPT_TYPE_REFERENCE | SCRIPT_TYPE_WRITABLE;
  // All three types are checked before the first store, so a bad third reference cannot leave the
  // first two variables changed. Both bits must be set: a reference that is not writable is a
  // mismatch too.
  for (std::uint16_t t : types) {
    if ((t & kWritableReference) != kWritableReference) {
      m.status = SCRIPT_TYPE_MISMATCH;
      return;
    }
  }
  const std::int32_t values[3] = {first, second, third};
  // A failed assignment ends the loop through the status, and the remaining targets keep their old
  // values.
  for (int i = 0; i < 3 && m.status > 0; ++i) {
    std::int16_t depth = m.valueDepth;
    PushEntry(types[i], targets[i]);
    PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(values[i]));
    HandleAssign();
    // If the assignment left one entry above the starting depth, it is dropped, so the next round
    // starts from the same depth and no result stays behind for the script.
    if (m.valueDepth == depth + 1) PopRaw();
  }
}

}  // namespace

void HandleGaugeX() { PushGaugeField(0); }
void HandleGaugeY() { PushGaugeField(2); }
void HandleGaugeWidth() { PushGaugeField(4); }
void HandleGaugeHeight() { PushGaugeField(6); }

void HandlePalette() {
  auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0 || n < 1) return;
  // While this value stands, HandlePaletteShown reports 0. Scripts count palettes from 1 and
  // SelectPalette from 0, hence n - 1.
  CurrentPalette = 0xFFFF;
  SelectPalette(n - 1);
}

void HandlePaletteShown() {
  // The signed cast turns 0xFFFF into -1, so no palette gives 0, while stored palette 4 gives 5.
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(static_cast<std::int16_t>(CurrentPalette) + 1));
}

void HandleGetViewpoint() {
  int station = CurrentStation;
  // A station out of range keeps -1 and reports 0. The signed cast below gives the same answer for
  // a stored 0xFFFF.
  std::int32_t shown = -1;
  if (StationInRange(station)) shown = static_cast<std::int16_t>(StationViewpoints[station]);
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(shown + 1));
}

void HandleSetViewpoint() {
  auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0 || n < 1) return;
  GoToViewpoint(n - 1);
  // The path is stepped only for the local station in the running view mode. The entry is fetched
  // after GoToViewpoint, so the test sees the entry the station has by then, and NO_PATH in its
  // object word skips the step.
  if (LocalStation == CurrentStation && ViewModeByte == VIEW_MODE_RUNNING) {
    const std::uint8_t* entry = StationWorldViewpoint();
    if (entry != nullptr && ReadU16LE(entry + WVP_OBJECT) != NO_PATH) StepViewpointPath();
  }
  // The buttons are updated whatever the station and view mode, with the number counted from 0.
  ViewpointCalls.setViewpointButtons(static_cast<std::uint16_t>(n - 1));
}

void HandleSetInputType() {
  auto t = static_cast<std::int32_t>(PopInteger());
  // Zero is a valid input type here, unlike palette and viewpoint numbers, which start at 1.
  if (ScriptMachine.status <= 0 || t < 0) return;
  ConfigureInputDevices(t);
}

void HandleViewAttachment() { PushEntryWord(WVP_OBJECT); }
void HandleViewControl() { PushEntryWord(WVP_CONTROLLED); }
void HandleInputType() { PushReferenceTo(REF_READ_ONLY_CHAR, &ProportionalSelector); }

void HandleXView() { PushReferenceTo(REF_WRITABLE_LONG, &CameraRecord.xview); }
void HandleYView() { PushReferenceTo(REF_WRITABLE_LONG, &CameraRecord.yview); }
void HandleZView() { PushReferenceTo(REF_WRITABLE_LONG, &CameraRecord.zview); }
void HandleXViewR() { PushReferenceTo(REF_WRITABLE_ANGLE, &CameraRecord.xviewr); }
void HandleYViewR() { PushReferenceTo(REF_WRITABLE_ANGLE, &CameraRecord.yviewr); }
void HandleZViewR() { PushReferenceTo(REF_WRITABLE_ANGLE, &CameraRecord.zviewr); }
void HandleXVOff() { PushReferenceTo(REF_WRITABLE_LONG, &CameraRecord.xvoff); }
void HandleYVOff() { PushReferenceTo(REF_WRITABLE_LONG, &CameraRecord.yvoff); }
void HandleZVOff() { PushReferenceTo(REF_WRITABLE_LONG, &CameraRecord.zvoff); }
void HandleXVROff() { PushReferenceTo(REF_WRITABLE_ANGLE, &CameraRecord.xvroff); }
void HandleYVROff() { PushReferenceTo(REF_WRITABLE_ANGLE, &CameraRecord.yvroff); }
void HandleZVROff() { PushReferenceTo(REF_WRITABLE_ANGLE, &CameraRecord.zvroff); }
void HandleViewLock() { PushReferenceTo(REF_WRITABLE_UCHAR, &CameraRecord.vplock); }

void HandleTime() {
  AssignThree(WorldClock.hour.load(), WorldClock.minute.load(), WorldClock.second.load());
}

void HandleDate() {
  // The clock counts months from 0, so a stored 0 is assigned as 1; day and year go out as they
  // are.
  AssignThree(WorldClock.day.load(), WorldClock.month.load() + 1, WorldClock.year.load());
}

// ---- vinside --------------------------------------------------------------

namespace {

// Three 16-bit angles start at byte 4 and three 32-bit centre coordinates at byte 18. The centre
// ends at 18 + 12 = 30, the least size a usable record can have.
constexpr int ROTATION_ANGLES_AT = 4;
constexpr int ROTATION_CENTRE_AT = 18;
constexpr int ROTATION_RECORD_BYTES = 30;
constexpr std::int32_t kLargestRotated = 18689;

// An object record reached through a parent link, or null when the link
// does not lead to a whole record in the world's memory.
const std::uint8_t* LinkedObjectRecord(std::uint32_t address) {
  // The status is put back after the lookup, so a bad parent link only ends the chain and does not
  // become a script error.
  std::int16_t status = ScriptMachine.status;
  const std::uint8_t* record = ScriptReferenceTarget(address, OBJECT_RECORD_SIZE, SCRIPT_ACCESS_READ);
  ScriptMachine.status = status;
  return record;
}

void ReadTriple(const std::uint8_t* p, std::int32_t v[3]) {
  for (int i = 0; i < 3; ++i) v[i] = ReadI32LE(p + 4 * i);
}

// Turns `point` about `m` by the inverse of the object's rotation: the
// difference is halved until the rotation's 2.14 products cannot overflow,
// then scaled back.
void TurnAbout(std::int32_t point[3], const std::int32_t m[3], const std::uint8_t* rotation) {
  // Negation wraps in 16 bits: 0x4000 becomes 0xC000.
  auto a = static_cast<std::uint16_t>(0u - ReadU16LE(rotation + ROTATION_ANGLES_AT));
  auto b = static_cast<std::uint16_t>(0u - ReadU16LE(rotation + ROTATION_ANGLES_AT + 2));
  auto c = static_cast<std::uint16_t>(0u - ReadU16LE(rotation + ROTATION_ANGLES_AT + 4));
  std::int16_t matrix[MATRIX_ELEMENTS];
  // Objects turn by Ry Rx Rz; the camera's order Rz Rx Ry with the angles
  // negated is exactly its inverse.
  std::uint16_t code = RotationMatrix(a, b, c, matrix);
  std::int32_t d[3];
  // Unsigned arithmetic lets a difference beyond 32 bits wrap, where signed overflow would be
  // undefined. The sums further down do the same.
  for (int i = 0; i < 3; ++i) d[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(point[i]) - static_cast<std::uint32_t>(m[i]));
  int k = 0;
  auto largest = [&] {
    std::int64_t most = 0;
    // The magnitude is taken in 64 bits because the negated lowest 32-bit value does not fit in
    // 32.
    for (std::int32_t x : d) most = std::max<std::int64_t>(most, x < 0 ? -static_cast<std::int64_t>(x) : x);
    return most;
  };
  // All three components are halved together, which keeps the direction. With a largest component
  // of 100000 the steps are 50000, 25000 and 12500, so k is 3 and the turned result is shifted
  // left by 3; the low bits lost on the way stay lost.
  while (largest() >= kLargestRotated) {
    for (std::int32_t& x : d) x >>= 1;
    ++k;
  }
  TransformPoint(d, matrix, code);
  for (int i = 0; i < 3; ++i)
    point[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(m[i]) + (static_cast<std::uint32_t>(d[i]) << k));
}

}  // namespace

// Instead of turning the box, this undoes each rotation of the chain on the point, so the last
// test is a plain comparison along the axes. The caller must pass a whole object record, since
// parent, position and size are read from it directly.
bool PointInObjectBox(const std::int32_t p[3], const std::uint8_t* object) {
  // The chain from the object up to the root, walked back down.
  std::vector<const std::uint8_t*> chain;
  // The limit on the chain's length ends the walk when parent links form a loop.
  for (const std::uint8_t* r = object; r != nullptr && chain.size() < OBJECT_NUMBER_LIMIT;
       r = LinkedObjectRecord(ReadU32LE(r + OBJECT_PARENT)))
    chain.push_back(r);
  std::int32_t point[3] = {p[0], p[1], p[2]};
  std::int32_t origin[3] = {0, 0, 0};
  // The root comes first because each position is added to the origin its parent has reached, and
  // the parents' turns must be undone before the child's.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::uint8_t* r = *it;
    std::int32_t position[3];
    ReadTriple(r + OBJECT_POSITION, position);
    const std::uint8_t* rotation = ObjectAttributeRecord(ReadU16LE(r + OBJECT_NUMBER), SLOT_ROTATION);
    // The word at byte 2 is the record's size. A record too short to hold the centre counts as no
    // rotation.
    if (rotation != nullptr && ReadU16LE(rotation + 2) < ROTATION_RECORD_BYTES) rotation = nullptr;
    if (rotation != nullptr) {
      std::int32_t centre[3], m[3];
      ReadTriple(rotation + ROTATION_CENTRE_AT, centre);
      for (int i = 0; i < 3; ++i) {
        origin[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin[i]) + static_cast<std::uint32_t>(position[i]));
        // The centre is relative to the object's own origin: origin 1000, position 200 and centre
        // 50 turn the point about 1250. Only the point turns; the origin stays a plain sum.
        m[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin[i]) + static_cast<std::uint32_t>(centre[i]));
      }
      TurnAbout(point, m, rotation);
    } else if (ReadU32LE(r + OBJECT_OPTIONS) & OPTION_ABSOLUTE) {
      // The option is looked at only without a usable rotation. The position then replaces the sum
      // so far, while turns already undone on the point remain.
      for (int i = 0; i < 3; ++i) origin[i] = position[i];
    } else {
      for (int i = 0; i < 3; ++i)
        origin[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin[i]) + static_cast<std::uint32_t>(position[i]));
    }
  }
  std::int32_t size[3];
  ReadTriple(object + OBJECT_SIZE, size);
  for (int i = 0; i < 3; ++i) {
    // The 64-bit sum cannot overflow. Both faces belong to the box: origin 100 with size 50
    // accepts 100 to 150, and a negative size accepts nothing.
    std::int64_t low = origin[i];
    if (point[i] < low || point[i] > low + size[i]) return false;
  }
  return true;
}

void HandleCameraInside() {
  const std::uint8_t* object = PopObjectAttribute(SLOT_OBJECT);
  if (ScriptMachine.status <= 0) return;
  const std::int32_t camera[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
  // The order of the tests matters: null first, then the size word, and only then the box test,
  // which reads the whole record. A missing or short record answers 0.
  bool inside = object != nullptr && ReadU16LE(object + 2) >= static_cast<int>(OBJECT_RECORD_SIZE) &&
                PointInObjectBox(camera, object);
  PushEntry(SCRIPT_TYPE_INTEGER, inside ? 1 : 0);
}
