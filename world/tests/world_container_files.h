// Worlds written as containers through the container writer, on the
// default world's parts: for tests and benchmarks that run a world in the
// viewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "world/tests/test_files.h"
#include "world/tests/world_builder.h"

inline Bytes CopyPart(DefaultPart part) { return Bytes(part.bytes, part.bytes + part.size); }

// The records of the default world's root (its viewpoint list, defaults and
// light), taken whole from the built-in world.
inline std::vector<Bytes> DefaultRootRecords() {
  const Bytes world = CopyPart(DefaultWorldPart());
  std::vector<Bytes> records;
  std::size_t at = 256 + OBJECT_RECORD_SIZE;
  while (ReadU16LE(world.data() + at) != 0xFFFF) {
    const std::uint16_t length = ReadU16LE(world.data() + at + 2);
    records.emplace_back(world.begin() + static_cast<std::ptrdiff_t>(at),
                         world.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return records;
}

// The world part whose root (object 0, as large as a world gets, with the
// default root's records) holds `children`; `names` is the NameList to use,
// the default world's when empty; `rootRecords` go to the root after the
// default root's records.
inline Bytes WorldPartWith(const std::vector<TestObject>& children, const Bytes& names = {},
                           const std::vector<Bytes>& rootRecords = {}) {
  TestObject root;
  root.number = 0;
  for (int a = 0; a < 3; ++a) root.size[a] = 0x7FFFFFFF;
  root.records = DefaultRootRecords();
  root.records.insert(root.records.end(), rootRecords.begin(), rootRecords.end());
  root.children = children;
  return WorldPartImage({root}, names);
}

// The default world's floor, as object `number`.
inline TestObject DefaultFloor(std::uint16_t number = 1) {
  TestObject floor;
  floor.number = number;
  floor.shape = 0;
  floor.size[0] = 20000, floor.size[1] = 300, floor.size[2] = 20000;
  floor.position[0] = 2000000, floor.position[2] = 2000000;
  return floor;
}

// A cube of the built-in cube shape, `size` along each axis, at x, y, z.
inline TestObject Cube(std::uint16_t number, std::int32_t size, std::int32_t x, std::int32_t y, std::int32_t z) {
  TestObject box;
  box.number = number;
  box.shape = 0;
  box.size[0] = box.size[1] = box.size[2] = size;
  box.position[0] = x, box.position[1] = y, box.position[2] = z;
  return box;
}

// The parts of a world container; an empty part is not written.
struct WorldFileParts {
  Bytes configuration = CopyPart(DefaultConfigurationPart());
  Bytes world;
  Bytes shapes = CopyPart(DefaultShapesPart());
  Bytes palette = CopyPart(DefaultPalettePart());
  Bytes sprites;
  Bytes sounds;
  Bytes resources;
};

namespace viewer_world_detail {
inline WorldPartsForSaving g_parts{};
inline WorldPartsForSaving* Provide() { return &g_parts; }
}  // namespace viewer_world_detail

// Writes the parts as the container `path` through the container writer.
inline bool WriteWorldContainer(const std::string& path, WorldFileParts& parts) {
  using viewer_world_detail::g_parts;
  g_parts = {};
  std::uint16_t mask = 0;
  auto bank = [&mask](Bytes& b, std::uint16_t bit) {
    if (!b.empty()) mask = static_cast<std::uint16_t>(mask | bit);
    return SavedPartBank{b.data(), static_cast<std::int32_t>(b.size())};
  };
  g_parts.configuration = bank(parts.configuration, PART_MASK_CONFIGURATION);
  g_parts.world = bank(parts.world, PART_MASK_WORLD);
  g_parts.shapes = bank(parts.shapes, PART_MASK_SHAPES);
  g_parts.palette = bank(parts.palette, PART_MASK_PALETTE);
  g_parts.sprites = bank(parts.sprites, PART_MASK_SPRITES);
  g_parts.sounds = bank(parts.sounds, PART_MASK_SOUNDS);
  g_parts.resources = bank(parts.resources, PART_MASK_RESOURCES);
  SetWorldPartsProvider(viewer_world_detail::Provide);
  const std::int32_t written = SaveWorldParts(path.c_str(), mask, 0);
  SetWorldPartsProvider(nullptr);
  return written > 0;
}
