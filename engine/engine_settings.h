// The engine's settings: what the general-settings record of a configuration
// sets, and the other values configuration records hand the engine.
//
// Every variable starts at its built-in value, the value it holds while no
// configuration record has set it. The settings that driver control reads
// (timer periods, keyboard words, display mode, display-list limit, polygon
// point size, world clock rate, multi-user settings) live in DriverEnv
// (engine/driver_environment.h), where the configuration code writes them.
#pragma once

#include <cstdint>

#include "engine/base/viewer_mode.h"

extern std::uint8_t WorldSetting;  // copied by world set-up
extern std::int16_t DetailBias;    // -10..10, scales the renderer's distances
extern std::uint8_t BackdropMode;
extern std::uint8_t BackgroundColour;  // colour of a cleared viewport (1)
extern std::int8_t DetailLevel;        // 0..4
extern std::int32_t MovementStep;          // (1000)
extern std::uint16_t RotationStep;         // angle units (911)
extern std::uint32_t WorkBufferSize;       // bytes (4000)
extern std::uint16_t KeptSettingsWord;     // kept and written back unchanged (0xFFFF)
extern std::uint16_t SecondPeriod;         // ms (100)
extern std::uint16_t ShortestFramePeriod;  // ms, the frame-rate limit (50)

// The light every facet gets besides its light sources (the general
// settings' world setting, restored at world set-up), and the level the
// world set up with (script variable "iambient").
extern std::uint8_t AmbientLevel;
extern std::uint8_t InitialAmbientLevel;

// The number of stations (1 alone), set by the multi-user settings and by
// the frame's network exchange.
extern std::int16_t UserCount;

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

// Puts every variable above, and the general settings kept in DriverEnv,
// back to their built-in values.
void ResetEngineSettings();
