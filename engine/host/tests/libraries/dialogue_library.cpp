// A library that runs a dialogue through the service record, as a world's
// library does: at the end of its third frame it runs the dialogue named by
// ORVANE_TEST_DIALOGUE (by default "ALERT_ABOUT") through service slot 60,
// saying on standard output when the run starts and what it answered.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libclient/client_layer.h"

namespace {

int g_frames = 0;

// Written straight to the descriptor: the test reads the lines while the
// viewer still runs, whatever the stream buffers hold.
void Say(const char* text) {
  const std::size_t length = std::strlen(text);
  if (write(1, text, length) != static_cast<ssize_t>(length)) return;
}

void FrameEnd() {
  if (++g_frames == 3) {
    const char* name = std::getenv("ORVANE_TEST_DIALOGUE");
    if (name == nullptr || name[0] == 0) name = "ALERT_ABOUT";
    char line[160];
    std::snprintf(line, sizeof line, "running %.64s\n", name);
    Say(line);
    const auto result = CallService<std::uint32_t, const char*>(ServiceSlot::SvcRunNamedDialogue, name);
    std::snprintf(line, sizeof line, "%.64s answered %08X\n", name, static_cast<unsigned>(result));
    Say(line);
  }
  HookFrameEnd();
}

}  // namespace

std::int16_t LibraryInit() {
  Say("TESTDLG.DLL loaded\n");
  LiveServiceRecord()->slot[ServiceSlot::HookFrameEnd] = reinterpret_cast<void*>(&FrameEnd);
  return 0;
}

std::int16_t LibraryExit() { return 0; }
