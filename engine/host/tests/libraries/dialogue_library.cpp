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
//
// With ORVANE_TEST_PICK (names separated by commas) it runs, also while
// watching, the pick list on those names at the end of the third frame
// (service slot 54, with the options ORVANE_TEST_PICK_OPTIONS gives in
// hexadecimal) and says which names and numbers came back. With
// ORVANE_TEST_EDIT it runs the text editor then (service slots 498 to 502) on
// that text in a buffer of its own, with three caption texts, and says what
// the run answered and what the text became.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libclient/client_layer.h"
#include "platform/address_space.h"
#include "world/pick_list_entry.h"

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

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != 0 ? value : nullptr;
}

// The names and the entries lie in the library's static data, below 4 GiB.
char g_names[512];
PickListEntry g_entries[24];

void RunPickList(const char* names) {
  std::snprintf(g_names, sizeof g_names, "%s", names);
  int n = 0;
  for (char* name = std::strtok(g_names, ","); name != nullptr && n < 23; name = std::strtok(nullptr, ",")) {
    std::uint32_t address = 0;
    TryAddress32(name, &address);
    g_entries[n] = PickListEntry{address, n + 1, 0};
    ++n;
  }
  g_entries[n] = PickListEntry{};
  const char* options = Env("ORVANE_TEST_PICK_OPTIONS");
  Say("running the pick list\n");
  const auto* picked = CallService<PickListEntry*, std::uint32_t, PickListEntry*, std::uint32_t, void*>(
      ServiceSlot::SvcRunPickList, 0, g_entries,
      options != nullptr ? static_cast<std::uint32_t>(std::strtoul(options, nullptr, 16)) : 0u, nullptr);
  std::string line = "picked";
  if (picked == nullptr) line += " nothing";
  for (const PickListEntry* e = picked; e != nullptr && e->name != 0; ++e) {
    const std::uint32_t address = e->name;
    const std::int32_t index = e->index;
    line += " " + std::string(static_cast<const char*>(PointerFrom32(address))) + "=" + std::to_string(index);
  }
  Say((line + "\n").c_str());
}

char g_text[200];
const char g_captions[3][16] = {"Caption one", "Caption two", "Caption three"};

void RunTextEditor(const char* text) {
  std::snprintf(g_text, sizeof g_text, "%s", text);
  auto* editor = CallService<std::uint8_t*, std::uint32_t, char*, std::uint32_t, std::uint16_t>(
      ServiceSlot::SvcCreateTextEditor, 0, g_text, sizeof g_text, 0);
  if (editor == nullptr) {
    Say("no text editor\n");
    return;
  }
  CallService<void, std::uint8_t*, const char*, const char*, const char*>(
      ServiceSlot::SvcSetEditorFindText, editor, g_captions[0], g_captions[1], g_captions[2]);
  Say("running the text editor\n");
  const auto result = CallService<std::uint32_t, std::uint8_t*>(ServiceSlot::SvcRunTextEditor, editor);
  CallService<void, std::uint8_t*>(ServiceSlot::SvcFreeTextEditor, editor);
  const std::string line = "editor answered " + std::to_string(result) + " text [" + g_text + "]\n";
  Say(line.c_str());
}

bool Watching() {
  const char* watch = std::getenv("ORVANE_TEST_WATCH");
  return watch != nullptr && watch[0] != 0;
}

void FrameEnd() {
  char line[160];
  ++g_frames;
  const bool picking = Env("ORVANE_TEST_PICK") != nullptr, editing = Env("ORVANE_TEST_EDIT") != nullptr;
  if (g_frames == 3 && picking) RunPickList(Env("ORVANE_TEST_PICK"));
  if (g_frames == 3 && editing) RunTextEditor(Env("ORVANE_TEST_EDIT"));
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
  if (g_frames == 3 && !picking && !editing) {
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
