// The record list of the viewer's built-in default configuration: the
// configuration of the empty world that a reset builds. The whole template
// is a 256-byte part header followed by these records.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t DEFAULT_CONFIGURATION_RECORDS_SIZE = 313;
constexpr std::size_t DEFAULT_CONFIGURATION_SIZE = 256 + DEFAULT_CONFIGURATION_RECORDS_SIZE;

// The general settings, then the names of the world, shapes and palette
// parts ("NOTNAMED.WLD", "NOTNAMED.SHP", "NOTNAMED.PAL") in 80-byte fields,
// then the end of the list.
// DEFAULT_CONFIGURATION_RECORDS_SIZE bytes.
extern const std::uint8_t* const DefaultConfigurationRecords;
