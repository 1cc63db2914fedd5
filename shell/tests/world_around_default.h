// A world part built around the built-in world: its header, its root's
// records (viewpoint list, defaults and light) and its NameList (layers and
// names), with the test's own objects in between.
#pragma once

#include <vector>

#include "world/default_parts.h"
#include "world/tests/world_builder.h"

namespace world_around_default {

inline Bytes Copy(DefaultPart part) { return Bytes(part.bytes, part.bytes + part.size); }

// The records of the default world's root, taken whole from the built-in world.
inline std::vector<Bytes> DefaultRootRecords() {
  const Bytes world = Copy(DefaultWorldPart());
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

// The world part whose root holds `children` (the root is object 0, as large
// as a world gets, with the default root's records).
inline Bytes WorldPartWith(const std::vector<TestObject>& children) {
  TestObject root;
  root.number = 0;
  for (int a = 0; a < 3; ++a) root.size[a] = 0x7FFFFFFF;
  root.records = DefaultRootRecords();
  root.children = children;
  const Bytes defaults = Copy(DefaultWorldPart());
  const std::uint32_t names = ReadU32LE(defaults.data() + 240);
  Bytes part(defaults.begin(), defaults.begin() + 256);
  const Bytes records = WorldRecords({root});
  part.insert(part.end(), records.begin(), records.end());
  WriteU32LE(part.data() + 240, static_cast<std::uint32_t>(part.size()));
  part.insert(part.end(), defaults.begin() + names, defaults.end());
  return part;
}

}  // namespace world_around_default
