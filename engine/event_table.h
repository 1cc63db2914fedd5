// What the viewer knows of the events it handles: the table of every known
// code, the event kept for the repeat key, how often each code was used, and
// the event being dispatched with the result of the drain in progress.
#pragma once

#include <cstdint>

#include "world_event.h"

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

// Keeps the event as the remembered event if its row says so (slot 361).
void RememberEvent(std::uint32_t code, std::uint16_t parameter);

// Usage statistics: at most 1024 distinct codes, each with its count; a new
// code past the 1024th is not counted.
constexpr int USED_CODE_ENTRIES = 1024;
struct CommandUseEntry {
  std::uint32_t code;
  std::uint32_t count;
};
extern CommandUseEntry CommandUse[USED_CODE_ENTRIES];
extern std::int16_t CommandUseCount;
void CountCommandUse(std::uint32_t code);
