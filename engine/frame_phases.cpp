#include "engine/frame_phases.h"

namespace {

// The engine's viewpoint table and current viewpoint.
ViewpointRecord* TableViewpoint(std::uint16_t n) { return ViewpointAt(n); }
std::uint16_t TableCurrentViewpoint() { return CurrentViewpoint; }
std::uint8_t* NoWorld() { return nullptr; }
void NoObjectPhase(std::uint8_t*) {}
std::uint16_t NoObject(int, int) { return 0; }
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
      .worldRoot = NoWorld,
      .updateObjectMotion = NoObjectPhase,
      .runObjectScripts = NoObjectPhase,
      .pickObjectAt = NoObject,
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
      .timingTemplate = NoTemplate,
      .triangleCount = NoTriangles,
      .removeInputMessages = Nothing,
};

}  // namespace

// Constant-initialised, so the defaults hold before any other initialiser runs.
constinit FramePhases FrameCalls = kDefaultPhases;

void ResetFramePhases() { FrameCalls = kDefaultPhases; }
