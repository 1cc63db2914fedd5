// World events: the 6-byte records that keys, pointer zones, input devices,
// menus, dialogues, scripts, libraries and other stations put into the
// viewer's event ring, and the records that carry them to and from the
// network driver.
#pragma once

#include <cstdint>

#pragma pack(push, 1)

// The code's high byte is its family; a code of 0 ends one poll's batch.
struct WorldEvent {
  std::uint32_t code;
  std::uint16_t parameter;
};
static_assert(sizeof(WorldEvent) == 6);

// What the frame hands the network driver's exchange slot: this station's
// events of the frame, oldest first.
struct NetworkExchangeRequest {
  std::uint16_t station;
  std::uint16_t byteCount;  // 6 x events
  std::uint32_t events;     // WorldEvent[byteCount / 6]
};
static_assert(sizeof(NetworkExchangeRequest) == 8);

// What the exchange answers: a u16 station count followed by one entry per
// station, in the order every station dispatches them.
struct NetworkStationEvents {
  std::uint16_t station;
  std::uint16_t byteCount;
  std::uint32_t events;  // WorldEvent[byteCount / 6]
};
static_assert(sizeof(NetworkStationEvents) == 8);

#pragma pack(pop)

// Families (the high byte of a code).
constexpr std::uint32_t EVENT_FAMILY_MASK = 0xFF000000u;
constexpr std::uint32_t EVENT_DIALOGUE_ITEM = 0x43000000u;
constexpr std::uint32_t EVENT_COMMAND = 0x46000000u;
constexpr std::uint32_t EVENT_CONTROL = 0x4D000000u;
constexpr std::uint32_t EVENT_DIALOGUE_ACTION = 0x54000000u;
constexpr std::uint32_t EVENT_ACTION = 0x57000000u;
constexpr std::uint32_t EVENT_DIALOGUE_RESULT = 0x58000000u;

// A command event carries its 16-bit command code in the low half.
constexpr std::uint32_t CommandEvent(std::uint16_t command) { return EVENT_COMMAND + command; }
constexpr bool IsCommandEvent(std::uint32_t code) { return (code & 0xFFFF0000u) == EVENT_COMMAND; }

// The drain results that commands set and the frame acts on.
constexpr std::uint32_t EVENT_DRAIN_RESULT_1 = 0x4D000001u;
constexpr std::uint32_t EVENT_DRAIN_RESULT_2 = 0x4D000002u;
constexpr std::uint32_t EVENT_DRAIN_RESULT_3 = 0x4D000003u;
