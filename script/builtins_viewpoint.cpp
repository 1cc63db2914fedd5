// The camera, viewpoint, palette and input-settings built-ins, and the world
// clock's time and date. The camera fields are handed out as references into
// the frame's camera record, so a script that writes `xview` moves the camera
// for the rest of the frame and the frames after.
#include <cstddef>

#include "engine/camera.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/frame_cycle.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/world_clock.h"
#include "include/little_endian.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/script_machine.h"

namespace {

constexpr std::uint16_t REF_READ_SHORT = 0x41;
constexpr std::uint16_t REF_READ_CHAR = 0x40;
constexpr std::uint16_t REF_LONG = 0x63;
constexpr std::uint16_t REF_ANGLE = 0x62;
constexpr std::uint16_t REF_UCHAR = 0x68;
constexpr std::uint8_t VIEW_MODE_RUNNING = 16;
constexpr int GAUGE_SIZE = 20;
constexpr std::uint16_t NO_PATH = 0xFFFF;

// Field `offset` (x 0, y 2, width 4, height 6) of gauge n (from 1) of the
// current viewpoint, read-only.
void PushGaugeField(int offset) {
  auto n = static_cast<std::int32_t>(PopInteger());
  ViewpointRecord* record = ViewpointAt(CurrentViewpoint);
  if (record == nullptr || n < 1 || n > record->gaugecount) return PushEntry(REF_READ_SHORT, 0);
  auto* gauge = reinterpret_cast<std::uint8_t*>(record) + sizeof(ViewpointRecord) + GAUGE_SIZE * (n - 1);
  PushReferenceTo(REF_READ_SHORT, gauge + offset);
}

// A word of the shown world viewpoint's entry, read-only.
void PushEntryWord(int offset) {
  std::uint8_t* entry = StationWorldViewpoint();
  if (entry == nullptr) return PushEntry(REF_READ_SHORT, 0);
  PushReferenceTo(REF_READ_SHORT, entry + offset);
}

// Assigns three clock values through the three references on the stack, the
// first (deepest) first, as `=` does; all three must be writable references.
void AssignThree(std::int32_t first, std::int32_t second, std::int32_t third) {
  if (!HaveEntries(3)) return;
  ScriptMachineState& m = ScriptMachine;
  int d = m.valueDepth - 3;
  std::uint16_t types[3] = {m.valueTypes[d], m.valueTypes[d + 1], m.valueTypes[d + 2]};
  std::uint32_t targets[3] = {m.values[d], m.values[d + 1], m.values[d + 2]};
  m.valueDepth = static_cast<std::int16_t>(d);
  constexpr std::uint16_t kWritableReference = SCRIPT_TYPE_REFERENCE | SCRIPT_TYPE_WRITABLE;
  for (std::uint16_t t : types) {
    if ((t & kWritableReference) != kWritableReference) {
      m.status = SCRIPT_TYPE_MISMATCH;
      return;
    }
  }
  const std::int32_t values[3] = {first, second, third};
  for (int i = 0; i < 3 && m.status > 0; ++i) {
    std::int16_t depth = m.valueDepth;
    PushEntry(types[i], targets[i]);
    PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(values[i]));
    HandleAssign();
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
  CurrentPalette = 0xFFFF;
  SelectPalette(n - 1);
}

void HandlePaletteShown() {
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(static_cast<std::int16_t>(CurrentPalette) + 1));
}

void HandleGetViewpoint() {
  int station = CurrentStation;
  std::int32_t shown = -1;
  if (station >= 0 && station < STATION_LIMIT) shown = static_cast<std::int16_t>(StationViewpoints[station]);
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(shown + 1));
}

void HandleSetViewpoint() {
  auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0 || n < 1) return;
  GoToViewpoint(n - 1);
  if (LocalStation == CurrentStation && ViewModeByte == VIEW_MODE_RUNNING) {
    const std::uint8_t* entry = StationWorldViewpoint();
    if (entry != nullptr && ReadU16LE(entry + WVP_OBJECT) != NO_PATH) StepViewpointPath();
  }
  ViewpointCalls.setViewpointButtons(static_cast<std::uint16_t>(n - 1));
}

void HandleSetInputType() {
  auto t = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0 || t < 0) return;
  ConfigureInputDevices(t);
}

void HandleViewAttachment() { PushEntryWord(WVP_OBJECT); }
void HandleViewControl() { PushEntryWord(WVP_CONTROLLED); }
void HandleInputType() { PushReferenceTo(REF_READ_CHAR, &CurrentInputSettings); }

void HandleXView() { PushReferenceTo(REF_LONG, &CameraRecord.xview); }
void HandleYView() { PushReferenceTo(REF_LONG, &CameraRecord.yview); }
void HandleZView() { PushReferenceTo(REF_LONG, &CameraRecord.zview); }
void HandleXViewR() { PushReferenceTo(REF_ANGLE, &CameraRecord.xviewr); }
void HandleYViewR() { PushReferenceTo(REF_ANGLE, &CameraRecord.yviewr); }
void HandleZViewR() { PushReferenceTo(REF_ANGLE, &CameraRecord.zviewr); }
void HandleXVOff() { PushReferenceTo(REF_LONG, &CameraRecord.xvoff); }
void HandleYVOff() { PushReferenceTo(REF_LONG, &CameraRecord.yvoff); }
void HandleZVOff() { PushReferenceTo(REF_LONG, &CameraRecord.zvoff); }
void HandleXVROff() { PushReferenceTo(REF_ANGLE, &CameraRecord.xvroff); }
void HandleYVROff() { PushReferenceTo(REF_ANGLE, &CameraRecord.yvroff); }
void HandleZVROff() { PushReferenceTo(REF_ANGLE, &CameraRecord.zvroff); }
void HandleViewLock() { PushReferenceTo(REF_UCHAR, &CameraRecord.vplock); }

void HandleTime() {
  AssignThree(WorldClock.hour.load(), WorldClock.minute.load(), WorldClock.second.load());
}

void HandleDate() {
  AssignThree(WorldClock.day.load(), WorldClock.month.load() + 1, WorldClock.year.load());
}
