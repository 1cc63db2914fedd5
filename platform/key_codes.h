// Keys as the system names them: Windows virtual keys and PC set-1 scan
// codes, from the X11 key symbols and key codes of the events.
//
// A virtual key names what a key means (the 'A' key, the Up arrow); a scan
// code names where it sits on a PC keyboard. Key tables of worlds are indexed
// by scan code, extended keys (the arrow block, the right-hand Control and
// Alt) sharing the code of their numeric-keypad twin, as the key messages of
// the classic platform report them.
#pragma once

#include <cstdint>

// Virtual keys the system tests by number.
constexpr int VK_KEY_BACK = 0x08;
constexpr int VK_KEY_TAB = 0x09;
constexpr int VK_KEY_RETURN = 0x0D;
constexpr int VK_KEY_SHIFT = 0x10;
constexpr int VK_KEY_CONTROL = 0x11;
constexpr int VK_KEY_MENU = 0x12;  // Alt
constexpr int VK_KEY_CAPITAL = 0x14;
constexpr int VK_KEY_ESCAPE = 0x1B;
constexpr int VK_KEY_SPACE = 0x20;
constexpr int VK_KEY_LEFT = 0x25;
constexpr int VK_KEY_UP = 0x26;
constexpr int VK_KEY_RIGHT = 0x27;
constexpr int VK_KEY_DOWN = 0x28;
constexpr int VK_KEY_F1 = 0x70;
constexpr int VK_KEY_LEFT_SHIFT = 0xA0;
constexpr int VK_KEY_RIGHT_SHIFT = 0xA1;
constexpr int VK_KEY_LEFT_CONTROL = 0xA2;
constexpr int VK_KEY_RIGHT_CONTROL = 0xA3;
constexpr int VK_KEY_LEFT_MENU = 0xA4;
constexpr int VK_KEY_RIGHT_MENU = 0xA5;

// The virtual key of a key symbol (its meaning on the key's base level), 0
// for symbols the system has no key for. Shift, Control and Alt give their
// left or right virtual key (0xA0 to 0xA5).
int VirtualKeyOfKeysym(unsigned long keysym);

// The shared virtual key of a left or right modifier (0xA0 -> 0x10), else
// the key itself.
int GenericVirtualKey(int virtualKey);

// The set-1 scan code of an X11 key code of the evdev key map (key code - 8 is
// the Linux input code), 0 when it has none.
int ScanCodeOfKeycode(unsigned keycode);

// The character a key symbol types in the system's 8-bit character set
// (control characters for Backspace, Tab, Return and Escape), 0 for none.
std::uint8_t CharacterOfKeysym(unsigned long keysym);

// The set-1 scan code of a virtual key, as the system's mapping gives it:
// the function keys F1 to F12 (the keys the shell asks about); 0 for others.
int ScanCodeOfVirtualKey(int virtualKey);
