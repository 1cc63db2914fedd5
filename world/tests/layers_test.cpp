/*
 * Checks how a world's layer list is found, created and grown, how free layer ids are picked, and
 * how objects and the hidden-layer bits relate to layers. Most tests build a WRLD part in bytes,
 * place it in an InstalledBank, point the global WorldNameList into it through Install, and then
 * call the layer functions. Those functions work through globals (WorldNameList, LayerCount,
 * ObjectIndex), so the fixture resets them before each test. Install has to come before
 * EnsureLayers or FindLayerList, because both work on the installed name list.
 */
#include "world/layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "platform/address_space.h"
#include "world/insert_world_bytes.h"
#include "world/object_index.h"
#include "world/part_format.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/bank_fixture.h"

namespace {

// The size field counts the 6-byte header plus 36 bytes per entry, so two entries give 6 + 72 =
// 78.
std::vector<std::uint8_t> LayerList(const std::vector<std::pair<std::uint16_t, std::string>>& entries) {
  Bytes r;
  r.u16(LAYER_LIST_KIND).u16(static_cast<std::uint16_t>(6 + 36 * entries.size()));
  r.u16(static_cast<std::uint16_t>(entries.size()));
  for (const auto& [id, name] : entries) r.u16(id).text(name, LAYER_NAME_SIZE);
  return r.b;
}

// A world part: one object run, then a NameList whose first run holds
// `firstRun` and whose later runs hold `laterRuns`.
Bytes WorldPart(const std::vector<std::uint8_t>& firstRun, const std::vector<std::uint8_t>& laterRuns = {}) {
  Bytes w = PartHead("WRLD");
  // One 68-byte object record, 4 bytes of header and 64 of zeros; the first 0xFFFF ends its run
  // and the second ends the object list.
  w.u16(0).u16(68).fill(64, 0).u16(0xFFFF).u16(0xFFFF);
  // Must be taken before firstRun is appended, since the current size is where the NameList will
  // start.
  SetNameListOffset(w, static_cast<std::uint32_t>(w.size()));
  w.add(firstRun).u16(0xFFFF);
  if (!laterRuns.empty()) w.add(laterRuns).u16(0xFFFF);
  w.u16(0xFFFF);
  return w;
}

struct Entry {
  std::uint16_t id;
  std::string name;
  bool operator==(const Entry&) const = default;
};

// Trusts the count at offset 4, so the list must be non-null and really hold that many entries.
// Names are read up to their first zero byte.
std::vector<Entry> Entries(const std::uint8_t* list) {
  std::vector<Entry> out;
  for (int i = 0; i < ReadU16LE(list + 4); ++i) {
    const std::uint8_t* e = list + 6 + 36 * i;
    out.push_back({ReadU16LE(e), reinterpret_cast<const char*>(e + 2)});
  }
  return out;
}

class LayersTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetAlerts(DIALOGUE_RESULT_OK);
    std::memset(&ObjectIndex, 0, sizeof ObjectIndex);
    WorldNameList = {nullptr, nullptr};
    LayerCount = 0;
  }
  void TearDown() override {
    for (void* p : blocks_) FreeMemory(p);
    std::memset(&ObjectIndex, 0, sizeof ObjectIndex);
    WorldNameList = {nullptr, nullptr};
  }
  // WorldNameList ends up pointing into the bank's own bytes, so the bank must stay alive while a
  // test uses the list.
  void Install(InstalledBank& bank) {
    WorldNameList = LocateNameList(bank.data(), static_cast<std::int32_t>(bank.used()));
  }
  // Puts object n on `layer` through the object index.
  std::uint8_t* AddObject(int n, std::uint16_t layer) {
    auto* record = static_cast<std::uint8_t*>(AllocateMemory(68));
    auto* slots = static_cast<std::uint8_t*>(AllocateMemory(4));
    std::memset(record, 0, 68);
    WriteU16LE(record + 56, layer);
    WriteU32LE(slots, Address32(record));
    ObjectIndex.slots[n] = Address32(slots);
    blocks_.push_back(record);
    blocks_.push_back(slots);
    return record;
  }
  std::vector<void*> blocks_;
};

// Asking for one layer still yields two, since a new list starts with Default and System.
TEST_F(LayersTest, MakesAListForAWorldWithout) {
  const std::pair<std::uint16_t, std::vector<Entry>> cases[] = {
      {4, {{0, "Default"}, {1, "System"}, {2, "Layer 2"}, {3, "Layer 3"}}},
      {1, {{0, "Default"}, {1, "System"}}},
  };
  for (const auto& [n, expected] : cases) {
    SCOPED_TRACE(n);
    InstalledBank bank(WorldBankFields, WorldPart({}).b, 0);
    Install(bank);
    // Read before EnsureLayers, so the later comparison shows that inserting the list left the
    // NameList's offset alone.
    const std::uint32_t names = ReadU32LE(bank.data() + PART_HEADER_NAME_LIST);
    EXPECT_EQ(EnsureLayers(n), 0);
    std::uint8_t* list = FindLayerList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Entries(list), expected);
    EXPECT_EQ(ReadU16LE(list + 2), 6 + 36 * expected.size());
    EXPECT_EQ(LayerCount, expected.size());
    // The list went into the NameList's first run, whose start stayed.
    EXPECT_EQ(ReadU32LE(bank.data() + PART_HEADER_NAME_LIST), names);
    EXPECT_EQ(list, bank.data() + names);
  }
}

