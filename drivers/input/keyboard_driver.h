// The keyboard driver "Keyboard" (class 0).
//
// It keeps the 256 key-state bytes the viewer's input poll reads, one per
// scan code (bits as driver_records.h names them: down, press latch,
// reported, and the Shift, Control and Alt held when the key went down). The
// platform's key events keep them current: a press sets the key down, a
// release latches it, so a key pressed and released between two polls still
// fires once. The dialogue system asks it for newly pressed keys and reads
// them as characters.
#pragma once

#include <cstdint>

#include "driver_records.h"

// Stores the driver's operations into its table (slots 0, 1, 3, 4).
void FillKeyboardDriverTable(DriverTable* table);

// The slots.
// 0: the descriptor (status 0 always); an open starts following the keys.
DriverWord KeyboardOpen(DriverWord initRecord);
// 1: nothing to configure; answers 0.
DriverWord KeyboardConfigure(DriverWord settings);
// 3: null answers null at once. Otherwise the u8 at the pointer: a virtual
// key becomes 1 when that key is down, else 0; 0 asks for a newly pressed key
// (it becomes the current key and the byte 1). Either way the queued key
// messages are removed, so keys polled here do not reach the windows too.
DriverWord KeyboardTestKey(DriverWord keyByte);
// 4: the current key as a KeyRecord.
DriverWord KeyboardReadKey(DriverWord);

// What slot 4 answers.
constexpr std::uint8_t KEY_RECORD_FLAG_SHIFT = 0x10;
constexpr std::uint8_t KEY_RECORD_FLAG_CONTROL = 0x20;
constexpr std::uint8_t KEY_RECORD_FLAG_ALT = 0x40;
#pragma pack(push, 1)
struct KeyRecord {
  std::uint8_t character;  // 0 for keys that type none
  std::uint8_t scanCode;
  std::uint8_t flags;
};
#pragma pack(pop)
static_assert(sizeof(KeyRecord) == 3);

// Stops following the keys (the library is going).
void StopKeyboardDriver();

// The key-state bytes and the key-table area (for tests).
std::uint8_t* KeyboardKeyStates();
std::uint8_t* KeyboardKeyTableArea();
