/*
 * Gives each hook a no-op at compile time, so early callers find no null pointer.
 */
#include "world/timer_pause.h"

namespace {
void Nothing() {}
void ShowNothing(const char*) {}
}  // namespace

constinit FileOperationCalls FileOperations = {Nothing, Nothing, Nothing, ShowNothing};
