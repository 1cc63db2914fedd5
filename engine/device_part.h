// The device records: which devices a world uses and which are selected.
//
// Layout: class groups {u16 driver class, u16 group length with its 6-byte
// head, u16 entry count, entries}, ended by class 0xFFFF; an entry is {u16
// device type, u8 flags (bit 0 selected, bit 2 running), i16 data length,
// data}. The records come from a world file, so the walk trusts nothing: it
// stops at a group that is shorter than its head or runs past the part, and
// ends a group at an entry whose data length is negative or runs past the
// group.
#pragma once

#include <cstdint>

#include "engine/driver_environment.h"
#include "little_endian.h"

constexpr std::uint8_t DEVICE_SELECTED = 0x01;
constexpr std::uint8_t DEVICE_RUNNING = 0x04;
constexpr std::uint16_t DEVICE_PART_END = 0xFFFF;

struct DeviceEntryRef {
  std::uint8_t* head = nullptr;  // the 5-byte entry head; null: none
  std::uint16_t deviceType = 0;
  std::uint16_t dataLength = 0;  // checked to lie inside its group

  std::uint8_t& flags() const { return head[2]; }
  // The flags from a driver's state flags. The running mark says only what
  // runs now, and the selection takes it from the drivers, never from the
  // part: the entry keeps the mark it holds, so a part saved without a change
  // to its devices keeps its bytes.
  void TakeState(std::uint8_t state) const {
    flags() = static_cast<std::uint8_t>((state & ~DEVICE_RUNNING) | (flags() & DEVICE_RUNNING));
  }
  std::uint8_t* data() const { return head + 5; }
};

// Calls visit(driverClass, entry) for every entry of the device part in order.
// Groups of a class above 9 are skipped.
template <typename Visit>
void WalkDeviceEntries(ByteSpan part, Visit&& visit) {
  if (part.data == nullptr) return;
  auto u16 = [&](std::size_t at) { return ReadU16LE(part.data + at); };
  std::size_t pos = 0;
  while (pos + 2 <= part.length) {
    std::uint16_t driverClass = u16(pos);
    if (driverClass == DEVICE_PART_END) return;
    if (pos + 6 > part.length) return;
    std::size_t size = u16(pos + 2);
    if (size < 6 || size > part.length - pos) return;
    std::size_t end = pos + size;
    std::uint16_t count = u16(pos + 4);
    std::size_t at = pos + 6;
    for (std::uint16_t k = 0; k < count && driverClass < 10; ++k) {
      if (at + 5 > end) break;
      auto length = static_cast<std::int16_t>(u16(at + 3));
      if (length < 0 || static_cast<std::size_t>(length) > end - at - 5) break;
      visit(driverClass, DeviceEntryRef{part.data + at, u16(at), static_cast<std::uint16_t>(length)});
      at += 5 + static_cast<std::size_t>(length);
    }
    pos = end;
  }
}

// True when the part holds at least one group before its end marker.
bool DevicePartHasGroups(ByteSpan part);
