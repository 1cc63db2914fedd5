// The version record every library of the system carries, read back by the
// installer when it decides whether to replace an installed file.
#pragma once

#include <cstdint>

constexpr std::uint32_t ORVANE_VERSION_MAGIC = 0x4E52564Fu;  // "OVRN"

struct OrvaneVersionRecord {
  std::uint32_t magic;
  std::uint16_t major;
  std::uint16_t minor;
  std::uint16_t release;
  std::uint16_t build;
};

extern "C" const OrvaneVersionRecord* OrvaneGetVersionRecord();
