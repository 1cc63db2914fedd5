/*
 * Tests the resource bank with small parts built in memory and written to files in a temporary
 * folder. A test first loads WORLD.RSC into the global ResourceBank, then picks from a second
 * file, merges, extracts, adds or deletes, and reads the bank's bytes, names and count back. The
 * bank, ResourceCount and PartModifiedFlags are globals, so the fixture resets them around a test.
 * A merge works on the list that a pick returned, and that list is the test's own to free.
 */
#include "world/resource_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/old_resources.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/resource_dialogues.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/old_resource_builder.h"
#include "world/tests/test_files.h"

namespace {

using testfiles::Bytes;

Bytes ResourcePart(const std::vector<std::pair<std::string, std::int16_t>>& dialogues) {
  return old_resources::ConvertedPart(dialogues);
}

std::vector<std::string> BankNames() {
  std::vector<std::string> names;
  for (int i = 0;; ++i) {
    std::uint32_t length = 0;
    // Walks by place until no dialogue is found, so the result shows the bank's order and does not
    // rely on ResourceCount.
    const std::uint8_t* d = ResourceDialogueAt(ResourceBank.buffer, ResourceBank.used, i, &length);
    if (d == nullptr) return names;
    names.push_back(ResourceDialogueName(d, length));
  }
}

std::string NameOf(const PickListEntry& e) { return static_cast<const char*>(PointerFrom32(e.name)); }

class ResourceBankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreBuiltInSystemMessages();
    ResetAlerts(DIALOGUE_RESULT_OK);
    PartModifiedFlags = 0;
    ResourceCount = 0;
  }
  void TearDown() override {
    FreeResourceScratch();
    FreePartBank(ResourceBank);
    ResourceCount = 0;
  }
  void LoadWorldResources(const Bytes& part) {
    testfiles::WriteBytes(folder / "WORLD.RSC", part);
    // The ASSERT leaves only this helper: after a failed load the test body still runs on.
    ASSERT_EQ(LoadResourcePart((folder / "WORLD.RSC").c_str()), 0);
  }
  PickListEntry* Pick(const Bytes& part) {
    testfiles::WriteBytes(folder / "OTHER.RSC", part);
    return PickResourcesFromFile((folder / "OTHER.RSC").c_str(), 0);
  }
  testfiles::TempFolder folder;
};

TEST_F(ResourceBankTest, MergingReusesEqualDialoguesAndRenamesClashingOnes) {
  LoadWorldResources(ResourcePart({{"MENU", 100}, {"AB", 120}, {"PANEL", 140}}));
  PartModifiedFlags = PART_MASK_WORLD;
  const Bytes bank(ResourceBank.buffer, ResourceBank.buffer + ResourceBank.used);
  PickListEntry* list = Pick(ResourcePart({{"MENU", 101}, {"AB", 121}, {"OTHER", 140}}));
  ASSERT_NE(list, nullptr);
  // Picking leaves the world's bank, its name and its modified bits alone.
  EXPECT_EQ(Bytes(ResourceBank.buffer, ResourceBank.buffer + ResourceBank.used), bank);
  EXPECT_STREQ(ResourceBank.fileName, "WORLD.RSC");
  EXPECT_EQ(PartModifiedFlags, PART_MASK_WORLD);
  EXPECT_EQ(NameOf(list[0]), "MENU");

  // Merging writes the final names back into the list. A renamed dialogue keeps its name's length:
  // MENU becomes M[2], four characters, and AB, too short for a bracketed number, becomes AC. Both
  // are appended, so the count goes from 3 to 5.
  ASSERT_EQ(MergeResources(list), 0);
  EXPECT_EQ(BankNames(), (std::vector<std::string>{"MENU", "AB", "PANEL", "M[2]", "AC"}));
  EXPECT_EQ(ResourceCount, 5);
  EXPECT_EQ(CountDialogues(ResourceBank.buffer, ResourceBank.used), 5);
  EXPECT_EQ(NameOf(list[0]), "M[2]");
  EXPECT_EQ(NameOf(list[1]), "AC");
  EXPECT_EQ(NameOf(list[2]), "PANEL");  // equal to PANEL but for its name: reused
  FreeMemory(list);
}

TEST_F(ResourceBankTest, AFileThatDoesNotLoadGivesNoListAndKeepsTheBank) {
  LoadWorldResources(ResourcePart({{"MENU", 100}}));
  const Bytes bank(ResourceBank.buffer, ResourceBank.buffer + ResourceBank.used);
  Bytes broken = ResourcePart({{"X", 10}});
  broken.erase(broken.end() - 10, broken.end());
  EXPECT_EQ(Pick(broken), nullptr);
  EXPECT_FALSE(RecordedAlerts().empty());
  // With no list there is nothing to merge; the answer is -1 and the bank's bytes stay as they
  // were.
  EXPECT_EQ(MergeResources(nullptr), -1);
  EXPECT_EQ(Bytes(ResourceBank.buffer, ResourceBank.buffer + ResourceBank.used), bank);
  EXPECT_EQ(ResourceCount, 1);
}

TEST_F(ResourceBankTest, ExtractAddAndDelete) {
  LoadWorldResources(ResourcePart({{"ONE", 100}, {"TWO", 120}}));
  PickListEntry none[1] = {{0, 0, 0}};
  std::uint32_t size = 0;
  std::uint8_t* empty = ExtractResources(none, &size);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(size, MINIMUM_RESOURCE_PART_SIZE);
  EXPECT_EQ(CountDialogues(empty, size), 0);
  FreeMemory(empty);

  // The second field picks the dialogue by its place, counted from 0, so 1 is TWO; the zeroed
  // entry ends the list.
  PickListEntry second[2] = {{1, 1, 0}, {0, 0, 0}};
  std::uint8_t* part = ExtractResources(second, &size);
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(CountDialogues(part, size), 1);
  std::uint32_t length = 0;
  const std::uint8_t* two = ResourceDialogueAt(part, size, 0, &length);
  EXPECT_STREQ(ResourceDialogueName(two, length), "TWO");

  ASSERT_EQ(DeleteResource("ONE"), 0);
  ASSERT_EQ(DeleteResource("TWO"), 0);
  EXPECT_EQ(ResourceCount, 0);
  EXPECT_EQ(ResourceBank.used, MINIMUM_RESOURCE_PART_SIZE);
  EXPECT_EQ(ReadU16LE(ResourceBank.buffer + PART_HEADER_SIZE), 0xFFFF);
  EXPECT_EQ(DeleteResource("TWO"), -1);

  // The dialogue lies in the extracted part and not in the bank, so it outlives both deletions;
  // the part may be freed only after this call.
  ASSERT_EQ(AddResource(two), 0);
  EXPECT_EQ(ResourceCount, 1);
  EXPECT_EQ(BankNames(), std::vector<std::string>{"TWO"});
  EXPECT_NE(PartModifiedFlags & PART_MASK_RESOURCES, 0);
  FreeMemory(part);
}

}  // namespace
