// The event ring: the one queue through which everything that should make the
// world do something arrives.
//
// The ring holds 1024 WorldEvents; write and read indices wrap at 1024 and
// the ring is empty when they are equal, so at most 1023 events wait. The
// indices are variables of the service record, so a library may store any
// value there: out-of-range indices count as an empty ring at 0.
#pragma once

#include <cstdint>

#include "world_event.h"

constexpr int EVENT_RING_SIZE = 1024;
constexpr int EVENT_RING_CAPACITY = EVENT_RING_SIZE - 1;

// Service slots 178, 179 and 180.
extern WorldEvent EventRing[EVENT_RING_SIZE];
extern std::int16_t EventRingWriteIndex;
extern std::int16_t EventRingReadIndex;

// Events that did not fit a full ring (they are dropped, the oldest kept).
extern std::uint32_t DroppedEventCount;

// Empties the ring (both indices 0).
void EmptyEventRing();
// Events waiting: (write - read) modulo 1024.
int PendingEventCount();

// Appends one event; a full ring keeps what it has and counts the event as
// dropped.
void PushWorldEvent(const WorldEvent& event);
// Takes the oldest waiting event; false when the ring is empty.
bool PopWorldEvent(WorldEvent* event);
