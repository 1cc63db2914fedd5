// The serial input devices' packet readers and the trackers' axis arithmetic
// under libFuzzer: whatever comes down the cable, in whatever pieces the reads
// cut it into, with whatever settings a world holds.
//
// The first 16 bytes are settings (shifts, dead zones, axes passed, the read
// size, tracker mapping and sensitivities); the rest is the device's stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "drivers/input/device_packets.h"
#include "drivers/input/tracker.h"

namespace {

// Axes are limited to +-32767: -32768 has no opposite, and a reversed axis
// would turn into itself.
void CheckAxes(const InputPollRecord& record) {
  for (std::int16_t a : record.axes) {
    if (a == -32768) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  SixAxisScaling scaling;
  for (int a = 0; a < INPUT_GROUP_AXES; ++a) {
    scaling.shift[a] = static_cast<std::int8_t>(data[a]);
    scaling.deadZone[a] = data[6 + a] * 8;
  }
  scaling.axesPassed = data[12];
  const std::size_t chunk = data[13] % 32 + 1;
  const std::uint8_t* stream = data + 16;
  const std::size_t length = size - 16;

  SpaceMouseParser spaceMouse;
  SpaceballParser spaceball;
  FlockReceiver flock;
  FastrakReceiver fastrak;
  IGlassesReceiver glasses;
  ExpectFlockRecords(flock, data[14] % 6, data[15] % 5);
  ExpectFastrakRecords(fastrak, data[14], data[15] % 5);
  for (std::size_t at = 0; at < length; at += chunk) {
    const std::size_t n = length - at < chunk ? length - at : chunk;
    InputPollRecord record{};
    ReadSpaceMouseBytes(spaceMouse, scaling, stream + at, n, record);
    CheckAxes(record);
    record = InputPollRecord{};
    ReadSpaceballBytes(spaceball, scaling, stream + at, n, record);
    CheckAxes(record);
    for (std::size_t i = 0; i < n; ++i) {
      ReceiveFlockByte(flock, stream[at + i]);
      ReceiveFastrakByte(fastrak, stream[at + i]);
      ReceiveIGlassesByte(glasses, stream[at + i]);
    }
    // A new request now and then, as the polls make them.
    if (!flock.active) ExpectFlockRecords(flock, stream[at] % 6, stream[at] % 5);
    if (!fastrak.active) ExpectFastrakRecords(fastrak, stream[at], stream[at] % 5);
  }

  // The trackers' arithmetic with settings taken from the stream.
  InputDeviceSettings settings{};
  std::memcpy(settings.bytes, stream, length < sizeof settings.bytes ? length : sizeof settings.bytes);
  TrackerSettings tracker;
  ReadTrackerSettings(settings, &tracker);
  TrackerUnits units;
  for (int u = 0; u < INPUT_MAX_GROUPS; ++u) units.group[u] = (data[14] >> u) & 1 ? u : -1;
  for (const TrackerValues* current : {flock.current, fastrak.current}) {
    TrackerValues values[INPUT_MAX_GROUPS];
    std::memcpy(values, current, sizeof values);
    InputPollRecord record{};
    TrackerPollAxes(tracker, units, values, data[15], (data[15] & 0x80) != 0, record);
    CheckAxes(record);
  }
  return 0;
}
