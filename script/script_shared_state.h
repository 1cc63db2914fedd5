// State the scripts share with one another and with the engine beyond the
// flags of the command dispatcher: counters, shared variables and the world
// time that `vrtime` keeps.
#pragma once

#include <cstdint>

// The counters (service slot 169) live with the command flags.
#include "engine/command_dispatch.h"

// Reached only through `share`.
constexpr int SHARED_VARIABLE_COUNT = 1024;
extern std::int32_t SharedVariables[SHARED_VARIABLE_COUNT];

// World time in milliseconds, advanced (at the time-warp factor) only when a
// script reads it; and the tick of its last advance. Scripts may write it.
extern std::int32_t WorldTimeAccumulator;
extern std::uint32_t WorldTimeLastTick;

// The command code of the world restart, which `obey` treats specially.
