/*
 * Provides the storage for the watched values, all starting at zero.
 */
#include "engine/watched_variables.h"

std::int32_t WatchedVariables[WATCHED_VARIABLE_COUNT] = {};
std::uint32_t WatchedVariableExtras[WATCHED_VARIABLE_COUNT] = {};
