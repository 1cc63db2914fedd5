// Worlds that tests write as containers and run in the viewer program: the
// default world's parts to build on, the container writer, and a fixture
// with its own windows folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/viewpoint_record.h"
#include "include/little_endian.h"
#include "script/byte_code.h"
#include "script/compiler.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "world/tests/test_files.h"
#include "world/tests/world_builder.h"

// A key-table record's body: {key number (row x 256 + scan code), command
// event} for each key.
inline Bytes KeyTableRecord(const std::vector<std::pair<int, std::uint32_t>>& keys) {
  Bytes out(2 + 6 * keys.size());
  WriteU16LE(out.data(), static_cast<std::uint16_t>(keys.size()));
  std::size_t at = 2;
  for (const auto& [index, code] : keys) {
    WriteU16LE(out.data() + at, static_cast<std::uint16_t>(index));
    WriteU32LE(out.data() + at + 2, code);
    at += 6;
  }
  return out;
}

// A viewpoint record's body for the view a test world draws: the whole
// display, keeping the world's key table, with its gauges after it.
inline Bytes ViewpointBody(const std::vector<Bytes>& gauges = {}) {
  ViewpointRecord v{};
  v.winflags = WIN_FULL | WIN_ASPECT;
  v.zoom = 8192;
  v.backpicture = -1;
  v.zonerecord = -1;
  v.keyrecord = static_cast<std::int16_t>(0xFFFE);
  v.nextwin = -1;
  v.backdrop = -1;
  v.gaugecount = static_cast<std::uint16_t>(gauges.size());
  Bytes out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  for (const Bytes& g : gauges) out.insert(out.end(), g.begin(), g.end());
  return out;
}

inline Bytes CopyPart(DefaultPart part) { return Bytes(part.bytes, part.bytes + part.size); }

// Byte code written by hand: an extended opcode with its prefix byte, and
// literals.
inline void Extended(Bytes& code, std::uint16_t opcode) {
  code.push_back(OpcodePrefixByte(opcode));
  code.push_back(static_cast<std::uint8_t>(opcode));
}
inline void ObjectLiteral(Bytes& code, std::uint16_t n) {
  code.insert(code.end(), {OP_OBJECT_LITERAL, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
}
inline void IntLiteral(Bytes& code, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  code.insert(code.end(), {OP_INT32, static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                           static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)});
}
// movable #n, 1; ypos #n = y: the object lifted to y.
inline void LiftObject(Bytes& code, std::uint16_t n, std::int32_t y) {
  ObjectLiteral(code, n);
  IntLiteral(code, 1);
  Extended(code, 0x11B);
  ObjectLiteral(code, n);
  Extended(code, 0x111);
  IntLiteral(code, y);
  code.push_back(0x42);  // "="
  code.push_back(OP_DROP);
}
// delete #n, then the end: a script that deletes its own object stops.
inline void DeleteAndEnd(Bytes& code, std::uint16_t n) {
  ObjectLiteral(code, n);
  Extended(code, 0x2B3);
  code.push_back(OP_DROP);
  code.push_back(OP_END);
}
inline void TextLiteral(Bytes& code, const std::string& text) {
  const auto length = static_cast<std::uint16_t>(text.size() + 1);
  code.insert(code.end(), {OP_TEXT, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)});
  code.insert(code.end(), text.begin(), text.end());
  code.push_back(0);
}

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
// the default world's when empty.
inline Bytes WorldPartWith(const std::vector<TestObject>& children, const Bytes& names = {}) {
  TestObject root;
  root.number = 0;
  for (int a = 0; a < 3; ++a) root.size[a] = 0x7FFFFFFF;
  root.records = DefaultRootRecords();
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

// The byte code of a script's source, as the compiler writes it.
inline Bytes Compiled(const char* source) {
  std::vector<std::uint8_t> code(32767);
  const CompileOutput output{code.data(), code.size(), nullptr, 0, nullptr, 0};
  const std::int16_t length = CompileScriptInto(source, output);
  EXPECT_GT(length, 0) << source << ": " << CompileStatusText(length);
  code.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return code;
}

// The parts of a world container; an empty part is not written.
struct WorldFileParts {
  Bytes configuration = CopyPart(DefaultConfigurationPart());
  Bytes world;
  Bytes shapes = CopyPart(DefaultShapesPart());
  Bytes palette = CopyPart(DefaultPalettePart());
  Bytes sprites;
  Bytes sounds;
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
  SetWorldPartsProvider(viewer_world_detail::Provide);
  const std::int32_t written = SaveWorldParts(path.c_str(), mask, 0);
  SetWorldPartsProvider(nullptr);
  return written > 0;
}

// A private folder and a windows folder whose preferences find the program.
class ViewerWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows = folder / "win";
    std::filesystem::create_directories(windows);
    testfiles::WriteText(windows + "/Orvane.INI",
                         "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=40,40,680,520\n");
  }
  testfiles::TempFolder folder;
  std::string windows;
};
