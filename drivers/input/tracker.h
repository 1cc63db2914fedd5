// What the position trackers share (Flock of Birds, FasTRAK, i-glasses): their
// settings and the turning of successive records into axes. A unit (a bird or
// a receiver) reports six values; each poll reports how far every unit moved
// since the previous poll, one group of six axes per unit.
#pragma once

#include <cstdint>

#include "drivers/input/device_packets.h"
#include "drivers/input/input_device.h"

// The settings as the trackers read them: per-axis sensitivity and dead zone
// for three groups (a fourth unit always has sensitivity 10 and dead zone 10),
// the axis counts of the groups, and the device part.
struct TrackerSettings {
  std::uint8_t sensitivity[INPUT_MAX_AXES] = {};
  std::uint8_t deadZone[INPUT_MAX_AXES] = {};
  int axisCount[3] = {};  // per group
  int port = -1;          // 0 to 3, -1 none
  std::uint16_t delay = 0;  // ms before the set-up
  std::uint16_t flags = 0;  // Flock: bits 0-1 angle mode, bit 2 hemisphere
  // Per value of a unit: bits 0-1 the destination axis in its triple, bit 2
  // the sign rule.
  std::uint8_t mapping[INPUT_GROUP_AXES] = {};
  int birds = 1;
};

constexpr int TRACKER_DELAY = 82;
constexpr int TRACKER_FLAGS = 84;
constexpr int TRACKER_MAPPING = 86;
constexpr int TRACKER_BIRDS = 92;

void ReadTrackerSettings(const InputDeviceSettings& settings, TrackerSettings* out);

// The axes of one poll. `group` gives each unit's group (-1: not active);
// `current` the values the unit reported; `previous` is updated. When any
// active unit did not answer, every difference is 0. The FasTRAK reverses
// its third angle's sign rule and reports the second rotation of every group
// reversed.
struct TrackerUnits {
  int group[INPUT_MAX_GROUPS] = {-1, -1, -1, -1};
  TrackerValues previous[INPUT_MAX_GROUPS] = {};
};
void TrackerPollAxes(const TrackerSettings& settings, TrackerUnits& units, TrackerValues* current,
                     std::uint8_t answered, bool fastrak, InputPollRecord& record);

// What the Flock of Birds and the FasTRAK share at the open, the configure and
// the close: the settings kept, the serial driver and the port in use. An open
// (also one from a configure) sets the device up only on a port not yet in
// use, and leaves the settings' port in use whatever came of it, so that an
// open on the same port later only takes new settings.
struct TrackerPort {
  InputDescriptor descriptor;
  void (*setUp)(int port);        // the device's own set-up on its opened port
  void (*beforeClose)(int port);  // null, or a last word to the device
  InputDeviceSettings settings{};
  TrackerSettings tracker;
  DriverInitRecord init{};
  SerialLink link = SerialLink();
  int inUse = -1;
  TrackerUnits units;
  InputPollRecord record{};
};

void TrackerOpenWith(TrackerPort& t, const InputDeviceSettings& settings);
DriverWord TrackerClose(TrackerPort& t);
// Null answers the counts; settings on another port close the device first.
DriverWord TrackerConfigure(TrackerPort& t, DriverWord settings);
// Forgets the previous values of every unit.
void ClearPreviousValues(TrackerUnits& units);
