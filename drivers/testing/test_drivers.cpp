/*
 * Slot functions that answer like drivers while working only on the globals below.
 * RegisterTestDrivers fills one slot table per driver and passes it to the given service; callers
 * then enter through the slots, pass a request's address as a DriverWord and get back the address
 * of a static record. A later call overwrites that record, so a caller that needs the old answer
 * must copy it. Most slots append a line to one shared log, while settings and queues filled by
 * the test decide the answers. ResetTestDrivers must run before the first open, because it
 * supplies the descriptors and the names that display and input slots use.
 */
#include "drivers/testing/test_drivers.h"

#include <cstdio>
#include <cstring>
#include <array>
#include <deque>

#include "platform/address_space.h"

namespace {

std::vector<std::string> g_log;
// Read at the time of each call, so a change takes effect at the next open, mode change or query
// without registering again.
TestDriverSettings g_settings;

void Log(const std::string& line) { g_log.push_back(line); }

// Turns the address of a record into a slot answer. The record must outlive the call, which is why
// the answers below are globals and not locals.
template <typename T>
DriverWord Word(T* p) {
  return reinterpret_cast<DriverWord>(p);
}

// Zeroes the whole descriptor first; snprintf then cuts a long name to fit its field and still
// ends it with a zero.
DriverDescriptor Head(std::uint16_t kind, const char* name) {
  DriverDescriptor d{};
  d.status = DRIVER_STATUS_OK;
  d.kind = kind;
  std::snprintf(d.name, sizeof d.name, "%s", name);
  std::snprintf(d.editDialogue, sizeof d.editDialogue, "EDIT_TEST");
  return d;
}

// Answers an open: with the init record the driver opens unless the test
// made it fail; with null it only describes itself, status as last opened.
template <typename D>
DriverWord OpenOrDescribe(D* descriptor, DriverWord init, const char* name) {
  // The cast needs the DriverDescriptor at the very start of D, as in the keyboard, display and
  // input descriptors.
  auto* head = reinterpret_cast<DriverDescriptor*>(descriptor);
  if (init == 0) return Word(descriptor);
  Log(std::string("open ") + name);
  // The whole name must match: "display A" fails only that display, and "display" fails none. The
  // status is set again at each real open, so a driver that failed opens normally once failOpen
  // changes.
  head->status = g_settings.failOpen == name ? DRIVER_STATUS_FAILED : DRIVER_STATUS_OK;
  return Word(descriptor);
}

// Leaves the descriptor's status alone, so describing the driver after a close still shows the
// result of the last open.
DriverWord CloseNamed(const char* name, DriverWord argument) {
  Log(std::string("close ") + name);
  return argument;
}

// --- keyboard
KeyboardDescriptor g_keyboard;
std::uint8_t g_key_states[256];
std::uint8_t g_key_translation[512];
std::deque<std::uint8_t> g_keys;
std::uint16_t g_key_answer;
// Full key records {character, scan code, flags} as slot 4 hands them out.
std::deque<std::array<std::uint8_t, 3>> g_key_records;
std::uint8_t g_key_record[3];

// Fills in both table addresses even when only describing, since a reset sets them to 0.
DriverWord KeyboardOpen(DriverWord init) {
  g_keyboard.keyStates = Address32(g_key_states);
  g_keyboard.translationTable = Address32(g_key_translation);
  if (init != 0) {
    auto* record = reinterpret_cast<const DriverInitRecord*>(init);
    Log(std::string("keyboard settings ") + (record->settings != 0 ? "given" : "none"));
  }
  return OpenOrDescribe(&g_keyboard, init, "keyboard");
}
// Reads three 16-bit words without a null check, so the caller must pass a settings record.
DriverWord KeyboardConfigure(DriverWord settings) {
  const auto* words = reinterpret_cast<const std::uint16_t*>(settings);
  char line[64];
  std::snprintf(line, sizeof line, "keyboard configure %u %u %u", words[0], words[1], words[2]);
  Log(line);
  return 0;
}
DriverWord KeyboardClose(DriverWord a) { return CloseNamed("keyboard", a); }
// With a pointer to a zero byte: the byte becomes 1 while a scripted key
// record waits.
DriverWord KeyboardTestKey(DriverWord a) {
  auto* key = reinterpret_cast<std::uint8_t*>(a);
  // Looks at full records only: a press queued with ScriptKeyPress is not reported here, though
  // slot 4 hands it out.
  if (key != nullptr && *key == 0 && !g_key_records.empty()) *key = 1;
  return a;
}
// Full records go out before plain scan codes, whatever order they were queued in. With both
// queues empty the answer is the address of a zero word, not null.
DriverWord KeyboardReadKey(DriverWord) {
  if (!g_key_records.empty()) {
    const std::array<std::uint8_t, 3> r = g_key_records.front();
    g_key_records.pop_front();
    g_key_record[0] = r[0];
    g_key_record[1] = r[1];
    g_key_record[2] = r[2];
    return Word(g_key_record);
  }
  g_key_answer = 0;
  if (!g_keys.empty()) {
    g_key_answer = g_keys.front();
    g_keys.pop_front();
  }
  return Word(&g_key_answer);
}

// --- mouse
DriverDescriptor g_mouse;
MouseRecord g_mouse_record;
PointerRange g_mouse_range;
TimerRequest g_mouse_request;
std::deque<MouseRecord> g_positions;

// Does nothing when called; it gives the mouse's request a callback address that the timer can
// call and by which TimerRemove can find it.
void MouseRequestHook() {}

DriverWord MouseOpen(DriverWord init) { return OpenOrDescribe(&g_mouse, init, "mouse"); }
DriverWord MouseSetRange(DriverWord argument) {
  g_mouse_range = *reinterpret_cast<const PointerRange*>(argument);
  char line[96];
  std::snprintf(line, sizeof line, "mouse range %d,%d %d,%d at %d,%d", g_mouse_range.x0, g_mouse_range.y0,
                g_mouse_range.x1, g_mouse_range.y1, g_mouse_range.x, g_mouse_range.y);
  Log(line);
  // The pointer starts at half the upper bounds: x1 = 639 and y1 = 479 give 319,239. The x and y
  // in the request are only logged and stored.
  g_mouse_record.x = static_cast<std::uint16_t>(g_mouse_range.x1 / 2);
  g_mouse_record.y = static_cast<std::uint16_t>(g_mouse_range.y1 / 2);
  g_mouse_record.buttons = 0;
  // Cleared first so that a range set after the period went back to 0 no longer carries the
  // earlier request.
  g_mouse_record.timerRequest = 0;
  if (g_settings.mouseRequestPeriod != 0) {
    g_mouse_request = TimerRequest{g_settings.mouseRequestPeriod, 0, 0,
                                   Address32(reinterpret_cast<const void*>(MouseRequestHook))};
    g_mouse_record.timerRequest = Address32(&g_mouse_request);
  }
  return Word(&g_mouse_record);
}
DriverWord MouseClose(DriverWord a) { return CloseNamed("mouse", a); }
// Uses up one scripted position per call and repeats the last one when the queue is empty. The
// fields are copied singly because a scripted record has timerRequest 0, which would wipe out the
// request set by MouseSetRange.
DriverWord MousePoll(DriverWord) {
  if (!g_positions.empty()) {
    MouseRecord next = g_positions.front();
    g_positions.pop_front();
    g_mouse_record.x = next.x;
    g_mouse_record.y = next.y;
    g_mouse_record.buttons = next.buttons;
  }
  return Word(&g_mouse_record);
}

// --- displays
struct TestDisplay {
  // Used in the log lines and compared with failOpen; null until ResetTestDrivers has run.
  const char* name;
  DisplayDescriptor descriptor;
  DisplayModeRecord mode;
  SpriteBankReply reply;
  SpriteSaveInfo sizes[1024];  // static data: its address goes into the reply
};
TestDisplay g_displays[2];

// Slots are plain functions with no argument for the device, so each display gets its own
// instance: N = 0 is display A, 1 is display B.
template <int N>
DriverWord DisplayOpen(DriverWord init) {
  TestDisplay& d = g_displays[N];
  if (init != 0) {
    auto* record = reinterpret_cast<const DriverInitRecord*>(init);
    auto* screen = static_cast<const ScreenDescription*>(PointerFrom32(record->settings));
    if (screen != nullptr) {
      char line[96];
      std::snprintf(line, sizeof line, "%s screen device %u palette %u three %u", d.name, screen->deviceWord,
                    screen->paletteCount, screen->three);
      Log(line);
    }
  }
  std::string what = d.name;
  return OpenOrDescribe(&d.descriptor, init, what.c_str());
}
template <int N>
DriverWord DisplaySetMode(DriverWord argument) {
  TestDisplay& d = g_displays[N];
  const auto* request = reinterpret_cast<const DisplayModeRequest*>(argument);
  char line[96];
  std::snprintf(line, sizeof line, "mode %s %u size %u", d.name, request->mode, request->pointSize);
  Log(line);
  // Any mode above 1 is sized as mode 0, while the log keeps the number asked for.
  int m = request->mode < 2 ? request->mode : 0;
  d.mode = DisplayModeRecord{g_settings.displayWidth[N][m], g_settings.displayHeight[N][m], 256, 0x41, 8, 2};
  // Copied into the descriptor too, so a later describing open shows the mode now set.
  d.descriptor.mode = d.mode;
  return Word(&d.mode);
}
template <int N>
DriverWord DisplayClose(DriverWord a) {
  return CloseNamed(g_displays[N].name, a);
}
template <int N>
DriverWord DisplayDrawSprite(DriverWord argument) {
  const auto* p = reinterpret_cast<const SpritePlacement*>(argument);
  char line[96];
  std::snprintf(line, sizeof line, "sprite %s at %u,%u shown %u", g_displays[N].name, p->x, p->y, p->shown);
  Log(line);
  return 0;
}
template <int N>
DriverWord DisplayRestoreSprite(DriverWord argument) {
  // Logs only whether an argument came, not what it points to.
  Log(std::string("restore ") + g_displays[N].name + (argument != 0 ? " area" : " none"));
  return 0;
}
template <int N>
DriverWord DisplaySetSpriteBank(DriverWord argument) {
  TestDisplay& d = g_displays[N];
  const auto* request = reinterpret_cast<const SpriteBankRequest*>(argument);
  char line[96];
  std::snprintf(line, sizeof line, "bank %s count %u flags %u", d.name, request->count, request->flags);
  Log(line);
  // The reply table holds 1024 entries; a larger bank is cut to that, though the log shows the
  // full count.
  std::uint16_t count = request->count < 1024 ? request->count : 1024;
  // Clears what an earlier, larger bank left behind; with a null directory the reply then points
  // to zeros.
  std::memset(d.sizes, 0, sizeof d.sizes);
  const auto* directory = static_cast<const SpriteEntry*>(PointerFrom32(request->directory));
  for (std::uint16_t i = 0; i < count && directory != nullptr; ++i) {
    // The size words also carry flag bits, so they are masked before use; the no-save-area flag is
    // tested on the unmasked word.
    std::uint32_t w = directory[i].widthWord & SPRITE_SIZE_MASK;
    std::uint32_t h = directory[i].heightWord & SPRITE_SIZE_MASK;
    bool none = (directory[i].widthWord & SPRITE_WIDTH_NO_SAVE_AREA) != 0;
    // A 24 by 16 sprite reports 24 * 16 + 10 = 394, or 0 if it is flagged to have no save area.
    // The second value depends on index and display: entry 5 gets 1005 on display A and 1105 on
    // display B.
    d.sizes[i] = SpriteSaveInfo{none ? 0 : w * h + 10, 1000u + i + 100u * N};
  }
  d.reply = SpriteBankReply{0, count == 0 ? 0 : Address32(d.sizes)};
  return Word(&d.reply);
}

// --- timer
DriverDescriptor g_timer;
// Handed out by address through slot 1, so a caller sees later ticks without calling again.
TickVariable g_ticks{0};
struct ManualRequest {
  // The tick from which the next call may happen, and the distance to the one after it.
  std::uint32_t due, period;
  TimerCallback callback;
};
std::vector<ManualRequest> g_requests;

DriverWord TimerOpen(DriverWord init) { return OpenOrDescribe(&g_timer, init, "timer"); }
DriverWord TimerTicks(DriverWord) { return Word(&g_ticks); }
DriverWord TimerClose(DriverWord a) {
  // Drops the requests, but the tick count runs on; only a reset sets it to 0.
  g_requests.clear();
  return CloseNamed("timer", a);
}
DriverWord TimerAdd(DriverWord argument) {
  const auto* r = reinterpret_cast<const TimerRequest*>(argument);
  // A ninth request is dropped without a log line, and the answer is the same as for an accepted
  // one.
  if (g_requests.size() >= 8) return argument;
  char line[64];
  std::snprintf(line, sizeof line, "timer add %u", r->period);
  Log(line);
  // Due at the current tick, so the first call comes in the next step and not a full period later.
  // Periods under 100 are raised to 100, as the manual timer moves in steps of at most 100 ms: a
  // period of 50 is logged as 50 but kept as 100.
  g_requests.push_back(ManualRequest{g_ticks.load(), r->period < 100 ? 100 : r->period,
                                     reinterpret_cast<TimerCallback>(PointerFrom32(r->callback))});
  return argument;
}
DriverWord TimerRemove(DriverWord argument) {
  const auto* r = reinterpret_cast<const TimerRequest*>(argument);
  auto callback = reinterpret_cast<TimerCallback>(PointerFrom32(r->callback));
  // Matches by callback alone, so every request with that callback goes, whatever its period.
  std::erase_if(g_requests, [&](const ManualRequest& m) { return m.callback == callback; });
  Log("timer remove");
  return argument;
}
// Resume and pause are only logged; AdvanceManualTimer calls the requests in either state.
DriverWord TimerResume(DriverWord argument) {
  Log("timer resume");
  return argument;
}
DriverWord TimerPause(DriverWord) {
  Log("timer pause");
  return 0;
}

// --- input devices
struct TestInput {
  const char* name;
  InputDescriptor descriptor;
  InputCounts counts;
  std::uint8_t settings[INPUT_SETTINGS_SIZE];
};
TestInput g_inputs[2];

template <int N>
DriverWord InputOpen(DriverWord init) {
  TestInput& d = g_inputs[N];
  if (init != 0) {
    auto* record = reinterpret_cast<const DriverInitRecord*>(init);
    const void* settings = PointerFrom32(record->settings);
    // Copied before the open is answered, so the settings are kept even when the test makes this
    // open fail.
    if (settings != nullptr) std::memcpy(d.settings, settings, INPUT_SETTINGS_SIZE);
  }
  return OpenOrDescribe(&d.descriptor, init, d.name);
}
template <int N>
DriverWord InputConfigure(DriverWord argument) {
  TestInput& d = g_inputs[N];
  // A null argument asks for the counts, read afresh from the test settings and not logged.
  // Otherwise the argument must point to INPUT_SETTINGS_SIZE bytes, and the answer is the counts
  // of the last query, zero if there was none since the reset.
  if (argument == 0) {
    d.counts = N == 0 ? InputCounts{g_settings.stickAxes, g_settings.stickButtons}
                      : InputCounts{g_settings.glideAxes, g_settings.glideButtons};
    return Word(&d.counts);
  }
  std::memcpy(d.settings, reinterpret_cast<const void*>(argument), INPUT_SETTINGS_SIZE);
  Log(std::string("configure ") + d.name);
  return Word(&d.counts);
}
template <int N>
DriverWord InputClose(DriverWord a) {
  return CloseNamed(g_inputs[N].name, a);
}

// --- sound
DriverDescriptor g_sound;
// Only the caller's pointer is kept; the bank itself is not copied.
const void* g_sound_bank;
// The unnamed namespace keeps these functions apart from those of the same names declared in
// sound_driver.h.
DriverWord SoundOpen(DriverWord init) { return OpenOrDescribe(&g_sound, init, "sound"); }
DriverWord SoundSetBank(DriverWord argument) {
  g_sound_bank = reinterpret_cast<const void*>(argument);
  Log("sound bank");
  return 0;
}
DriverWord SoundClose(DriverWord a) { return CloseNamed("sound", a); }
DriverWord SoundStopAll(DriverWord) {
  Log("sound stop");
  return 0;
}

// --- network: every frame comes back as the only station's events.
DriverDescriptor g_network;
#pragma pack(push, 1)
struct LoopbackFrame {
  std::uint16_t stations;
  std::uint16_t station;
  std::uint16_t bytes;
  std::uint32_t events;
};
#pragma pack(pop)
LoopbackFrame g_frame;
std::uint8_t g_events[20 * 6];

DriverWord NetworkOpen(DriverWord init) {
  if (init == 0) return Word(&g_network);
  Log("open network");
  // Going through uint8_t keeps the high byte zero: a status of -1 is stored as 0x00FF, not
  // 0xFFFF. This open does not look at failOpen.
  g_network.status = static_cast<std::uint16_t>(static_cast<std::uint8_t>(g_settings.networkStatus));
  return Word(&g_network);
}
DriverWord NetworkExchange(DriverWord argument) {
#pragma pack(push, 1)
  struct Request {
    std::uint16_t station, bytes;
    std::uint32_t events;
  };
#pragma pack(pop)
  const auto* r = reinterpret_cast<const Request*>(argument);
  // At most 120 bytes are taken, and the frame reports the shortened length.
  std::uint16_t bytes = r->bytes < sizeof g_events ? r->bytes : sizeof g_events;
  // With no events address the buffer keeps its earlier bytes, and the frame still points to them.
  if (r->events != 0) std::memcpy(g_events, PointerFrom32(r->events), bytes);
  g_frame = LoopbackFrame{1, r->station, bytes, Address32(g_events)};
  return Word(&g_frame);
}
DriverWord NetworkClose(DriverWord a) { return CloseNamed("network", a); }
DriverWord NetworkControl(DriverWord) { return 0; }

// --- serial
DriverDescriptor g_serial;
DriverWord SerialOpen(DriverWord init) { return OpenOrDescribe(&g_serial, init, "serial"); }
DriverWord SerialSetAllocator(DriverWord argument) {
  Log(argument != 0 ? "serial allocator" : "serial allocator none");
  return 0;
}
DriverWord SerialClose(DriverWord a) { return CloseNamed("serial", a); }

// Registration passes out the addresses of these tables, so they are static.
DriverTable g_tables[11];

// The defaults must go in first, or they would overwrite the given slots. Slots not named keep
// their default, such as slot 3 of the sound driver.
void Fill(DriverTable& t, std::initializer_list<std::pair<int, DriverSlot>> slots) {
  FillDefaultDriverSlots(&t);
  for (auto [n, f] : slots) t.slot[n] = f;
}

}  // namespace

