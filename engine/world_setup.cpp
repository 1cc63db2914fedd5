/*
 * Brings the engine to a world's starting state. PrepareEngineForWorld clears the global flags and
 * counters, lets the configuration's records restore the ambient level, the viewpoints and the
 * watched variables, then sends the viewpoints through the one shared camera. CurrentStation must
 * be set before that placing, which reads it. StartWorldTimers separately resets the timer bits.
 */
#include "engine/world_setup.h"

#include <cstring>

#include "engine/camera.h"
#include "engine/command_dispatch.h"
#include "engine/engine_settings.h"
#include "engine/frame_cycle.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/watched_variables.h"
#include "engine/world_clock.h"
#include "include/little_endian.h"
#include "world/part_format.h"

namespace {

constexpr std::size_t VIEWPOINT_BODY = 4;
constexpr std::uint16_t WIN_INITIALLY_OFF = 0x8;

void RestoreViewpointRecord(ViewpointRecord* v) {
  if (v->startvp > 99) v->startvp = 0;
  v->worldvp = v->startvp;
  v->xwinsize = static_cast<std::uint16_t>(v->ixwnsize);
  v->ywinsize = static_cast<std::uint16_t>(v->iywnsize);
  v->xwincent = static_cast<std::uint16_t>(v->ixwncent);
  v->ywincent = static_cast<std::uint16_t>(v->iywncent);
  // Only WIN_OFF changes here: set when bit 0x8 is set, cleared otherwise, so a window switched on
  // or off while running returns to its initial state.
  v->winflags = (v->winflags & WIN_INITIALLY_OFF) ? (v->winflags | WIN_OFF)
                                                  : static_cast<std::uint16_t>(v->winflags & ~WIN_OFF);
  FitViewpointToDisplay(v);
}

// Every viewpoint onto its world viewpoint, keeping what the camera takes
// from it, then the camera onto the landing viewpoint's: the first of the
// chain that is neither off nor drawn into a sprite.
void PlaceViewpoints() {
  if (ViewModeByte == VIEW_MODE_WORLD_EDITING && OrthoDepth != 0) return;
  int landing = ViewpointChainHead;
  // The step limit ends a chain that loops back on itself. If no viewpoint qualifies, landing
  // stays at the last one visited.
  for (int n = landing, steps = 0; n >= 0 && steps < VIEWPOINT_TABLE_SIZE; ++steps) {
    landing = n;
    const ViewpointRecord* r = ViewpointAt(n);
    if (r == nullptr || (r->winflags & (WIN_OFF | WIN_SURFACE)) == 0) break;
    n = NextChainViewpoint(n);
  }
  for (int n = ViewpointPointerCount - 1; n >= 0; --n) {
    ViewpointRecord* v = ViewpointAt(n);
    if (v == nullptr) continue;
    LocalWorldViewpoint = NO_WORLD_VIEWPOINT;
    int world = v->startvp;
    if (n == 0) {
      // The built-in viewpoint follows viewpoint 1 (its own start without one).
      if (const ViewpointRecord* first = ViewpointAt(1)) world = first->startvp;
    } else if (n == landing && UserCount > 1) {
      world = CurrentStation;
    }
    // Each pass moves the shared CameraRecord, so its values are copied out before the next pass,
    // and the camera itself has to be placed again after the loop.
    GoToViewpoint(world);
    const ViewpointRecord& c = CameraRecord;
    v->xvoff = c.xvoff, v->yvoff = c.yvoff, v->zvoff = c.zvoff;
    v->xvroff = c.xvroff, v->yvroff = c.yvroff, v->zvroff = c.zvroff;
    v->vplock = c.vplock;
    v->zoom = c.zoom;
    v->worldvp = c.worldvp;
  }
  if (const ViewpointRecord* l = ViewpointAt(landing)) GoToViewpoint(l->startvp);
}

// Entries are 10 bytes: a 16-bit index, a 32-bit value and 32 bits of extras. Variables without an
// entry keep the defaults, and a repeated index takes its last entry. A negative index or a
// cut-off entry ends the list, while an index too large is skipped. A record of length 24 holds
// two entries after its 4-byte head.
void ResetWatchedVariables(const PartRecord& r) {
  std::int32_t* values = WatchedVariables;
  std::uint32_t* extras = WatchedVariableExtras;
  for (int i = 0; i < WATCHED_VARIABLE_COUNT; ++i) {
    values[i] = static_cast<std::int32_t>(0x80000000u);
    extras[i] = 0xFF010000u;
  }
  const std::uint8_t* end = r.head + r.length;
  for (const std::uint8_t* e = r.head + 4; end - e >= 2; e += 10) {
    const std::int16_t index = ReadI16LE(e);
    if (index < 0 || end - e < 10) break;
    if (index >= WATCHED_VARIABLE_COUNT) continue;
    values[index] = ReadI32LE(e + 2);
    extras[index] = ReadU32LE(e + 6);
  }
}

// The configuration records that set-up restores.
void ApplyConfigurationRecords(RecordBytes bank) {
  if (bank.records == nullptr) return;
  RecordWalk walk{bank.records, bank.records + bank.length, true};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    auto* record = const_cast<std::uint8_t*>(r.head);
    if (r.kind == 0 && r.length > 12) {
      // The level is byte 12 of the record, hence the length test above.
      AmbientLevel = record[4 + 8];
      InitialAmbientLevel = AmbientLevel;
    } else if (r.kind == 2 && r.length >= VIEWPOINT_BODY + sizeof(ViewpointRecord)) {
      // Restores in place, changing the configuration bank's own bytes.
      RestoreViewpointRecord(reinterpret_cast<ViewpointRecord*>(record + VIEWPOINT_BODY));
    } else if (r.kind == 16) {
      ResetWatchedVariables(r);
    }
  }
}

}  // namespace

void PrepareEngineForWorld(RecordBytes configuration) {
  std::memset(GlobalFlags, 0, sizeof GlobalFlags);
  std::memset(GlobalCounters, 0, sizeof GlobalCounters);
  FrameTimerFlags = 0;
  ApplyConfigurationRecords(configuration);
  for (int i = 0; i < STATION_LIMIT; ++i) StationViewpoints[i] = static_cast<std::uint16_t>(i);
  CurrentStation = LocalStation;
  PlaceViewpoints();
  if (UserCount > 1 && StationInRange(CurrentStation)) {
    SetStationViewpoint(CurrentStation, static_cast<std::uint16_t>(CurrentStation));
    // Set after PlaceViewpoints, which overwrites LocalWorldViewpoint for each viewpoint it
    // places.
    LocalWorldViewpoint = static_cast<std::uint8_t>(CurrentStation);
  }
}

void StartWorldTimers() {
  // A plain store drops request bits still waiting: 0x06 becomes 0x01.
  TimerFlags.store(1);
  FrameTimerFlags = 1;
}
