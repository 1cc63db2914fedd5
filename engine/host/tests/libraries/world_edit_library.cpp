// A library that works on the running world as a world's own tool library
// would: at frame numbers the environment variable ORVANE_TEST_EDITS names it
// changes a sound of the world (ReplaceSound, service slot 405) or posts a
// command event, as a key binding would. The variable holds steps
// "FRAME:ACTION" separated by spaces; an action is "sound" or a command
// code in decimal. The steps are taken once: a world change that loads the
// library again finds none.
#include <cstdlib>
#include <cstring>

#include "libclient/client_layer.h"

namespace {

struct Step {
  long frame;
  long command;  // -1: change a sound
};
Step g_steps[16];
int g_count = 0;
long g_frame = 0;

// A 13-byte sound: one silent sample.
std::uint8_t g_sound[13] = {0, 0, 13, 0, 0, 0, 64, 0, 3, 0, 0, 0, 0};

void ReadSteps() {
  const char* text = std::getenv("ORVANE_TEST_EDITS");
  while (text != nullptr && *text != 0 && g_count < 16) {
    char* end = nullptr;
    const long frame = std::strtol(text, &end, 10);
    if (end == text || *end != ':') return;
    text = end + 1;
    long command = -1;
    if (std::strncmp(text, "sound", 5) == 0) {
      text += 5;
    } else {
      command = std::strtol(text, &end, 10);
      if (end == text) return;
      text = end;
    }
    g_steps[g_count++] = Step{frame, command};
    while (*text == ' ') ++text;
  }
}

void FrameEnd() {
  ++g_frame;
  for (int i = 0; i < g_count; ++i) {
    if (g_steps[i].frame != g_frame) continue;
    if (g_steps[i].command < 0) {
      ReplaceSound(g_sound, "Tool", 0);
    } else {
      SvcPostWorldEvent(0x46000000u + static_cast<std::uint32_t>(g_steps[i].command), 0);
    }
  }
  HookFrameEnd();
}

}  // namespace

std::int16_t LibraryInit() {
  ReadSteps();
  unsetenv("ORVANE_TEST_EDITS");
  LiveServiceRecord()->slot[ServiceSlot::HookFrameEnd] = reinterpret_cast<void*>(&FrameEnd);
  return 0;
}

std::int16_t LibraryExit() { return 0; }
