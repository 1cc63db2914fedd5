// The 256-byte head of every part file, world container and container member.
//
//   0  48  signature text and its NUL (PartSignature)
//  48 180  description, free text, NUL-terminated before offset 228
// 228   8  reserved, written as 0
// 236   4  u32 offset of the second trailing section (0 = none)
// 240   4  u32 offset of the NameList (0 = none)
// 244   4  kind tag, four characters, no terminator (binary blocks: none)
// 248   2  reserved u16, written as 0
// 250   4  u32 save counter: 0 when new, raised by every save
// 254   1  major version
// 255   1  minor version; major x 256 + minor read as a signed 16-bit number
//
// All multi-byte fields are little-endian and are read and written with the
// helpers below, so a header may sit at any address of any buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "little_endian.h"

constexpr std::size_t PART_HEADER_SIZE = 256;
constexpr std::size_t PART_SIGNATURE_SIZE = 48;  // 47 characters and the NUL

// The text every part begins with. One constant for every reader and writer
// and for the built-in default parts: changing it makes every stored part
// unreadable.
inline constexpr char PartSignature[] = "Orvane part image - 3-D world data - version 4.";
static_assert(sizeof(PartSignature) == PART_SIGNATURE_SIZE, "signature is 47 characters + NUL");

// The version every save writes: 4.00.
constexpr std::int16_t PART_VERSION_CURRENT = 0x0400;

struct PartHeader {
  char signature[48];
  char description[180];
  std::uint8_t reserved228[8];
  std::uint8_t secondSectionOffset[4];
  std::uint8_t nameListOffset[4];
  char tag[4];
  std::uint8_t reserved248[2];
  std::uint8_t saveCounter[4];
  std::uint8_t versionMajor;
  std::uint8_t versionMinor;
};
static_assert(sizeof(PartHeader) == PART_HEADER_SIZE);
static_assert(alignof(PartHeader) == 1);
static_assert(offsetof(PartHeader, description) == 48);
static_assert(offsetof(PartHeader, reserved228) == 228);
static_assert(offsetof(PartHeader, secondSectionOffset) == 236);
static_assert(offsetof(PartHeader, nameListOffset) == 240);
static_assert(offsetof(PartHeader, tag) == 244);
static_assert(offsetof(PartHeader, reserved248) == 248);
static_assert(offsetof(PartHeader, saveCounter) == 250);
static_assert(offsetof(PartHeader, versionMajor) == 254);
static_assert(offsetof(PartHeader, versionMinor) == 255);

// Byte offsets of the fields, for code that works on a raw bank.
constexpr std::size_t PART_HEADER_DESCRIPTION = 48;
constexpr std::size_t PART_HEADER_DESCRIPTION_END = 228;
constexpr std::size_t PART_HEADER_SECOND_SECTION = 236;
constexpr std::size_t PART_HEADER_NAME_LIST = 240;
constexpr std::size_t PART_HEADER_TAG = 244;
constexpr std::size_t PART_HEADER_SAVE_COUNTER = 250;
constexpr std::size_t PART_HEADER_VERSION = 254;

// A header viewed over any 256 bytes.
inline PartHeader* AsPartHeader(void* bytes) { return static_cast<PartHeader*>(bytes); }
inline const PartHeader* AsPartHeader(const void* bytes) {
  return static_cast<const PartHeader*>(bytes);
}

inline std::uint32_t PartSecondSectionOffset(const PartHeader& h) {
  return ReadU32LE(h.secondSectionOffset);
}
inline void SetPartSecondSectionOffset(PartHeader& h, std::uint32_t v) {
  WriteU32LE(h.secondSectionOffset, v);
}
inline std::uint32_t PartNameListOffset(const PartHeader& h) { return ReadU32LE(h.nameListOffset); }
inline void SetPartNameListOffset(PartHeader& h, std::uint32_t v) { WriteU32LE(h.nameListOffset, v); }
inline std::uint32_t PartSaveCounter(const PartHeader& h) { return ReadU32LE(h.saveCounter); }
inline void SetPartSaveCounter(PartHeader& h, std::uint32_t v) { WriteU32LE(h.saveCounter, v); }

// The version as the signed number major x 256 + minor: a major byte of 0x80
// or more reads as negative (older than anything).
inline std::int16_t PartVersion(const PartHeader& h) {
  return static_cast<std::int16_t>((h.versionMajor << 8) | h.versionMinor);
}
inline void SetPartVersion(PartHeader& h, std::uint8_t major, std::uint8_t minor) {
  h.versionMajor = major;
  h.versionMinor = minor;
}