TEST_F(LayersTest, NoLayersAskedMakesNothing) {
  InstalledBank bank(WorldBankFields, WorldPart({}).b);
  Install(bank);
  const std::vector<std::uint8_t> before = bank.bytes();
  EXPECT_EQ(EnsureLayers(0), 0);
  EXPECT_EQ(bank.bytes(), before);
  EXPECT_EQ(FindLayerList(), nullptr);
}

// Ids fill the gaps, but the number in a new name follows the entry's position: with three entries
// present, the fourth gets id 2 and the name "Layer 3".
TEST_F(LayersTest, GrowingTakesTheLowestFreeIds) {
  InstalledBank bank(WorldBankFields, WorldPart(LayerList({{0, "Default"}, {1, "System"}, {5, "Far"}})).b);
  Install(bank);
  EXPECT_EQ(EnsureLayers(6), 0);
  const std::vector<Entry> expected = {{0, "Default"}, {1, "System"}, {5, "Far"},
                                       {2, "Layer 3"}, {3, "Layer 4"}, {4, "Layer 5"}};
  EXPECT_EQ(Entries(FindLayerList()), expected);
  EXPECT_EQ(LayerCount, 6);
  // Not above the count: nothing changes.
  const std::vector<std::uint8_t> before = bank.bytes();
  EXPECT_EQ(EnsureLayers(3), 0);
  EXPECT_EQ(EnsureLayers(6), 0);
  EXPECT_EQ(bank.bytes(), before);
}

TEST_F(LayersTest, OnlyTheFirstRunIsSearched) {
  Bytes later;
  // A small 8-byte record comes first, so the hidden layer list is neither in the first run nor at
  // the head of its own.
  later.u16(1).u16(8).u16(3).u16(0).add(LayerList({{7, "Hidden"}}));
  InstalledBank bank(WorldBankFields, WorldPart({}, later.b).b);
  Install(bank);
  EXPECT_EQ(FindLayerList(), nullptr);
  EXPECT_EQ(EnsureLayers(2), 0);
  std::uint8_t* list = FindLayerList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, WorldNameList.list);
  EXPECT_EQ(LayerCount, 2);
}

TEST_F(LayersTest, ListWhoseCountRunsPastItsRecordIsCut) {
  std::vector<std::uint8_t> list = LayerList({{0, "Default"}, {1, "System"}});
  // Only the count is falsified; the size field still says 78, and (78 - 6) / 36 = 2 entries fit.
  WriteU16LE(list.data() + 4, 900);
  InstalledBank bank(WorldBankFields, WorldPart(list).b);
  Install(bank);
  ASSERT_NE(FindLayerList(), nullptr);
  EXPECT_EQ(LayerCount, 2);
  EXPECT_EQ(FirstFreeLayerId(FindLayerList()), 2);
}

TEST_F(LayersTest, WorldWithoutNameListGetsNoList) {
  Bytes w = PartHead("WRLD");
  w.u16(0xFFFF);
  InstalledBank bank(WorldBankFields, w.b);
  Install(bank);
  EXPECT_EQ(EnsureLayers(2), -1);
  EXPECT_EQ(LayerCount, 0);
}

// Covers an empty list, entries out of order, a gap at 1, and all ids 0 to 255 taken, which gives
// -1.
TEST_F(LayersTest, FirstFreeLayerIdCases) {
  std::vector<std::pair<std::uint16_t, std::string>> all;
  for (int i = 0; i < 256; ++i) all.emplace_back(static_cast<std::uint16_t>(255 - i), "x");
  const std::pair<std::vector<std::pair<std::uint16_t, std::string>>, std::int16_t> cases[] = {
      {{}, 0}, {{{1, "a"}, {0, "b"}}, 2}, {{{0, "a"}, {2, "b"}}, 1}, {all, -1}};
  for (const auto& [entries, expected] : cases) {
    std::vector<std::uint8_t> list = LayerList(entries);
    EXPECT_EQ(FirstFreeLayerId(list.data()), expected);
  }
}

TEST_F(LayersTest, HighestLayerUsedMovesStrayObjectsToLayerZero) {
  AddObject(0, 0);
  AddObject(7, 12);
  // Layer 300 is above the highest id, 255, so the scan must rewrite it to 0 in the record and not
  // report it as the maximum.
  std::uint8_t* stray = AddObject(32699, 300);
  AddObject(40, 255);
  EXPECT_EQ(HighestLayerUsed(), 255);
  EXPECT_EQ(ReadU16LE(stray + 56), 0);
}

TEST_F(LayersTest, LayerBitsHideByLayer) {
  std::memset(LayerBits, 0, sizeof LayerBits);
  // Each element covers 16 layers, so bit 2 of element 1 is layer 16 + 2 = 18.
  LayerBits[1] = 0x0004;  // layer 18
  EXPECT_TRUE(LayerHidden(18));
  EXPECT_FALSE(LayerHidden(17));
  EXPECT_FALSE(LayerHidden(300));
  // The fixture does not reset LayerBits, so the test clears it to keep layer 18 from staying
  // hidden for later tests.
  std::memset(LayerBits, 0, sizeof LayerBits);
}

}  // namespace
