// The station link's frame messages under libFuzzer: whatever another station
// sends as its events or as a frame table. The first byte is the link's user
// count; the rest is the message. A table that is taken must only point at
// whole events inside the message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "drivers/network/network_messages.h"
#include "little_endian.h"
#include "platform/address_space.h"

namespace {
alignas(8) std::uint8_t g_message[NETWORK_BUFFER_SIZE];
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int users = data[0] % (NETWORK_STATION_LIMIT + 2);
  const int length = static_cast<int>(std::min<std::size_t>(size - 1, sizeof g_message));
  std::memcpy(g_message, data + 1, static_cast<std::size_t>(length));

  StationEventList list;
  if (ReadStationEvents(g_message, length, &list)) {
    if (list.count < 0 || list.count > NETWORK_EVENT_LIMIT) __builtin_trap();
  }

  const std::uint8_t* table = ReadFrameTable(g_message, length, users);
  if (table == nullptr) return 0;
  const int count = ReadU16LE(table);
  if (count != users) __builtin_trap();
  std::uint32_t sum = 0;
  for (int s = 0; s < count; ++s) {
    NetworkStationEvents entry;
    std::memcpy(&entry, table + 2 + 8 * s, sizeof entry);
    const auto* events = static_cast<const std::uint8_t*>(PointerFrom32(entry.events));
    if (events < g_message || events + entry.byteCount > g_message + length) __builtin_trap();
    for (int n = 0; n < entry.byteCount; ++n) sum += events[n];
  }
  return static_cast<int>(sum & 0);
}
