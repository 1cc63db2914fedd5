// The record through which scripts and libraries tell the frame that the
// script output or error window has something to show (service slot 223).
// Libraries read and write it by these offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/script_window_fields.h"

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
