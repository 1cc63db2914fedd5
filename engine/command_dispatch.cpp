#include "engine/command_dispatch.h"

#include "engine/base/command_codes.h"
#include "engine/base/viewer_mode.h"
#include "engine/control_commands.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_table.h"
#include "engine/frame_cycle.h"
#include "engine/host/viewer_service_record.h"
#include "engine/input_poll.h"
#include "engine/steering_commands.h"
#include "engine/config_records.h"
#include "world/world_load.h"

CommandHandler CommandTable[COMMAND_TABLE_SIZE];
std::uint8_t GlobalFlags[GLOBAL_FLAG_COUNT];
std::int32_t GlobalCounters[GLOBAL_COUNTER_COUNT];
// The script machine is joined by the program.
UserCommandServices UserCommands{UserCommandScript, nullptr};

namespace {

constexpr std::uint32_t kDebounceMs = 251;

std::uint32_t g_last_action[COMMAND_TABLE_SIZE];
bool g_has_acted[COMMAND_TABLE_SIZE];

bool Local() { return CurrentStation == LocalStation; }
bool SingleUser() { return UserCount == 1; }

void ClearStatusLines() { AddStatusLine(nullptr); }

void ToggleViewFlag(int command, std::uint32_t bit) {
  if (Local() && CommandMayAct(command)) ViewFlags ^= bit;
}
void ToggleOverlay() { ToggleViewFlag(COMMAND_CENTRE_CROSS, VIEW_FLAG_CENTRE_CROSS); }
void ToggleFixedPickPoint() { ToggleViewFlag(COMMAND_FIXED_PICK_POINT, VIEW_FLAG_FIXED_PICK_POINT); }

void TogglePointerCapture() {
  if (Local() && (PointerStateFlags & POINTER_CAPTURE_ALLOWED) != 0 && CommandMayAct(COMMAND_POINTER_CAPTURE)) {
    ToggleCapture();
  }
}

void EndEventsWithOne() { DrainResult = 1; }
void SingleUserResult(std::uint32_t result) {
  if (SingleUser()) DrainResult = result;
}
void EndEventsResult1() { SingleUserResult(EVENT_DRAIN_RESULT_1); }
void EndEventsResult2() { SingleUserResult(EVENT_DRAIN_RESULT_2); }
void EndEventsResult3() { SingleUserResult(EVENT_DRAIN_RESULT_3); }

// The whole-world commands: open a world file, and start a new (default)
// world. Their results tell only whether the user went through with it.
void OpenWorldHandler() { OpenWorldCommand(); }
void NewWorldHandler() { NewWorld(); }

// The commands that act on this station's program rather than on the world
// the stations share: write the statistics file, exit, replace the world,
// open the help, settings and about dialogues, close the script windows.
// In a shared world each user runs them for their own station only: another
// station's events never end, rewrite or cover this one's program.
// Stopping the failed object (COMMAND_STOP_FAILED_OBJECT) is not one of
// them: it turns off an object's scripts, which run at every station, so it
// acts at every station, or the stations' worlds would part; the same
// failure has opened the same error window at each, and it closes there too.
constexpr int kStationCommands[] = {COMMAND_STATISTICS,
                                    COMMAND_EXIT,
                                    COMMAND_CLEAR_SCRIPT_WINDOW_WORD,
                                    COMMAND_HELP,
                                    COMMAND_MULTI_USER,
                                    COMMAND_ABOUT,
                                    COMMAND_OPEN_WORLD,
                                    COMMAND_NEW_WORLD,
                                    COMMAND_CLOSE_SCRIPT_ERROR_WINDOW,
                                    COMMAND_CLOSE_SCRIPT_OUTPUT_WINDOW};

bool StationCommand(std::uint16_t command) {
  for (int code : kStationCommands) {
    if (command == code) return true;
  }
  return false;
}

// Codes without an action.
constexpr int kEmptyCodes[] = {0,   7,   14,  15,  23,  30,  31,  42,  43,  44,  45,  46,  52,  53,
                               54,  55,  56,  61,  73,  74,  108, 125, 126, 265, 266, 267, 298, 300,
                               302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315,
                               316, 317, 318, 319, 321, 322, 323, 324, 325, 327, 328, 329, 330, 331,
                               332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 347, 348,
                               349, 350, 351};

struct BuiltIn {
  int code;
  CommandHandler handler;
};
constexpr BuiltIn kBuiltIns[] = {
    {COMMAND_CLEAR_STATUS_LINES, ClearStatusLines},
    {COMMAND_POINTER_CAPTURE, TogglePointerCapture},
    {COMMAND_CONTROL_RESULT_2, EndEventsResult2},
    {COMMAND_CONTROL_RESULT_3, EndEventsResult3},
    {COMMAND_CENTRE_CROSS, ToggleOverlay},
    {COMMAND_FIXED_PICK_POINT, ToggleFixedPickPoint},
    {COMMAND_END_EVENTS, EndEventsWithOne},
    {COMMAND_CONTROL_RESULT_1, EndEventsResult1},
    {COMMAND_OPEN_WORLD, OpenWorldHandler},
    {COMMAND_NEW_WORLD, NewWorldHandler},
};

}  // namespace

void CommandNotBuilt() {}
void CommandEmpty() {}

void ResetCommandTable() {
  for (CommandHandler& handler : CommandTable) handler = CommandNotBuilt;
  for (int code : kEmptyCodes) CommandTable[code] = CommandEmpty;
  for (const BuiltIn& b : kBuiltIns) CommandTable[b.code] = b.handler;
  AddSteeringCommands();
  AddControlCommands();
}

bool CommandMayAct(int command) {
  if (command < 0 || command >= COMMAND_TABLE_SIZE) return false;
  std::uint32_t now = ReadTickCounter();
  if (g_has_acted[command] && now - g_last_action[command] < kDebounceMs) return false;
  g_has_acted[command] = true;
  g_last_action[command] = now;
  return true;
}

void ResetCommandTimes() {
  for (bool& acted : g_has_acted) acted = false;
}

std::int32_t DispatchCommand(std::int16_t code) {
  const auto command = static_cast<std::uint16_t>(code);
  CurrentEventCode = static_cast<std::uint32_t>(static_cast<std::int32_t>(code));
  CountCommandUse(CommandEvent(command));
  if (!Local() && StationCommand(command)) return 0;
  if (command >= COMMAND_FIRST_USER && command <= COMMAND_LAST_USER_RANGE) {
    if (command > COMMAND_LAST_USER || UserCommands.script == nullptr || UserCommands.runScript == nullptr) return 0;
    std::uint8_t* script = UserCommands.script(command & 0x7F);
    return script != nullptr ? UserCommands.runScript(script) : 0;
  }
  if (command >= COMMAND_FIRST_FLAG_STORE && command <= COMMAND_LAST_FLAG_STORE) {
    GlobalFlags[(command >> 8) & 0x3F] = static_cast<std::uint8_t>(command & 0xFF);
    return 0;
  }
  if (command >= COMMAND_FIRST_APPLICATION) {
    CallApplicationHook(ServiceSlot::HookWorldEvent, CommandEvent(command));
    return 0;
  }
  if (command < COMMAND_TABLE_SIZE) {
    CommandHandler handler = CommandTable[command];
    if (handler != nullptr) handler();
  }
  return 0;
}
