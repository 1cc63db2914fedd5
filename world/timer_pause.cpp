#include "world/timer_pause.h"

namespace {
void Nothing() {}
}  // namespace

constinit FileOperationCalls FileOperations = {Nothing, Nothing, Nothing};
