// The drain: hands the waiting events of the ring on to the commands, to a
// dialogue's callback or to the libraries' hook for world events.
#pragma once

#include <cstdint>

// Hands the waiting events on, oldest first, until the ring is empty or a
// code of 0 is taken (service slot 70). Command events go to DispatchCommand;
// any other event is counted and goes to `callback`, which cannot change the
// drain result, or, without a callback, to the application hook for world
// events. Returns the drain result.
using WorldEventCallback = void (*)(std::uint32_t code);
std::uint32_t DrainWorldEvents(WorldEventCallback callback);
