// The record through which scripts and libraries tell the frame that the
// script output or error window has something to show (service slot 223).
// Libraries read and write it by these offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ScriptWindowFields {
  std::uint32_t setUp;          // 1 once the record is set up
  std::uint32_t engineWord;     // cleared by an engine command
  std::uint32_t errorPending;   // low byte; a library sets it
  std::uint32_t errorShown;     // low byte
  std::uint32_t outputPending;  // low byte; `print` and `printstr` set it
  std::uint32_t outputShown;    // low byte
  std::uint32_t errorText;      // 32-bit address of the error text
  std::uint16_t failedObject;   // 0xFFFF none
};
#pragma pack(pop)
static_assert(sizeof(ScriptWindowFields) == 30 && offsetof(ScriptWindowFields, outputPending) == 16);

extern ScriptWindowFields ScriptWindowRecord;

// The ring of the last ten printed lines the output window shows.
constexpr int PRINT_RING_LINES = 10;
constexpr int PRINT_LINE_SIZE = 40;  // 39 characters and a NUL
struct PrintRingState {
  char lines[PRINT_RING_LINES][PRINT_LINE_SIZE];
  std::int8_t next;                            // the line written next
  const char* shown[PRINT_RING_LINES];         // oldest first
};
extern PrintRingState PrintRing;

// Writes one text into the next ring line (cut at 39 characters, padded with
// at most 35 spaces), rebuilds the display order and marks output pending.
void WritePrintLine(const char* text);
