// Command dispatch: one 16-bit command code becomes an action, by the ranges
// of engine/base/command_codes.h.
//
// Every dispatched code is counted first, as its command event.
#pragma once

#include <cstdint>

#include "engine/base/command_codes.h"

// A built-in command: it reads its code and parameter from the current event
// (CurrentEventCode, CurrentEventParameter) and may set DrainResult.
using CommandHandler = void (*)();
extern CommandHandler CommandTable[COMMAND_TABLE_SIZE];

// The world's 256 flag bytes of the script language (service slot 168);
// command codes reach the first 64.
constexpr int GLOBAL_FLAG_COUNT = 256;
extern std::uint8_t GlobalFlags[GLOBAL_FLAG_COUNT];
// The scripts' counters; world set-up clears them with the flags.
constexpr int GLOBAL_COUNTER_COUNT = 64;
extern std::int32_t GlobalCounters[GLOBAL_COUNTER_COUNT];

// User commands: the configuration's scripts (UserCommandTable) and the
// script machine that runs them, which the program joins. Without either a
// user command does nothing.
struct UserCommandServices {
  // The compiled script of user command n (0..127), or null.
  std::uint8_t* (*script)(int n);
  // Runs a compiled script to its end or suspension; the script's status.
  std::int16_t (*runScript)(std::uint8_t* code);
};
extern UserCommandServices UserCommands;

// Dispatches one command (service slot 71). The result is the handler's or
// the script's status, 0 when nothing ran; callers ignore it.
std::int32_t DispatchCommand(std::int16_t code);

// True, and the command's time noted, when `command` last acted at least
// 251 ms ago on the tick variable: toggles and cycling commands act only then,
// since a held key posts its command in every frame.
bool CommandMayAct(int command);
// Forgets every command's last action (start-up, tests).
void ResetCommandTimes();

// The command of a part of the viewer that is not built: it does nothing.
void CommandNotBuilt();
// The command without an action.
void CommandEmpty();

// Puts the built-in table back to the commands of this viewer.
void ResetCommandTable();
