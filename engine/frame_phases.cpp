#include "engine/frame_phases.h"

#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "engine/object_scripts.h"
#include "world/object_index.h"

namespace {

// The engine's viewpoint table and current viewpoint.
ViewpointRecord* TableViewpoint(std::uint16_t n) { return ViewpointAt(n); }
std::uint16_t TableCurrentViewpoint() { return CurrentViewpoint; }
// The root's ObjectRecord of the world that is set up, or null.
std::uint8_t* WorldRoot() { return ObjectRecordOf(0); }
void NoObjectPhase(std::uint8_t*) {}
// The frame's pick: the object under the point, no object left out.
std::uint16_t PickForFrame(int x, int y) {
  std::uint32_t result = 0;
  PickObjectAt(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), &result, 0xFFFF);
  return static_cast<std::uint16_t>(result);
}
void Nothing() {}
void NoText(std::int16_t, std::int16_t, std::uint16_t, std::uint16_t, std::int16_t, std::uint8_t, std::uint8_t,
            const char*, std::uint8_t) {}
std::uint8_t PresentNormally() { return 0; }
void NoGauges(std::uint16_t) {}
void NoDialogue(std::uint32_t*) {}
const char* NoTemplate() { return nullptr; }
std::uint32_t NoTriangles() { return 0; }

constexpr FramePhases kDefaultPhases{
      .viewpointRecord = TableViewpoint,
      .currentViewpoint = TableCurrentViewpoint,
      .worldRoot = WorldRoot,
      .updateObjectMotion = UpdateObjectMotion,
      .runObjectScripts = RunObjectScripts,
      .pickObjectAt = PickForFrame,
      .renderView = NoObjectPhase,
      .startViewDisplayLists = Nothing,
      .sortDisplayList = Nothing,
      .drawText = NoText,
      .showScriptWindows = Nothing,
      .presentFrame = Nothing,
      .presentMode = PresentNormally,
      .drawBackdrop = Nothing,
      .flushDrawLists = Nothing,
      .updateGauges = NoGauges,
      .keepPointerViewList = Nothing,
      .restorePointerViewList = Nothing,
      .openTimingDialogue = NoDialogue,
      .closeTimingDialogue = Nothing,
      .redrawTimingDialogue = Nothing,
      .timingTemplate = NoTemplate,
      .triangleCount = NoTriangles,
      .removeInputMessages = Nothing,
};

}  // namespace

// Constant-initialised, so the defaults hold before any other initialiser runs.
constinit FramePhases FrameCalls = kDefaultPhases;

void ResetFramePhases() { FrameCalls = kDefaultPhases; }
