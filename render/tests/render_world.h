// A small world for renderer tests: a world bank, an object index, a shape
// bank holding a cube drawn on the box corners, three display lists and a
// camera at the origin looking along +z through a 200 x 200 window centred
// at (160, 120), with zoom 1.0 so that w = z.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "display_list.h"
#include "engine/engine_settings.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "render/render_state.h"
#include "render/tests/cube_shape.h"
#include "world/insert_world_bytes.h"
#include "world/layers.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/shape_store.h"
#include "engine/display_list_buffers.h"

constexpr int kLimit = 20000;

// SetUp puts the fixture's own banks in place of the global ones and TearDown puts the old ones
// back. A test creates objects by number, links them, then renders from Root(). Object must come
// before Attach for the same number, because it sets the highest kind back to 0.
class RenderWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWorld_ = *WorldBankFields.buffer;
    savedWorldUsed_ = *WorldBankFields.used;
    savedShape_ = *ShapeBankFields.buffer;
    savedShapeUsed_ = *ShapeBankFields.used;
    // The default room of 56 needs 256 + 68 * 56 = 4064 bytes, so the floor of 4096 applies; a
    // room of 100 needs 7056.
    const std::int32_t worldBytes = std::max(4096, 256 + 68 * room_);
    world_ = static_cast<std::uint8_t*>(AllocateMemory(worldBytes));
    std::memset(world_, 0, static_cast<std::size_t>(worldBytes));
    *WorldBankFields.buffer = world_;
    *WorldBankFields.used = static_cast<std::uint32_t>(worldBytes);
    std::vector<std::uint8_t> run = CubeRun();
    shapes_ = static_cast<std::uint8_t*>(AllocateMemory(1024));
    // The 0xFF fill also supplies run 0: the two bytes at 256, just before the cube, read as
    // 0xFFFF.
    std::memset(shapes_, 0xFF, 1024);
    // The first cube ends at 258 + 194 = 452, which keeps it clear of the sorted copy placed at
    // 600.
    static_assert(258 + 8 + 102 + 4 + 80 < 600);
    std::memcpy(shapes_ + 258, run.data(), run.size());
    *ShapeBankFields.buffer = shapes_;
    *ShapeBankFields.used = static_cast<std::uint32_t>(258 + run.size());
    // Shape n uses entry n + 1 of the index: shape 0 is entry 1 and shape 1 is entry 2.
    ShapeIndex.runs[0] = Address32(shapes_ + 256);
    ShapeIndex.runs[1] = Address32(shapes_ + 258);
    ShapeIndex.edges[1] = Address32(shapes_ + 258 + 8 + 4);
    ShapeIndex.facets[1] = Address32(shapes_ + 258 + 8 + 102 + 4);
    // Shape 1: the same cube as one sorted run.
    std::vector<std::uint8_t> sorted = CubeRun(true);
    std::memcpy(shapes_ + 600, sorted.data(), sorted.size());
    ShapeIndex.runs[2] = Address32(shapes_ + 600);
    ShapeIndex.edges[2] = Address32(shapes_ + 600 + 8 + 4);
    ShapeIndex.facets[2] = Address32(shapes_ + 600 + 8 + 102 + 4);
    *ShapeBankFields.used = static_cast<std::uint32_t>(600 + sorted.size());
    // Each object owns 32 consecutive slots, one per record kind; the zero fill below marks them
    // as empty.
    slots_ = static_cast<std::uint32_t*>(AllocateMemory(static_cast<std::int32_t>(sizeof(std::uint32_t) * 32 * room_)));
    records_ = static_cast<std::uint8_t*>(AllocateMemory(4096));
    std::memset(slots_, 0, sizeof(std::uint32_t) * 32 * static_cast<std::size_t>(room_));
    AllocateDisplayLists(listLimit_);
    DisplayListLimit = listLimit_;
    PolygonPointSize = 10;
    SetWindowCamera(100, 100, 160, 120, 16384);
    StationViewpoints[0] = 0xFFFF;
    ViewFlags = 0;
    ViewModeByte = 16;
    // Layer bits are global, so a layer hidden by an earlier test must not stay hidden here.
    std::memset(LayerBits, 0, sizeof LayerBits);
    // This comes last because Object writes into the world bank and the slots allocated above.
    Object(0, {0, 0, 0}, {0, 0, 0}, 0xFFFF);  // the root
  }

  void TearDown() override {
    // Removes the index entries of all numbers up to the highest one created, since they point
    // into slots_, which is freed below.
    for (int n = 0; n < next_; ++n) {
      ObjectIndex.slots[n] = 0;
      ObjectIndex.highestKind[n] = -1;
    }
    FreeDisplayLists();
    ShapeIndex.runs[0] = ShapeIndex.runs[1] = ShapeIndex.edges[1] = ShapeIndex.facets[1] = 0;
    ShapeIndex.runs[2] = ShapeIndex.edges[2] = ShapeIndex.facets[2] = 0;
    *WorldBankFields.buffer = savedWorld_;
    *WorldBankFields.used = savedWorldUsed_;
    *ShapeBankFields.buffer = savedShape_;
    *ShapeBankFields.used = savedShapeUsed_;
    // Memory is released only after the bank fields hold their saved values again, so they never
    // point at a freed block.
    FreeMemory(world_);
    FreeMemory(shapes_);
    FreeMemory(slots_);
    FreeMemory(records_);
  }

  // Object n (numbered in order of creation) at the next record of the bank.
  std::uint8_t* Object(std::uint16_t n, std::array<std::int32_t, 3> position, std::array<std::int32_t, 3> size,
                       std::uint16_t shape) {
    // The place follows from the number alone: object 2 lies at 256 + 136 = 392. The number must
    // be below room_, or the record and its slots fall outside their blocks.
    std::uint8_t* o = world_ + 256 + 68 * n;
    WriteU16LE(o + 2, 68);
    WriteU16LE(o + 6, n);
    // Sizes go to offsets 26, 30 and 34, positions to 38, 42 and 46.
    for (int i = 0; i < 3; ++i) {
      WriteU32LE(o + 26 + 4 * i, static_cast<std::uint32_t>(size[i]));
      WriteU32LE(o + 38 + 4 * i, static_cast<std::uint32_t>(position[i]));
    }
    WriteU16LE(o + 54, shape);
    // Slot 0 holds the object record itself; Attach fills the slots of other kinds.
    slots_[32 * n] = Address32(o);
    ObjectIndex.slots[n] = Address32(&slots_[32 * n]);
    ObjectIndex.highestKind[n] = 0;
    next_ = std::max<int>(next_, n + 1);
    return o;
  }
  // Links child under parent (as its last child).
  void Link(std::uint16_t parent, std::uint16_t child) {
    std::uint8_t* p = world_ + 256 + 68 * parent;
    std::uint8_t* c = world_ + 256 + 68 * child;
    // The parent link is an address, while the child link at 8 and the sibling link at 12 are byte
    // distances from the record that holds them, with 0 for none. Linking 1 and then 2 under 0
    // writes 68 into the root's child link and 68 into object 1's sibling link.
    WriteU32LE(c + 16, Address32(p));
    if (ReadI32LE(p + 8) == 0) {
      WriteU32LE(p + 8, static_cast<std::uint32_t>(c - p));
      return;
    }
    // Walks to the last sibling, so children keep the order in which they were linked.
    std::uint8_t* s = p + ReadI32LE(p + 8);
    while (ReadI32LE(s + 12) != 0) s += ReadI32LE(s + 12);
    WriteU32LE(s + 12, static_cast<std::uint32_t>(c - s));
  }
  std::uint8_t* Root() { return world_ + 256; }

  // Gives object n a record of `kind`: {kind, 4 + body size, body}.
  std::uint8_t* Attach(std::uint16_t n, int kind, const std::vector<std::uint8_t>& body) {
    // Records are packed one after another into a block of 4096 bytes, which their total must not
    // exceed. The kind must be 1 to 31: 0 would replace the object's own slot, and 32 would reach
    // the next object's slots.
    std::uint8_t* r = records_ + recordsUsed_;
    WriteU16LE(r, static_cast<std::uint16_t>(kind));
    WriteU16LE(r + 2, static_cast<std::uint16_t>(4 + body.size()));
    std::memcpy(r + 4, body.data(), body.size());
    recordsUsed_ += 4 + body.size();
    slots_[32 * n + kind] = Address32(r);
    // The highest kind only rises, so records can be attached in any order.
    ObjectIndex.highestKind[n] = std::max<std::int16_t>(ObjectIndex.highestKind[n], static_cast<std::int16_t>(kind));
    return r;
  }
  static std::vector<std::uint8_t> Words(std::initializer_list<std::uint16_t> words) {
    std::vector<std::uint8_t> v;
    for (std::uint16_t w : words) Put16(v, w);
    return v;
  }

  static std::uint8_t* Ptr(std::uint32_t a) { return static_cast<std::uint8_t*>(PointerFrom32(a)); }
  static std::uint8_t* FirstChild(const std::uint8_t* g) { return Ptr(ReadU32LE(g + 18)); }
  static std::uint8_t* NextGroup(const std::uint8_t* g) { return Ptr(ReadU32LE(g + 10)); }
  // The group's first polygon-group record.
  static const std::uint8_t* Polygons(const std::uint8_t* g) {
    // Records start after the 24-byte header, and each holds its kind and then its size. The loop
    // has no end test, so call this only for a group that has a record of kind 1.
    const std::uint8_t* at = g + 24;
    while (ReadU16LE(at) != 1) at += ReadU16LE(at + 2);
    return at;
  }
  // Object numbers of a chain of groups.
  static std::vector<int> Chain(const std::uint8_t* g) {
    std::vector<int> out;
    // A null group gives an empty list; otherwise the chain must end in a null link.
    for (; g != nullptr; g = NextGroup(g)) out.push_back(ReadU16LE(g + 4));
    return out;
  }

  // Objects the world has room for, and the display lists' size; a fixture
  // may raise them in its constructor.
  int room_ = 56;
  std::int32_t listLimit_ = kLimit;
  std::uint8_t* world_ = nullptr;
  std::uint8_t* shapes_ = nullptr;
  std::uint32_t* slots_ = nullptr;
  std::uint8_t* records_ = nullptr;
  std::size_t recordsUsed_ = 0;
  // One past the highest object number created, which bounds the clean-up in TearDown.
  int next_ = 0;
  std::uint8_t* savedWorld_ = nullptr;
  std::uint32_t savedWorldUsed_ = 0;
  std::uint8_t* savedShape_ = nullptr;
  std::uint32_t savedShapeUsed_ = 0;
};

