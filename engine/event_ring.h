// The event ring: the one queue through which everything that should make the
// world do something arrives, and the drain that hands it on.
//
// The ring holds 1024 WorldEvents; write and read indices wrap at 1024 and
// the ring is empty when they are equal, so at most 1023 events wait. A code
// of 0 ends one drain: every poll closes its batch with one.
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

// The event being dispatched: command handlers read their step or argument
// from the parameter (service slot 240).
extern std::uint32_t CurrentEventCode;
extern std::uint16_t CurrentEventParameter;

// The last posted event whose table row is marked for repeating; code 0 when
// none. The repeat key and the third pointer button post it again.
extern WorldEvent RememberedEvent;

// The result of the drain in progress; command handlers set it (1,
// 0x4D000001 to 0x4D000003, or a value of their own).
extern std::uint32_t DrainResult;

// Every event code the viewer knows (service slots 321 and 322).
#pragma pack(push, 1)
struct EventTableRow {
  std::uint32_t code;
  std::uint16_t textNumber;  // the description, a system message; 0 none
  std::uint8_t flags;        // bit 0: remembered for repeating
  std::uint8_t group;
};
#pragma pack(pop)
static_assert(sizeof(EventTableRow) == 8);
constexpr int EVENT_TABLE_ROWS = 788;
constexpr std::uint8_t EVENT_ROW_REMEMBERED = 0x01;
extern EventTableRow EventTable[EVENT_TABLE_ROWS];
extern std::uint16_t EventTableCount;
// The row of `code`, or null.
const EventTableRow* FindEventRow(std::uint32_t code);

// Empties the ring (both indices 0).
void EmptyEventRing();
// Events waiting: (write - read) modulo 1024.
int PendingEventCount();

// Appends one event (service slot 69): pick commands take the object under
// the pointer as parameter, movement steps without a step take the default
// step; the event may become the remembered event. A full ring drops it.
void PostWorldEvent(std::uint32_t code, std::uint16_t parameter);
// The object under the pointer, picked in the pointer's display: what pick
// commands take as their parameter.
std::uint16_t PickObjectUnderPointer();
// Keeps the event as the remembered event if its row says so (slot 361).
void RememberEvent(std::uint32_t code, std::uint16_t parameter);

// Hands the waiting events on, oldest first, until the ring is empty or a
// code of 0 is taken (service slot 70). Command events go to DispatchCommand;
// any other event is counted and goes to `callback`, which cannot change the
// drain result, or, without a callback, to the application hook for world
// events. Returns the drain result.
using WorldEventCallback = void (*)(std::uint32_t code);
std::uint32_t DrainWorldEvents(WorldEventCallback callback);

// Usage statistics: at most 1024 distinct codes, each with its count; a new
// code past the 1024th is not counted.
constexpr int COMMAND_USE_ENTRIES = 1024;
struct CommandUseEntry {
  std::uint32_t code;
  std::uint32_t count;
};
extern CommandUseEntry CommandUse[COMMAND_USE_ENTRIES];
extern std::int16_t CommandUseCount;
void CountCommandUse(std::uint32_t code);

// Throws away waiting keyboard and pointer messages and sets every key to the
// press latch, so a key still held fires once at the next poll.
void FlushInputMessages();
