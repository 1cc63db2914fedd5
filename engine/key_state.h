// The keyboard driver's key-state bytes as the engine sees them.
#pragma once

#include <cstdint>

// One byte per scan code.
constexpr int KEY_STATE_COUNT = 256;

// Bits of a key-state byte.
constexpr std::uint8_t KEY_STATE_DOWN = 0x02;
constexpr std::uint8_t KEY_STATE_LATCHED = 0x04;   // pressed since the last poll took it
constexpr std::uint8_t KEY_STATE_REPORTED = 0x08;  // the poll has posted its command
constexpr std::uint8_t KEY_STATE_SHIFT = 0x10;
constexpr std::uint8_t KEY_STATE_CONTROL = 0x20;
constexpr std::uint8_t KEY_STATE_ALT = 0x40;

// The KEY_STATE_COUNT bytes of the open keyboard driver (the address its
// descriptor gives), or null while no keyboard driver is open.
extern std::uint8_t* KeyStateTable;
