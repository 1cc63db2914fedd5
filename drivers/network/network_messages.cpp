/*
 * Packs one station's events into a message and unpacks it again, and does the same for the
 * combined table of a frame. Numbers are little-endian, and an event takes 6 bytes: a u32 code and
 * a u16 parameter. Constructing a FrameTableWriter reserves the head, after which each Add fills
 * the next entry and appends its events. ReadFrameTable finally turns the offsets written by Add
 * into addresses inside the same buffer.
 */
#include "drivers/network/network_messages.h"

#include <cstdio>
#include <cstring>

#include "little_endian.h"
#include "platform/address_space.h"

namespace {

constexpr int kCountAt = 4;
constexpr WorldEvent kZeroEvent{0, 0};

void PutEvents(std::uint8_t* out, const WorldEvent* events, int count) {
  for (int n = 0; n < count; ++n) {
    WriteU32LE(out + 6 * n, events[n].code);
    WriteU16LE(out + 6 * n + 4, events[n].parameter);
  }
}

}  // namespace

int BuildStationEvents(std::uint8_t* out, int capacity, int station, const WorldEvent* events, int count) {
  const int length = NETWORK_STATION_EVENTS_HEAD + 6 * count;
  if (count < 0 || length > capacity || station < 0 || station >= NETWORK_STATION_LIMIT) return 0;
  std::memset(out, 0, NETWORK_STATION_EVENTS_HEAD);
  // The number's terminator falls on the count for a two-digit station and
  // is overwritten by it.
  char head[8];
  std::snprintf(head, sizeof head, "sf%d", station);
  std::memcpy(out, head, std::strlen(head));
  WriteU16LE(out + kCountAt, static_cast<std::uint16_t>(count));
  PutEvents(out + NETWORK_STATION_EVENTS_HEAD, events, count);
  return length;
}

bool ReadStationEvents(const std::uint8_t* message, int length, StationEventList* out) {
  *out = StationEventList{};
  if (length < NETWORK_STATION_EVENTS_HEAD || message[0] != 's' || message[1] != 'f') return false;
  int station = 0;
  int digits = 0;
  // The number ends at the count field, so at most two digits are read; the value can reach 99 and
  // is not compared with the station limit here.
  for (int at = 2; at < kCountAt && message[at] >= '0' && message[at] <= '9'; ++at, ++digits) {
    station = station * 10 + (message[at] - '0');
  }
  out->station = digits > 0 ? station : -1;
  const auto count = static_cast<std::int16_t>(ReadU16LE(message + kCountAt));
  const int room = (length - NETWORK_STATION_EVENTS_HEAD) / 6;
  // The count is signed, so 0xFFFF arrives as -1. A 26-byte message has room for (26 - 8) / 6 = 3
  // events, and a count of 4 in it becomes the zero event while the message still passes as valid.
  if (count < 0 || count > NETWORK_EVENT_LIMIT || count > room) {
    out->count = 1;
    out->events[0] = kZeroEvent;
    return true;
  }
  out->count = count;
  for (int n = 0; n < count; ++n) {
    const std::uint8_t* e = message + NETWORK_STATION_EVENTS_HEAD + 6 * n;
    out->events[n] = WorldEvent{ReadU32LE(e), ReadU16LE(e + 4)};
  }
  return true;
}

FrameTableWriter::FrameTableWriter(std::uint8_t* out, int capacity, int stationCount)
    : out_(out), capacity_(capacity), stations_(stationCount) {
  const int head = NETWORK_TABLE_HEAD + NETWORK_TABLE_ENTRY * stationCount;
  if (stationCount < 1 || stationCount > NETWORK_STATION_LIMIT || head > capacity) {
    // With no stations every Add fails and length() stays 0.
    stations_ = 0;
    return;
  }
  std::memset(out, 0, static_cast<std::size_t>(head));
  out[0] = 'm';
  out[1] = 'n';
  WriteU16LE(out + kCountAt, static_cast<std::uint16_t>(stationCount));
  used_ = head;
}

bool FrameTableWriter::Add(int station, const WorldEvent* events, int count) {
  if (next_ >= stations_) return false;
  if (count < 0 || count > NETWORK_EVENT_LIMIT) {
    events = &kZeroEvent;
    count = 1;
  }
  if (used_ + 6 * count > capacity_) return false;
  std::uint8_t* entry = out_ + NETWORK_TABLE_HEAD + NETWORK_TABLE_ENTRY * next_;
  WriteU16LE(entry, static_cast<std::uint16_t>(station));
  WriteU16LE(entry + 2, static_cast<std::uint16_t>(6 * count));
  // Offsets count from the message's start. With two stations the head is 6 + 2 * 8 = 22 bytes, so
  // one event for the first station puts the second station's events at 28.
  WriteU32LE(entry + 4, static_cast<std::uint32_t>(used_));
  PutEvents(out_ + used_, events, count);
  used_ += 6 * count;
  ++next_;
  return true;
}

std::uint8_t* ReadFrameTable(std::uint8_t* message, int length, int stationCount) {
  if (length < NETWORK_TABLE_HEAD || message[0] != 'm' || message[1] != 'n') return nullptr;
  const int count = ReadU16LE(message + kCountAt);
  if (count < 1 || count > NETWORK_STATION_LIMIT || count != stationCount) return nullptr;
  const int head = NETWORK_TABLE_HEAD + NETWORK_TABLE_ENTRY * count;
  if (head > length) return nullptr;
  std::uint32_t addresses[NETWORK_STATION_LIMIT];
  for (int s = 0; s < count; ++s) {
    const std::uint8_t* entry = message + NETWORK_TABLE_HEAD + NETWORK_TABLE_ENTRY * s;
    const int bytes = ReadU16LE(entry + 2);
    const std::uint32_t offset = ReadU32LE(entry + 4);
    if (ReadU16LE(entry) >= NETWORK_STATION_LIMIT || bytes % 6 != 0 || bytes > 6 * NETWORK_EVENT_LIMIT) {
      return nullptr;
    }
    // The offset is checked against the length first, so the subtraction cannot wrap. An entry
    // without events may point exactly at the end.
    if (offset < static_cast<std::uint32_t>(head) || offset > static_cast<std::uint32_t>(length) ||
        static_cast<std::uint32_t>(bytes) > static_cast<std::uint32_t>(length) - offset) {
      return nullptr;
    }
    if (!TryAddress32(message + offset, &addresses[s])) return nullptr;
  }
  // Written in a second pass, once every entry has passed, so a rejected message keeps its
  // offsets.
  for (int s = 0; s < count; ++s) {
    WriteU32LE(message + NETWORK_TABLE_HEAD + NETWORK_TABLE_ENTRY * s + 4, addresses[s]);
  }
  return message + kCountAt;
}
