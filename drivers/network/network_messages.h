// The messages of the station link's frame exchange, built and read without
// trusting the other side: every count and offset of a received message is
// checked against the message's real length before anything is copied.
//
// Station events (slave to master): "sf" and the station number in decimal,
// u16 event count at byte 4, the events (6 bytes each) from byte 8.
// Frame table (master to slaves): "mn", two zero bytes, u16 station count at
// byte 4, per station {u16 index, u16 byte length, u32 offset of its events
// from the message's start}, then the events of every station in turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world_event.h"

// The most stations a link joins.
constexpr int NETWORK_STATION_LIMIT = 32;
// A station's events per frame; a longer list reaches the others as one zero
// event.
constexpr int NETWORK_EVENT_LIMIT = 20;
constexpr int NETWORK_TABLE_HEAD = 6;
constexpr int NETWORK_TABLE_ENTRY = 8;
// Every message of a full link fits in one buffer: the table of 32 stations
// with 20 events each is the largest.
constexpr int NETWORK_BUFFER_SIZE =
    NETWORK_TABLE_HEAD + NETWORK_STATION_LIMIT * (NETWORK_TABLE_ENTRY + NETWORK_EVENT_LIMIT * 6);
constexpr int NETWORK_STATION_EVENTS_HEAD = 8;

// Writes the station-events message of `station` into `out` and answers its
// length (8 + 6 x count), or 0 when it does not fit.
int BuildStationEvents(std::uint8_t* out, int capacity, int station, const WorldEvent* events, int count);

// The events a station-events message carries, as the master takes them: a
// count that is negative, above the limit or beyond the message becomes one
// zero event. False when the message is no station-events message.
struct StationEventList {
  int station = -1;  // the number the message names (-1: none readable)
  int count = 0;
  WorldEvent events[NETWORK_EVENT_LIMIT];
};
bool ReadStationEvents(const std::uint8_t* message, int length, StationEventList* out);

// Builds a frame table in `out` for `stationCount` stations, one station at a
// time and in index order.
class FrameTableWriter {
 public:
  FrameTableWriter(std::uint8_t* out, int capacity, int stationCount);
  // Adds the next station's events (at most the limit; more become one zero
  // event). False when the table is full.
  bool Add(int station, const WorldEvent* events, int count);
  int length() const { return used_; }

 private:
  std::uint8_t* out_;
  int capacity_;
  int stations_;
  int next_ = 0;
  int used_ = 0;
};

// Checks a received frame table of `length` bytes: "mn", a station count of
// 1 to the limit, and entries whose events lie whole inside the message, in
// whole events. Then turns it, in place, into the table the viewer reads
// (from byte 4: u16 count, entries {u16 index, u16 byte length, u32 address})
// with the station count set to `stationCount`. Answers the table, or null
// for a message that is no valid frame table (nothing is changed then).
std::uint8_t* ReadFrameTable(std::uint8_t* message, int length, int stationCount);
