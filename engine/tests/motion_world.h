// A small indexed world for the motion, collision and geometry tests: the
// records are laid out as the world bank holds them, the bank points at them
// and the object index is built over them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/collision.h"
#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "world/instantiate.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/tests/world_builder.h"
#include "world/world_layout.h"

inline Bytes MotionRecordBytes() { return BlankRecord(SLOT_MOTION, MOTION_RECORD_SIZE); }
inline Bytes RotationRecordBytes() { return BlankRecord(SLOT_ROTATION, ROTATION_RECORD_SIZE); }

struct TestBox {
  std::int32_t size[3];
  std::int32_t offset[3];
};
// A collision box record; the initial values equal the current ones, since
// set-up copies them over.
inline Bytes BoxRecordBytes(const std::vector<TestBox>& boxes) {
  Bytes body(2 + COLLISION_BOX_SIZE * boxes.size(), 0);
  WriteU16LE(body.data(), static_cast<std::uint16_t>(boxes.size()));
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    std::uint8_t* e = body.data() + 2 + COLLISION_BOX_SIZE * b;
    for (int half = 0; half < 2; ++half) {
      for (int i = 0; i < 3; ++i) {
        WriteU32LE(e + 24 * half + 4 * i, static_cast<std::uint32_t>(boxes[b].size[i]));
        WriteU32LE(e + 24 * half + 12 + 4 * i, static_cast<std::uint32_t>(boxes[b].offset[i]));
      }
    }
  }
  return Record(SLOT_COLLISION_BOXES, body);
}

inline TestObject Solid(std::uint16_t number, std::array<std::int32_t, 3> position,
                        std::array<std::int32_t, 3> size) {
  TestObject o;
  o.number = number;
  for (int i = 0; i < 3; ++i) {
    o.position[i] = position[i];
    o.size[i] = size[i];
  }
  return o;
}

class MotionWorld {
 public:
  // `top` is the top-level chain, the root first.
  explicit MotionWorld(const std::vector<TestObject>& top) {
    const Bytes bytes = WorldRecords(top);
    saved_ = {WorldBank.buffer, WorldBank.capacity, WorldBank.used};
    block_ = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(bytes.size())));
    std::memcpy(block_, bytes.data(), bytes.size());
    WorldBank.buffer = block_;
    WorldBank.capacity = WorldBank.used = static_cast<std::uint32_t>(bytes.size());
    AllocateSlotStore(SLOT_STORE_INITIAL_ENTRIES);
    // Set-up zeroes the store before building: absent kinds read 0.
    std::memset(SlotStore, 0, SlotStoreCapacity * sizeof *SlotStore);
    ClearObjectIndex();
    EXPECT_TRUE(BuildObjectTree({block_, static_cast<std::uint32_t>(bytes.size())}, block_, nullptr));
    // As set-up leaves it: the world's records are what scripts may reach.
    saved_world_ = InstantiatedWorld;
    InstantiatedWorld = {block_, static_cast<std::uint32_t>(bytes.size())};
    WorldLayoutChanged();
  }
  ~MotionWorld() {
    InstantiatedWorld = saved_world_;
    WorldLayoutChanged();
    ClearObjectIndex();
    WorldBank.buffer = saved_.buffer;
    WorldBank.capacity = saved_.capacity;
    WorldBank.used = saved_.used;
    FreeMemory(block_);
  }
  MotionWorld(const MotionWorld&) = delete;
  MotionWorld& operator=(const MotionWorld&) = delete;

  std::uint8_t* root() const { return ObjectRecordOf(0); }
  std::uint8_t* object(int n) const { return ObjectRecordOf(n); }
  std::uint8_t* motion(int n) const { return MotionRecordOf(n); }
  std::uint8_t* record(int n, int k) const { return ObjectSlotRecord(n, k); }

  std::int32_t Position(int n, int axis) const { return ReadI32LE(object(n) + OBJECT_POSITION + 4 * axis); }
  void SetPosition(int n, std::array<std::int32_t, 3> p) const {
    std::uint8_t* o = object(n);
    if (o == nullptr) {
      ADD_FAILURE() << "no object " << n;
      return;
    }
    for (int i = 0; i < 3; ++i) WriteU32LE(o + OBJECT_POSITION + 4 * i, static_cast<std::uint32_t>(p[i]));
  }
  std::uint16_t Triggers(int n) const { return ReadU16LE(object(n) + OBJECT_TRIGGERS); }
  std::uint32_t Flags(int n) const { return ReadU32LE(object(n) + OBJECT_FLAGS); }
  void SetFlags(int n, std::uint32_t flags) const { WriteU32LE(object(n) + OBJECT_FLAGS, flags); }

  // Motion record fields.
  std::int32_t M32(int n, std::size_t at) const { return ReadI32LE(motion(n) + at); }
  std::int16_t M16(int n, std::size_t at) const { return ReadI16LE(motion(n) + at); }
  void SetM32(int n, std::size_t at, std::int64_t v) const {
    WriteU32LE(motion(n) + at, static_cast<std::uint32_t>(v));
  }
  void SetM16(int n, std::size_t at, std::int32_t v) const {
    WriteU16LE(motion(n) + at, static_cast<std::uint16_t>(v));
  }

 private:
  struct Saved {
    std::uint8_t* buffer;
    std::uint32_t capacity;
    std::uint32_t used;
  } saved_{};
  std::uint8_t* block_ = nullptr;
  RecordBytes saved_world_{};
};

// The root as set-up leaves it: everywhere, the size of the world.
inline TestObject WorldRoot(std::vector<TestObject> children) {
  TestObject root;
  root.number = 0;
  root.children = std::move(children);
  return root;
}
