/*
 * Turns the successive reports of position trackers into six-axis input and manages their serial
 * port. TrackerConfigure closes a port that changes and passes the settings to TrackerOpenWith,
 * which parses them and runs the device's setUp on a new port. TrackerPollAxes then subtracts each
 * unit's values from those of the last poll kept in TrackerUnits, maps them to axes, applies dead
 * zones, picks the strongest and scales them by sensitivity.
 */
#include "drivers/input/tracker.h"

#include "little_endian.h"

namespace {

// Byte offsets into each group's block of 13 bytes: six sensitivities, six dead zones and a count,
// so group 1 starts at 34 + 13 = 47.
constexpr int kGroupSensitivity[3] = {34, 47, 60};
constexpr int kGroupDeadZone[3] = {40, 53, 66};
constexpr int kGroupAxisCount[3] = {46, 59, 72};
constexpr std::uint8_t kFourthUnitSetting = 10;

std::int32_t Magnitude(std::int32_t v) { return v < 0 ? -v : v; }

// Scaling by a sensitivity: 7 keeps the value, each step above doubles it,
// each step below halves it, 0 silences the axis.
std::int32_t ScaleBySensitivity(std::int32_t v, int s) {
  if (s == 0) return 0;
  if (s > 7) {
    // With s = 10 the value is multiplied by 8; the cap of 24 keeps the product of a 32-bit value
    // within 64 bits.
    const int shift = s - 7 > 24 ? 24 : s - 7;
    const std::int64_t scaled = std::int64_t{v} * (std::int64_t{1} << shift);
    return scaled > 32767 ? 32767 : scaled < -32767 ? -32767 : static_cast<std::int32_t>(scaled);
  }
  return v >> (7 - s);
}

}  // namespace

void ReadTrackerSettings(const InputDeviceSettings& settings, TrackerSettings* out) {
  const std::uint8_t* b = settings.bytes;
  for (int g = 0; g < 3; ++g) {
    for (int a = 0; a < INPUT_GROUP_AXES; ++a) {
      out->sensitivity[g * INPUT_GROUP_AXES + a] = b[kGroupSensitivity[g] + a];
      out->deadZone[g * INPUT_GROUP_AXES + a] = b[kGroupDeadZone[g] + a];
    }
    out->axisCount[g] = b[kGroupAxisCount[g]];
  }
  for (int a = 3 * INPUT_GROUP_AXES; a < INPUT_MAX_AXES; ++a) {
    out->sensitivity[a] = kFourthUnitSetting;
    out->deadZone[a] = kFourthUnitSetting;
  }
  const int port = ReadU16LE(b + SETTINGS_PORT) - 1;
  out->port = port >= 0 && port < 4 ? port : -1;
  out->delay = ReadU16LE(b + TRACKER_DELAY);
  out->flags = ReadU16LE(b + TRACKER_FLAGS);
  for (int i = 0; i < INPUT_GROUP_AXES; ++i) out->mapping[i] = b[TRACKER_MAPPING + i];
  const int birds = b[TRACKER_BIRDS];
  out->birds = birds < 1 ? 1 : birds > INPUT_MAX_GROUPS ? INPUT_MAX_GROUPS : birds;
}

