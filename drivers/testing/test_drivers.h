// Drivers of every class for tests: they do no device work but record what
// the viewer asks of them, so a test can open and close every class and read
// back the calls in order. Built with the tests only.
//
//   class 0 keyboard "Test Keyboard"   (type 1): scripted key presses
//   class 1 mouse    "Test Mouse"      (type 1): scripted positions
//   class 3 displays "Test Display A"  (type 2) and "Test Display B" (type 3)
//   class 4 timer    "Manual Timer"    (type 1): ticks when the test says so
//   class 5 inputs   "Test Stick"      (type 2) and "Test Glide" (type 6)
//   class 6 sound    "Silent Sound"    (type 3)
//   class 8 network  "Loopback"        (type 1)
//   class 9 serial   "Test Serial"     (type 1)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_records.h"

using TestRegisterService = std::int16_t (*)(DriverTable* table, std::uint16_t driverClass);

// Registers the test drivers in the order listed above.
void RegisterTestDrivers(TestRegisterService registerTable);

// Puts every test driver back to closed, with the default settings below,
// and empties the call log.
void ResetTestDrivers();

// The calls, one line each, e.g. "open timer", "close display A",
// "sprite display B 24 at 10,20 shown 1".
std::vector<std::string>& TestDriverLog();
// The log lines that start with `prefix`.
std::vector<std::string> TestDriverLogLines(const std::string& prefix);

struct TestDriverSettings {
  // Opening fails (status 0xFFFF) for the driver named here: "keyboard",
  // "mouse", "display A", "display B", "timer", "stick", "glide", "sound",
  // "serial"; empty for none.
  std::string failOpen;
  // Display modes: per display, sizes of modes 0 and 1.
  std::uint16_t displayWidth[2][2] = {{640, 800}, {800, 1024}};
  std::uint16_t displayHeight[2][2] = {{480, 600}, {600, 768}};
  // The network open's status (a signed byte).
  std::int8_t networkStatus = 0;
  // Axes and buttons of the two input devices.
  std::uint16_t stickAxes = 3, stickButtons = 2;
  std::uint16_t glideAxes = 6, glideButtons = 0;
  // A request the mouse hands back in its record (period 0: none).
  std::uint32_t mouseRequestPeriod = 0;
};
TestDriverSettings& TestDrivers();

// The manual timer: advances its tick variable by `ms` and calls the requests
// that fall due, in 100 ms steps, on the calling thread.
void AdvanceManualTimer(std::uint32_t ms);
int ManualTimerRequestCount();

// The keyboard's key-state bytes and translation table.
std::uint8_t* TestKeyStates();
std::uint8_t* TestKeyTranslation();
// Queues a scan code that keyboard slot 4 hands out next.
void ScriptKeyPress(std::uint8_t scanCode);
// Queues a whole key record {character, scan code, flags 0x10 shift, 0x20
// control, 0x40 alt}: slot 3 reports it waiting, slot 4 hands it out.
void ScriptKeyRecord(std::uint8_t character, std::uint8_t scanCode, std::uint8_t flags);
// Queues a pointer position that mouse slot 3 hands out next.
void ScriptMousePosition(std::uint16_t x, std::uint16_t y, std::uint32_t buttons);

// The last settings an input device received (276 bytes), per device 0/1.
const std::uint8_t* TestInputSettings(int device);
// The last bank a sound driver received.
const void* TestSoundBank();
// The last range the mouse received.
PointerRange TestMouseRange();
