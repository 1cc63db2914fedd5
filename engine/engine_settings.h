// The engine's settings: what the general-settings record of a configuration
// sets, and the other values configuration records hand the engine.
//
// Every variable starts at its built-in value, the value it holds while no
// configuration record has set it. Readers live in the frame cycle, the
// renderer, the drivers' open functions and the dialogue system.
#pragma once

#include <cstdint>

// Periods in ms of the four configured timer requests; 0 = not running.
extern std::uint32_t ConfiguredTimerPeriod[4];

extern std::uint8_t WorldSetting;          // copied by world set-up
extern std::uint16_t KeyboardSettings[2];  // handed to the keyboard driver (4, 1)
extern std::int16_t DetailBias;            // -10..10, scales the renderer's distances
extern std::uint8_t DisplayModeNumber;     // display mode used when the displays open
extern std::uint8_t BackdropMode;
extern std::int32_t DisplayListLimit;  // bytes of one display list; at least 6000
extern std::uint8_t BackgroundColour;  // colour of a cleared viewport (1)
extern std::int8_t DetailLevel;        // 0..4
extern std::uint32_t ViewFlags;
extern std::int32_t MovementStep;          // (1000)
extern std::uint16_t RotationStep;         // angle units (911)
extern std::uint32_t WorkBufferSize;       // bytes (4000)
extern std::uint16_t KeptSettingsWord;     // kept and written back unchanged (0xFFFF)
extern std::uint16_t SecondPeriod;         // ms (100)
extern std::uint16_t ShortestFramePeriod;  // ms, the frame-rate limit (50)
extern std::int16_t PolygonPointSize;      // bytes per point of a polygon entry, 4..20 (4)
extern std::uint16_t WorldClockRate;       // 1/256 s of world time per second (256)

// The viewer's mode: 16 while it runs a world; libraries set 32, 48, 64, 96.
extern std::uint8_t ViewModeByte;

// Multi-user settings. UserCount is the number of stations (1 alone); the
// rest fills the network driver's settings when the link opens.
extern std::int16_t UserCount;
struct MultiUserSettings {
  std::uint16_t station;
  std::uint32_t connectionWait;  // ms (30000)
  std::uint32_t timeOut;         // ms (1500)
  std::uint32_t thirdValue;      // (100)
};
extern MultiUserSettings ConfiguredNetwork;

// The dialogue system's event timings.
struct DialogueTimingSettings {
  std::uint16_t doubleClickTime;      // ms (400)
  std::uint16_t doubleClickDistance;  // squared pixels (16)
  std::uint16_t clickTime;            // ms (200)
  std::uint16_t clickDistance;        // squared pixels (16)
  std::uint16_t repeatDelay;          // ms before the first auto-repeat (300)
  std::uint16_t repeatInterval;       // ms between auto-repeats (80)
  std::uint16_t furtherInterval;      // ms (50)
};
extern DialogueTimingSettings DialogueTimings;

// Puts every variable above back to its built-in value.
void ResetEngineSettings();
