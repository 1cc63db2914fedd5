#include "drivers/registry/driver_registry.h"

#include "drivers/display/display_driver.h"
#include "drivers/input/input_drivers.h"
#include "drivers/input/keyboard_driver.h"
#include "drivers/input/mouse_driver.h"
#include "drivers/network/network_driver.h"
#include "drivers/registry/client_services.h"
#include "drivers/serial/serial_driver.h"
#include "drivers/sound/sound_driver.h"
#include "drivers/thunk/win32s_bridge.h"
#include "drivers/timer/timer_driver.h"

// The order is part of the interface: input devices are numbered 0 Mouse
// Movement, 1 Space Mouse, 2 Spaceball, 3 Joystick 1, 4 Joystick 2, 5 Flock of
// Birds, 6 FasTRAK, 7 i-glasses.
const YisDriver YisDrivers[YIS_DRIVER_COUNT] = {
    {DRIVER_CLASS_KEYBOARD, FillKeyboardDriverTable},
    {DRIVER_CLASS_MOUSE, FillMouseDriverTable},
    {DRIVER_CLASS_DISPLAY, FillDisplayDriverTable},
    {DRIVER_CLASS_TIMER, FillTimerDriverTable},
    {DRIVER_CLASS_INPUT, FillMouseMovementDriverTable},
    {DRIVER_CLASS_INPUT, FillSpaceMouseDriverTable},
    {DRIVER_CLASS_INPUT, FillSpaceballDriverTable},
    // On Win32s the serial table holds the 16-bit bridge's forwarders.
    {DRIVER_CLASS_SERIAL, FillSerialDriverTable},
    {DRIVER_CLASS_SOUND, FillSoundDriverTable},
    {DRIVER_CLASS_INPUT, FillJoystick1DriverTable},
    {DRIVER_CLASS_INPUT, FillJoystick2DriverTable},
    {DRIVER_CLASS_INPUT, FillFlockOfBirdsDriverTable},
    {DRIVER_CLASS_INPUT, FillFastrakDriverTable},
    {DRIVER_CLASS_NETWORK, FillNetworkDriverTable},
    {DRIVER_CLASS_INPUT, FillIGlassesDriverTable},
};

namespace {
DriverTable g_tables[YIS_DRIVER_COUNT];
}

DriverTable* YisDriverTable(int i) {
  return i >= 0 && i < YIS_DRIVER_COUNT ? &g_tables[i] : nullptr;
}

std::int16_t RegisterDriverTables(RegisterDriverTableService registerTable) {
  for (int i = 0; i < YIS_DRIVER_COUNT; ++i) {
    FillDefaultDriverSlots(&g_tables[i]);
    YisDrivers[i].fill(&g_tables[i]);
    if (registerTable != nullptr) registerTable(&g_tables[i], YisDrivers[i].driverClass);
  }
  return 0;
}

// Without the 16-bit bridge on Win32s the serial ports cannot be reached, and
// the library refuses to load; elsewhere the bridge has nothing to set up.
std::int16_t RegisterAllDrivers() {
  if (RegisterThunk() == 0) return -1;
  return RegisterDriverTables(RegisterDriverWithViewer);
}

// The viewer's describe call already starts the timer; if the library goes
// before the timer or the sound output was closed, their threads must not
// outlive the code they run.
std::int16_t UnregisterDrivers() {
  StopKeyboardDriver();
  SoundClose(0);
  TimerClose(0);
  DisplayClose(0);
  UnregisterThunk();
  return 0;
}
