/*
 * Starts both drawing hooks on an empty function, so they can be called at once.
 */
#include "engine/screen_calls.h"

namespace {
void Nothing() {}
}  // namespace

std::uint8_t PresentMode = 0;

constinit ScreenCalls Screen = {Nothing, Nothing};
