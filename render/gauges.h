// Gauges: small displays over a viewpoint's view showing one of the world's
// watched variables as a number, a text, a world sprite, a bar or a dial.
//
// A gauge is drawn only when its variable or its style word changed since it
// was last drawn; bars and dials store the complement of their value, so they
// are drawn again in every frame. Kinds 10 and above are a library's, drawn
// through the HookDrawGauge application hook.
#pragma once

#include <cstdint>

#include "engine/viewpoint_record.h"
#include "engine/watched_variables.h"

// The style word of a watched variable (watched_variables.h), byte by byte
// for each kind: numbers and text: alignment, font, background colour, text
// colour; bars and dial: -, border colour (0 none), background colour, bar or
// needle colour; world sprite: drawing flags.

// A gauge: GAUGE_SIZE bytes stored after the 119 bytes of its viewpoint record.
constexpr int GAUGE_X = 0;            // u16, display co-ordinates
constexpr int GAUGE_Y = 2;            // u16
constexpr int GAUGE_WIDTH = 4;        // u16; for the number kinds the digit count
constexpr int GAUGE_HEIGHT = 6;       // u16
constexpr int GAUGE_KIND = 8;         // u16
constexpr int GAUGE_VARIABLE = 10;    // u16, the watched variable
constexpr int GAUGE_LAST_VALUE = 12;  // i32, the value when last drawn
constexpr int GAUGE_LAST_STYLE = 16;  // u32, the style word when last drawn

constexpr std::uint16_t GAUGE_DECIMAL = 0;
constexpr std::uint16_t GAUGE_HEX = 1;
constexpr std::uint16_t GAUGE_BINARY = 2;
constexpr std::uint16_t GAUGE_TEXT = 3;
constexpr std::uint16_t GAUGE_SPRITE = 4;
constexpr std::uint16_t GAUGE_BAR_RIGHT = 5;
constexpr std::uint16_t GAUGE_BAR_LEFT = 6;
constexpr std::uint16_t GAUGE_BAR_UP = 7;
constexpr std::uint16_t GAUGE_BAR_DOWN = 8;
constexpr std::uint16_t GAUGE_DIAL = 9;
constexpr std::uint16_t GAUGE_LIBRARY_KINDS = 10;  // and above: HookDrawGauge
constexpr std::uint16_t GAUGE_REMOVED = 0xFFFF;

// The gauges of a viewpoint record: as many as its count says and its
// configuration record holds (the built-in viewpoint has none), so a count
// that claims more than the record stores reaches nothing beyond it.
struct GaugeList {
  std::uint8_t* first;
  int count;
};
GaugeList GaugesOfRecord(ViewpointRecord* record);

// Draws the changed gauges of viewpoint `viewpoint` (service slot 16). Does
// nothing unless the view mode is 16 or 64.
void UpdateGauges(std::int16_t viewpoint);

// Every gauge of the record draws at the next update: its stored style word
// becomes its variable's style word + 1.
void ForceGauges(ViewpointRecord* record);