void TrackerPollAxes(const TrackerSettings& settings, TrackerUnits& units, TrackerValues* current,
                     std::uint8_t answered, bool fastrak, InputPollRecord& record) {
  record = InputPollRecord{};
  std::int32_t axes[INPUT_MAX_AXES] = {};
  int unitCount = 0;
  bool everyOneAnswered = true;
  for (int u = 0; u < INPUT_MAX_GROUPS; ++u) {
    if (units.group[u] < 0) continue;
    ++unitCount;
    if ((answered & (1u << u)) == 0) everyOneAnswered = false;
  }
  for (int u = 0; u < INPUT_MAX_GROUPS; ++u) {
    const int g = units.group[u];
    if (g < 0 || g >= INPUT_MAX_GROUPS) continue;
    if (!everyOneAnswered) {
      // With current set back to the previous values each difference is 0, and the next complete
      // poll reports the whole movement since the last complete one.
      for (int i = 0; i < INPUT_GROUP_AXES; ++i) current[u][i] = units.previous[u][i];
    }
    for (int i = 0; i < INPUT_GROUP_AXES; ++i) {
      // Previous minus current: a move from 100 to 130 gives -30, which a set sign bit turns to 30
      // for a position and a clear one for an angle.
      std::int32_t d = std::int32_t{units.previous[u][i]} - current[u][i];
      units.previous[u][i] = current[u][i];
      const std::uint8_t m = settings.mapping[i];
      // Only x, y and z of a triple exist; the settings offer nothing else.
      const int to = m & 3;
      if (to == 3) continue;
      const bool signBit = (m & 4) != 0;
      if (i < 3) {
        if (signBit) d = -d;
        axes[g * INPUT_GROUP_AXES + to] = d * 2;
      } else {
        const bool reverse = fastrak && i == 5 ? signBit : !signBit;
        if (reverse) d = -d;
        axes[g * INPUT_GROUP_AXES + 3 + to] = d;
      }
    }
  }
  // Only the first unitCount groups are passed on, so active units must hold groups from 0 up
  // without a gap.
  const int count = unitCount * INPUT_GROUP_AXES;
  for (int a = 0; a < count; ++a) {
    const int s = settings.sensitivity[a];
    if (s == 0) {
      axes[a] = 0;
      continue;
    }
    // A dead zone step is 8 units: with 10, a difference of -100 becomes -20 and one of 60 becomes
    // 0.
    const std::int32_t reduced = Magnitude(axes[a]) - 8 * settings.deadZone[a];
    axes[a] = reduced <= 0 ? 0 : axes[a] < 0 ? -reduced : reduced;
  }
  // The strongest k axes pass (equal magnitudes in axis order), k being the
  // axis counts of the three groups together.
  int order[INPUT_MAX_AXES];
  // Insertion sort, strongest first; the strict comparison leaves equals in axis order, so 5, 9, 5
  // gives axes 1, 0, 2.
  for (int a = 0; a < count; ++a) {
    int at = a;
    while (at > 0 && Magnitude(axes[order[at - 1]]) < Magnitude(axes[a])) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = a;
  }
  const int passed = settings.axisCount[0] + settings.axisCount[1] + settings.axisCount[2];
  for (int k = 0; k < count && k < passed; ++k) {
    const int a = order[k];
    record.axes[a] = ClampAxis(ScaleBySensitivity(axes[a], settings.sensitivity[a]));
  }
  if (fastrak) {
    for (int g = 0; g < INPUT_MAX_GROUPS; ++g) {
      std::int16_t& second = record.axes[g * INPUT_GROUP_AXES + 4];
      second = static_cast<std::int16_t>(-second);
    }
  }
}

void TrackerOpenWith(TrackerPort& t, const InputDeviceSettings& settings) {
  t.descriptor.head.status = DRIVER_STATUS_OK;
  t.settings = settings;
  ReadTrackerSettings(t.settings, &t.tracker);
  const int port = t.tracker.port;
  if (port >= 0 && port != t.inUse) {
    DriverTable* serial = SerialLink::SelectedDriver(&t.init);
    t.link = SerialLink(serial);
    // Without a selected serial driver there is no set-up, yet the port still counts as in use
    // below.
    if (serial != nullptr) t.setUp(port);
  }
  t.inUse = port;
}

DriverWord TrackerClose(TrackerPort& t) {
  const int port = t.inUse;
  // Cleared first, so a second close does nothing.
  t.inUse = -1;
  if (port >= 0) {
    if (t.beforeClose != nullptr) t.beforeClose(port);
    t.link.ClearReceiver(port);
    t.link.ClosePort(port);
  }
  return 0;
}

DriverWord TrackerConfigure(TrackerPort& t, DriverWord word) {
  const auto* settings = reinterpret_cast<const InputDeviceSettings*>(word);
  if (settings != nullptr) {
    const InputDeviceSettings kept = *settings;
    TrackerSettings next;
    ReadTrackerSettings(kept, &next);
    if (next.port != t.inUse) TrackerClose(t);
    TrackerOpenWith(t, kept);
  }
  return CountsWord(&t.descriptor);
}

void ClearPreviousValues(TrackerUnits& units) {
  for (TrackerValues& values : units.previous) {
    for (std::int16_t& v : values) v = 0;
  }
}
