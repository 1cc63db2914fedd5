// The values gauges watch (service slots 170 and 171): a value and a style
// word each, restored from the configuration's kind-16 records at world
// set-up and changed by scripts.
#pragma once

#include <cstdint>

constexpr int WATCHED_VARIABLE_COUNT = 100;
extern std::int32_t WatchedVariables[WATCHED_VARIABLE_COUNT];
extern std::uint32_t WatchedVariableExtras[WATCHED_VARIABLE_COUNT];