// Assigns the globals in place, so references from TestDriverLog and TestDrivers stay valid, and
// leaves the slot tables alone, so registration is not needed again. Each descriptor gets status
// OK even before an open.
void ResetTestDrivers() {
  g_log.clear();
  g_settings = TestDriverSettings{};
  g_keyboard = KeyboardDescriptor{Head(1, "Test Keyboard"), 0, 0, 0};
  std::memset(g_key_states, 0, sizeof g_key_states);
  std::memset(g_key_translation, 0, sizeof g_key_translation);
  g_keys.clear();
  g_key_records.clear();
  g_mouse = Head(1, "Test Mouse");
  g_mouse_record = MouseRecord{};
  g_mouse_range = PointerRange{};
  g_positions.clear();
  // The descriptor starts with a fixed 640 by 480 mode; the sizes in the settings apply from the
  // first mode change.
  g_displays[0] = TestDisplay{"display A", DisplayDescriptor{Head(2, "Test Display A"), 0, {640, 480, 256, 5, 8, 2}},
                              {}, {}, {}};
  g_displays[1] = TestDisplay{"display B", DisplayDescriptor{Head(3, "Test Display B"), 0, {800, 600, 256, 5, 8, 2}},
                              {}, {}, {}};
  g_timer = Head(1, "Manual Timer");
  g_ticks.store(0);
  g_requests.clear();
  g_inputs[0] = TestInput{"stick", InputDescriptor{Head(2, "Test Stick"), 3, 2}, {}, {}};
  g_inputs[1] = TestInput{"glide", InputDescriptor{Head(6, "Test Glide"), 6, 0}, {}, {}};
  g_sound = Head(3, "Silent Sound");
  g_sound_bank = nullptr;
  g_network = Head(1, "Loopback");
  g_serial = Head(1, "Test Serial");
}

