// Joysticks on the Linux joystick interface.
//
// Joystick 0 and 1 are the device files that Orvane.INI names in section
// "ports" under "JOY1" and "JOY2" (default /dev/input/js0 and js1). A device
// is opened on first use and read without waiting: its queued events bring
// the position up to date. Positions are scaled as the system the drivers
// were written for reports them: 0 to 65535 on each axis, the centre near
// 32767.
#pragma once

#include <cstdint>
#include <string>

struct JoystickPosition {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t buttons = 0;  // bit 0 the first button, bit 1 the second
};

constexpr int JOYSTICK_COUNT = 2;

// The device file of joystick 0 or 1 ("" for another number).
std::string JoystickDevice(int id);

// The current position; false when there is no such joystick or it has gone
// (it is then opened afresh on the next call).
bool ReadJoystick(int id, JoystickPosition* position);

// Lets the device go (the next read opens it again).
void CloseJoystick(int id);
