// A library that works on the running world as a world's own tool library
// would: at frame numbers the environment variable ORVANE_TEST_EDITS names it
// changes a sound of the world (ReplaceSound, service slot 405), edits the
// configuration's viewpoints, gauges and pointer zones, empties parts or
// posts a command event, as a key binding would. The variable holds steps
// "FRAME:ACTION" separated by spaces; an action is a word of the table below
// or a command code in decimal. The steps are taken once: a world change that
// loads the library again finds none.
#include <cstdlib>
#include <cstring>

#include "engine/viewpoint_record.h"
#include "libclient/client_layer.h"

namespace {

// A named action; a command code is posted instead.
void ChangeSound();
void AddView();
void DropView();
void AddGauge();
void DropGauge();
void AddZone();
void DropZone();

struct Action {
  const char* name;
  void (*run)();
};
const Action kActions[] = {
    {"sound", ChangeSound},
    {"view", AddView},
    {"dropview", DropView},
    {"gauge", AddGauge},
    {"dropgauge", DropGauge},
    {"zone", AddZone},
    {"dropzone", DropZone},
    {"newworld", [] { SvcNewWorldPart(); }},
    {"newshapes", [] { SvcNewShapePart(); }},
    {"newpalette", [] { SvcNewPalettePart(); }},
    {"newsprites", [] { SvcNewSpritePart(); }},
    {"newresources", [] { SvcNewResourcePart(); }},
    {"newmessages", [] { SvcNewMessagePart(); }},
    {"newsounds", [] { SvcNewSoundPart(); }},
    {"saveworldpart", [] { SvcSaveWorldPart(); }},
    {"savepreferences", [] { SvcSavePreferences(); }},
};

struct Step {
  long frame;
  long command;          // when no action is named
  const Action* action;  // null: post the command
};
Step g_steps[48];
int g_count = 0;
long g_frame = 0;

// A 13-byte sound: one silent sample.
std::uint8_t g_sound[13] = {0, 0, 13, 0, 0, 0, 64, 0, 3, 0, 0, 0, 0};

// A viewpoint record of 119 bytes (made at the library's start).
std::uint8_t g_view[119];
std::int16_t g_addedView = -1;
// A gauge of 20 bytes: a bar at 10, 10 watching variable 0.
std::uint8_t g_gauge[20] = {10, 0, 10, 0, 60, 0, 8, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// A pointer zone of 24 bytes: the display's top left quarter.
std::uint8_t g_zone[24] = {0, 0, 0, 0, 100, 0, 100, 0};

void ChangeSound() { ReplaceSound(g_sound, "Tool", 0); }
void AddView() { g_addedView = AddViewpointEntry(g_view, 1); }
void DropView() {
  if (g_addedView > 0) DeleteViewpointEntry(g_addedView);
}
void AddGauge() { AddGaugeEntry(g_gauge, 1, 1); }
void DropGauge() { RemoveGaugeEntry(1, 1); }
void AddZone() { AddPointerZoneEntry(g_zone, 0, 0x7FFF); }
void DropZone() { RemovePointerZoneEntry(0, 0); }

void ReadSteps() {
  const char* text = std::getenv("ORVANE_TEST_EDITS");
  while (text != nullptr && *text != 0 && g_count < 48) {
    char* end = nullptr;
    const long frame = std::strtol(text, &end, 10);
    if (end == text || *end != ':') return;
    text = end + 1;
    long command = -1;
    const Action* action = nullptr;
    for (const Action& a : kActions) {
      const std::size_t n = std::strlen(a.name);
      if (std::strncmp(text, a.name, n) == 0 && (text[n] == 0 || text[n] == ' ')) action = &a;
    }
    if (action != nullptr) {
      text += std::strlen(action->name);
    } else {
      command = std::strtol(text, &end, 10);
      if (end == text) return;
      text = end;
    }
    g_steps[g_count++] = Step{frame, command, action};
    while (*text == ' ') ++text;
  }
}

void FrameEnd() {
  ++g_frame;
  for (int i = 0; i < g_count; ++i) {
    if (g_steps[i].frame != g_frame) continue;
    if (g_steps[i].action != nullptr) {
      g_steps[i].action->run();
    } else {
      SvcPostWorldEvent(0x46000000u + static_cast<std::uint32_t>(g_steps[i].command), 0);
    }
  }
  HookFrameEnd();
}

}  // namespace

std::int16_t LibraryInit() {
  // The view: the whole display but not shown, keeping the world's key
  // table, with no background picture, zones or backdrop of its own, at the
  // chain's end.
  ViewpointRecord v{};
  v.winflags = WIN_FULL | WIN_ASPECT | WIN_OFF;
  v.zoom = 8192;
  v.backpicture = -1;
  v.zonerecord = -1;
  v.keyrecord = static_cast<std::int16_t>(0xFFFE);
  v.nextwin = -1;
  v.backdrop = -1;
  static_assert(sizeof v == sizeof g_view);
  std::memcpy(g_view, &v, sizeof v);
  ReadSteps();
  unsetenv("ORVANE_TEST_EDITS");
  LiveServiceRecord()->slot[ServiceSlot::HookFrameEnd] = reinterpret_cast<void*>(&FrameEnd);
  return 0;
}

std::int16_t LibraryExit() { return 0; }