void RegisterTestDrivers(TestRegisterService registerTable) {
  Fill(g_tables[0], {{0, KeyboardOpen}, {1, KeyboardConfigure}, {2, KeyboardClose}, {3, KeyboardTestKey},
                     {4, KeyboardReadKey}});
  Fill(g_tables[1], {{0, MouseOpen}, {1, MouseSetRange}, {2, MouseClose}, {3, MousePoll}});
  Fill(g_tables[2], {{0, DisplayOpen<0>}, {1, DisplaySetMode<0>}, {2, DisplayClose<0>}, {7, DisplayDrawSprite<0>},
                     {8, DisplayRestoreSprite<0>}, {16, DisplaySetSpriteBank<0>}});
  Fill(g_tables[3], {{0, DisplayOpen<1>}, {1, DisplaySetMode<1>}, {2, DisplayClose<1>}, {7, DisplayDrawSprite<1>},
                     {8, DisplayRestoreSprite<1>}, {16, DisplaySetSpriteBank<1>}});
  Fill(g_tables[4], {{0, TimerOpen}, {1, TimerTicks}, {2, TimerClose}, {3, TimerAdd}, {4, TimerRemove},
                     {5, TimerResume}, {6, TimerPause}});
  Fill(g_tables[5], {{0, InputOpen<0>}, {1, InputConfigure<0>}, {2, InputClose<0>}});
  Fill(g_tables[6], {{0, InputOpen<1>}, {1, InputConfigure<1>}, {2, InputClose<1>}});
  Fill(g_tables[7], {{0, SoundOpen}, {1, SoundSetBank}, {2, SoundClose}, {4, SoundStopAll}});
  Fill(g_tables[8], {{0, NetworkOpen}, {2, NetworkClose}, {3, NetworkExchange}, {4, NetworkControl}});
  Fill(g_tables[9], {{0, SerialOpen}, {1, SerialSetAllocator}, {2, SerialClose}});
  // Runs parallel to g_tables: entry i is the class of table i, so the two lists must change
  // together.
  const std::uint16_t classes[] = {DRIVER_CLASS_KEYBOARD, DRIVER_CLASS_MOUSE, DRIVER_CLASS_DISPLAY,
                                   DRIVER_CLASS_DISPLAY,  DRIVER_CLASS_TIMER, DRIVER_CLASS_INPUT,
                                   DRIVER_CLASS_INPUT,    DRIVER_CLASS_SOUND, DRIVER_CLASS_NETWORK,
                                   DRIVER_CLASS_SERIAL};
  for (int i = 0; i < 10; ++i) registerTable(&g_tables[i], classes[i]);
}

