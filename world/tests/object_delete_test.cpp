// Deleting a large subtree: all of it goes, with its names, in one
// operation, and the rest of the world keeps its objects, names and tree.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/tests/motion_world.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/object_operations.h"
#include "world/object_tree.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/tests/sound_world_tree.h"
#include "world/tests/world_builder.h"

namespace {

constexpr int kLeaves = 3000;

std::string NameOf(std::uint16_t n) {
  const std::uint8_t* record = FindWorldItemRecord(n, 0);
  return record == nullptr ? std::string("(none)") : std::string(reinterpret_cast<const char*>(record + 6));
}

TEST(ObjectDelete, ALargeSubtreeGoesWholeAndTheRestStays) {
  const PartBank saved = WorldBank;
  // The root holds a house and, after it, a shed; in the house a crate
  // holds kLeaves boxes, every tenth with a box of its own inside.
  TestObject root = Solid(0, {0, 0, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
  TestObject house = Solid(1, {10000, 0, 10000}, {80000, 8000, 80000});
  TestObject crate = Solid(2, {100, 0, 100}, {70000, 7000, 70000});
  std::vector<std::pair<std::uint16_t, std::string>> names = {{1, "House"}, {2, "Crate"}};
  std::uint16_t next = 10;
  for (int i = 0; i < kLeaves; ++i) {
    TestObject leaf = Solid(next, {10 * i, 0, 0}, {5, 5, 5});
    names.push_back({next, "Box" + std::to_string(i)});
    // The shed's name stands among the boxes' names: their name runs do not
    // all lie together.
    if (i == kLeaves / 2) names.push_back({3, "Shed"});
    ++next;
    if (i % 10 == 0) {
      leaf.children = {Solid(next, {1, 1, 1}, {2, 2, 2})};
      ++next;
    }
    crate.children.push_back(leaf);
  }
  house.children = {crate};
  root.children = {house, Solid(3, {200000, 0, 0}, {10, 10, 10})};
  WorldBank = PartBank{};
  ASSERT_TRUE(LoadWorldPartImage(WorldPartImage({root}, NameListBytes(names))));

  EXPECT_EQ(DeleteObjectTree(2), 1 + kLeaves + kLeaves / 10);
  for (std::uint16_t n = 2; n < next; ++n) {
    if (n == 3) continue;
    EXPECT_EQ(ObjectRecordOf(n), nullptr) << n;
    EXPECT_EQ(NameOf(n), "(none)") << n;
  }
  EXPECT_EQ(FirstChildOf(ObjectRecordOf(1)), nullptr);
  EXPECT_EQ(NextSiblingOf(ObjectRecordOf(1)), ObjectRecordOf(3));
  EXPECT_EQ(NameOf(1), "House");
  EXPECT_EQ(NameOf(3), "Shed");
  ExpectSoundWorldTree();

  ClearObjectIndex();
  FreeMemory(WorldBank.buffer);
  WorldBank = saved;
}

}  // namespace
