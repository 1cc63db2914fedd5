// A library that opens dialogues as a world's library does, at the end of
// its third frame: with ORVANE_TEST_EVENT (a hexadecimal event code) it posts
// that event to the world (service slot 69), as a key of the key table would,
// and from then on says every fifth frame that ends; otherwise it runs the
// dialogue ORVANE_TEST_DIALOGUE names (by default "ALERT_ABOUT") through
// service slot 60 and says what the run answered. With ORVANE_TEST_WATCH it
// opens nothing and says, every fifth frame from the first, the frame's
// number, the view flags and the world's counter 3 (where a test world's
// scripts leave what their dialogues answered), for a test that opens
// dialogues by the world's keys and watches what they change.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libclient/client_layer.h"

namespace {

constexpr int WATCHED_COUNTER = 3;

int g_frames = 0;
bool g_posted = false;

// Written straight to the descriptor: the test reads the lines while the
// viewer still runs, whatever the stream buffers hold.
void Say(const char* text) {
  const std::size_t length = std::strlen(text);
  if (write(1, text, length) != static_cast<ssize_t>(length)) return;
}

bool Watching() {
  const char* watch = std::getenv("ORVANE_TEST_WATCH");
  return watch != nullptr && watch[0] != 0;
}

void FrameEnd() {
  char line[160];
  ++g_frames;
  if (Watching()) {
    if (g_frames % 5 == 0) {
      const auto* flags = ServiceData<const std::uint32_t>(ServiceSlot::ViewFlags);
      const auto* counters = ServiceData<const std::int32_t>(ServiceSlot::GlobalCounters);
      std::snprintf(line, sizeof line, "frame %d flags %08X counter %d\n", g_frames,
                    flags != nullptr ? static_cast<unsigned>(*flags) : 0u,
                    counters != nullptr ? static_cast<int>(counters[WATCHED_COUNTER]) : 0);
      Say(line);
    }
    HookFrameEnd();
    return;
  }
  if (g_posted && g_frames % 5 == 0) {
    std::snprintf(line, sizeof line, "frame %d\n", g_frames);
    Say(line);
  }
  if (g_frames == 3) {
    const char* event = std::getenv("ORVANE_TEST_EVENT");
    if (event != nullptr && event[0] != 0) {
      const auto code = static_cast<std::uint32_t>(std::strtoul(event, nullptr, 16));
      std::snprintf(line, sizeof line, "posting %08X\n", static_cast<unsigned>(code));
      Say(line);
      CallService<void, std::uint32_t, std::uint16_t>(ServiceSlot::SvcPostWorldEvent, code, 0);
      g_posted = true;
    } else {
      const char* name = std::getenv("ORVANE_TEST_DIALOGUE");
      if (name == nullptr || name[0] == 0) name = "ALERT_ABOUT";
      std::snprintf(line, sizeof line, "running %.64s\n", name);
      Say(line);
      const auto result = CallService<std::uint32_t, const char*>(ServiceSlot::SvcRunNamedDialogue, name);
      std::snprintf(line, sizeof line, "%.64s answered %08X\n", name, static_cast<unsigned>(result));
      Say(line);
    }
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
