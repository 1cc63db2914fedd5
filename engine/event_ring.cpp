/*
 * Keeps a circular queue in a fixed array, with one index for the next write and one for the next
 * read. Both indices are checked before they serve as subscripts. Push and pop reset a pair that
 * is out of range, while the count changes nothing and reports 0.
 */
#include "engine/event_ring.h"

WorldEvent EventRing[EVENT_RING_SIZE];
std::int16_t EventRingWriteIndex;
std::int16_t EventRingReadIndex;
std::uint32_t DroppedEventCount;

namespace {

std::int16_t NextIndex(std::int16_t index) {
  return static_cast<std::int16_t>((index + 1) % EVENT_RING_SIZE);
}

bool IndicesSound() {
  return EventRingWriteIndex >= 0 && EventRingWriteIndex < EVENT_RING_SIZE && EventRingReadIndex >= 0 &&
         EventRingReadIndex < EVENT_RING_SIZE;
}

}  // namespace

void EmptyEventRing() {
  EventRingWriteIndex = 0;
  EventRingReadIndex = 0;
}

int PendingEventCount() {
  if (!IndicesSound()) return 0;
  // Adding the size keeps the dividend positive after a wrap: write 2 and read 1020 give (2 - 1020
  // + 1024) % 1024 = 6.
  return (EventRingWriteIndex - EventRingReadIndex + EVENT_RING_SIZE) % EVENT_RING_SIZE;
}

void PushWorldEvent(const WorldEvent& event) {
  if (!IndicesSound()) EmptyEventRing();
  if (PendingEventCount() >= EVENT_RING_CAPACITY) {
    // A full ring keeps what it has: overwriting would lose the oldest events
    // and leave the indices equal, which reads as empty.
    ++DroppedEventCount;
    return;
  }
  EventRing[EventRingWriteIndex] = event;
  EventRingWriteIndex = NextIndex(EventRingWriteIndex);
}

bool PopWorldEvent(WorldEvent* event) {
  if (!IndicesSound()) EmptyEventRing();
  if (EventRingReadIndex == EventRingWriteIndex) return false;
  *event = EventRing[EventRingReadIndex];
  EventRingReadIndex = NextIndex(EventRingReadIndex);
  return true;
}
