// The viewer's own four parts: a default configuration, world, shapes and
// palette. Together they are the empty world a reset builds; while no world
// is named the configured-part loaders copy them instead of reading files.
//
// Each is a complete part image (header, RecordList, NameList) that nothing
// writes into; a user copies it whole into a bank. The palette's three record
// bodies are also pointed at in place while a world's own palette loads.
#pragma once

#include <cstdint>

struct DefaultPart {
  const std::uint8_t* bytes;
  std::uint16_t size;
};

constexpr std::uint16_t DEFAULT_CONFIGURATION_PART_SIZE = 569;
constexpr std::uint16_t DEFAULT_WORLD_PART_SIZE = 1094;
constexpr std::uint16_t DEFAULT_SHAPES_PART_SIZE = 528;
constexpr std::uint16_t DEFAULT_PALETTE_PART_SIZE = 3342;

DefaultPart DefaultConfigurationPart();
DefaultPart DefaultWorldPart();
DefaultPart DefaultShapesPart();
DefaultPart DefaultPalettePart();

// The bodies of the default palette's records of kind 0 (256 RGB triples),
// 1 (8 bytes a colour) and 2 (ramp lengths, a byte a colour).
const std::uint8_t* DefaultPaletteTable(int kind);