std::vector<std::string>& TestDriverLog() { return g_log; }

std::vector<std::string> TestDriverLogLines(const std::string& prefix) {
  std::vector<std::string> lines;
  // rfind with position 0 can match only at the start of the line; an empty prefix returns the
  // whole log.
  for (const std::string& line : g_log)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

TestDriverSettings& TestDrivers() { return g_settings; }

// Moves in steps of 100 ms with a shorter last one: 250 becomes 100, 100 and 50. A callback must
// not add or remove requests or close the timer, because the loop is walking g_requests while it
// runs.
void AdvanceManualTimer(std::uint32_t ms) {
  for (std::uint32_t step = 0; step < ms; step += 100) {
    std::uint32_t tick = g_ticks.load() + (ms - step < 100 ? ms - step : 100);
    g_ticks.store(tick);
    for (ManualRequest& r : g_requests) {
      // The signed difference stays right when the tick count wraps: due 0xFFFFFFF0 and tick 0x50
      // give 96, so the request is due.
      if (static_cast<std::int32_t>(tick - r.due) < 0) continue;
      // Adds to the old due time, not to the current tick, so calls do not drift. A request added
      // at tick 0 with period 100 is called at 100, 200 and 250 during an advance of 250, and is
      // next due at 300.
      r.due += r.period;
      if (r.callback != nullptr) r.callback();
    }
  }
}

int ManualTimerRequestCount() { return static_cast<int>(g_requests.size()); }
std::uint8_t* TestKeyStates() { return g_key_states; }
std::uint8_t* TestKeyTranslation() { return g_key_translation; }
// A scan code of 0 would look the same as an empty queue to the reader.
void ScriptKeyPress(std::uint8_t scanCode) { g_keys.push_back(scanCode); }
void ScriptKeyRecord(std::uint8_t character, std::uint8_t scanCode, std::uint8_t flags) {
  g_key_records.push_back({character, scanCode, flags});
}
void ScriptMousePosition(std::uint16_t x, std::uint16_t y, std::uint32_t buttons) {
  g_positions.push_back(MouseRecord{x, y, buttons, 0});
}
// Only the lowest bit counts, so any number stays inside the array.
const std::uint8_t* TestInputSettings(int device) { return g_inputs[device & 1].settings; }
const void* TestSoundBank() { return g_sound_bank; }
// Returns a copy, all zero until a range is set after a reset.
PointerRange TestMouseRange() { return g_mouse_range; }
