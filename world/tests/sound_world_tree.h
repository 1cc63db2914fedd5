// The check every edit of the world's object tree must pass.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "include/little_endian.h"
#include "include/object_records.h"
#include "include/part_header.h"
#include "world/insert_world_bytes.h"
#include "world/instantiate.h"
#include "world/object_index.h"
#include "world/object_tree.h"
#include "world/part_banks.h"
#include "world/part_format.h"

// Whatever the edit, the tree is whole: the world part passes the loader's
// check, every linked object's parent pointer names the object it hangs
// under, and the object index equals one rebuilt from nothing.
inline void ExpectSoundWorldTree() {
  const std::uint32_t names = ReadU32LE(WorldBank.buffer + 240);
  ASSERT_GT(names, PART_HEADER_SIZE);
  EXPECT_TRUE(WorldRecordsAreSound(WorldBank.buffer + PART_HEADER_SIZE, names - PART_HEADER_SIZE));
  EXPECT_EQ(WorldNameList.list, WorldBank.buffer + names);
  struct Seen {
    std::uint8_t* run;
    std::uint8_t* parent;
  };
  std::vector<Seen> pending{{WorldBank.buffer + PART_HEADER_SIZE, nullptr}};
  int seen = 0;
  while (!pending.empty()) {
    const Seen s = pending.back();
    pending.pop_back();
    ++seen;
    ASSERT_LT(seen, 100) << "the tree loops";
    const int n = ObjectNumberOf(s.run);
    EXPECT_EQ(ParentOf(s.run), s.parent) << "object " << n;
    EXPECT_EQ(ObjectRecordOf(n), s.run) << "object " << n;
    if (std::uint8_t* sibling = NextSiblingOf(s.run)) pending.push_back({sibling, s.parent});
    if (std::uint8_t* child = FirstChildOf(s.run)) pending.push_back({child, s.run});
  }
  std::vector<std::vector<std::uint8_t*>> before(OBJECT_NUMBER_LIMIT);
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n)
    for (int k = 0; k <= ObjectHighestKind(n); ++k) before[n].push_back(ObjectSlotRecord(n, k));
  RebuildWorldIndex();
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n) {
    std::vector<std::uint8_t*> after;
    for (int k = 0; k <= ObjectHighestKind(n); ++k) after.push_back(ObjectSlotRecord(n, k));
    EXPECT_EQ(before[n], after) << "object " << n;
  }
}
