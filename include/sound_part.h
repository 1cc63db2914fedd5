// The sound part ("SOUN"): the world's sounds, played by the sound drivers by
// number.
//
// After the 256-byte part header the entries follow one another, each:
//
//   0  u16  format: bit 0 set for 16-bit samples, clear for 8-bit signed
//   2  u32  length of the entry in bytes, these 12 bytes of head included
//   6  u8   base note: the note at which the sound plays at its own rate
//   7  u8   0
//   8  u32  playback word handed to the driver
//  12       samples, to the end of the entry
//
// and an entry whose first u16 is 0xFFFF ends them. The bank's NameList (the
// sounds' names) may follow. Sounds are numbered from 0 in bank order by the
// world's editing operations and from 1 by the drivers' play requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "little_endian.h"
#include "part_header.h"

constexpr std::size_t SOUND_ENTRY_FORMAT = 0;
constexpr std::size_t SOUND_ENTRY_LENGTH = 2;
constexpr std::size_t SOUND_ENTRY_BASE_NOTE = 6;
constexpr std::size_t SOUND_ENTRY_PLAYBACK = 8;
constexpr std::size_t SOUND_ENTRY_HEAD = 12;
// The smallest entry holds one sample byte (the empty sound is 13 bytes).
constexpr std::uint32_t SOUND_ENTRY_MIN_LENGTH = SOUND_ENTRY_HEAD + 1;
constexpr std::uint16_t SOUND_FORMAT_16_BIT = 0x0001;
constexpr std::uint16_t SOUND_PART_END = 0xFFFF;

inline std::uint16_t SoundEntryFormat(const std::uint8_t* entry) {
  return ReadU16LE(entry + SOUND_ENTRY_FORMAT);
}
inline std::uint32_t SoundEntryLength(const std::uint8_t* entry) {
  return ReadU32LE(entry + SOUND_ENTRY_LENGTH);
}

// True when every entry of a sound part of `size` bytes lies inside it, each
// at least SOUND_ENTRY_MIN_LENGTH long, and the end mark follows the last one
// inside the part: only such a part may be handed to a sound driver, which
// finds its sounds by the lengths the entries give.
inline bool SoundPartIsWhole(const std::uint8_t* part, std::uint32_t size) {
  if (part == nullptr || size < PART_HEADER_SIZE + 2) return false;
  std::uint32_t at = PART_HEADER_SIZE;
  for (;;) {
    if (size - at < 2) return false;
    if (ReadU16LE(part + at) == SOUND_PART_END) return true;
    if (size - at < SOUND_ENTRY_HEAD) return false;
    const std::uint32_t length = SoundEntryLength(part + at);
    if (length < SOUND_ENTRY_MIN_LENGTH || length > size - at) return false;
    at += length;
  }
}
