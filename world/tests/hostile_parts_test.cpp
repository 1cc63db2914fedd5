// Shape, sprite and palette parts and viewpoint lists as a hostile world file
// could bring them: valid parts with random bytes changed, and random bytes
// behind a valid header. Whatever the checks accept must then survive every
// edit; under the sanitizers a read or write outside a bank fails the test.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/base/alert_box.h"
#include "platform/address_space.h"
#include "world/motion_paths.h"
#include "world/palette_bank.h"
#include "world/part_format.h"
#include "world/shape_store.h"
#include "world/sprite_bank.h"
#include "world/sprite_display.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/bank_fixture.h"

namespace {

// Builds a small shape part with two runs. A record is a kind, a length that includes those four
// bytes, and a body; 0xFFFF ends a run and a second 0xFFFF ends the list. The kind-3 record, for
// example, has length 5: four bytes of head and one of body.
Bytes ValidShapes() {
  Bytes p = PartHead("SHAP");
  p.u16(0).u16(8).u32(0).u16(0xFFFF);
  p.u16(0).u16(16).u16(1).u16(1).u16(0).u16(1).u16(2).u16(3);
  p.u16(1).u16(14).u16(2).u16(0).u16(8).u16(8).u16(1);
  p.u16(2).u16(14).u16(1).u8(2).u8(0).u16(1).u16(0).u16(0x8001);
  p.u16(3).u16(5).u8(9).u16(0xFFFF).u16(0xFFFF);
  // Must come before the names are added, because the current size is the offset at which they
  // will start.
  SetNameListOffset(p, static_cast<std::uint32_t>(p.size()));
  p.u16(0xFFFF).u16(1).u16(38).u16(0).text("Thing", 32).u16(0xFFFF).u16(0xFFFF);
  return p;
}

Bytes ValidSprites() {
  Bytes p = PartHead("SPRT");
  p.u16(3).u16(0).u16(0x8000).u32(0);
  // Offset of the first image's data: 256 header bytes, a 2-byte count, three 8-byte entries and a
  // block of 768 bytes, 1050 in total. The second image starts 10 bytes later, after 6 + 2 + 2
  // bytes.
  const std::uint32_t first = 258 + 24 + 768;
  p.u16(0x4003).u16(2).u32(first).u16(2).u16(0x8001).u32(first + 10);
  p.fill(768, 7);
  p.fill(6, 20).u16(1).u16(1).fill(2, 30).fill(768, 9);
  SetNameListOffset(p, static_cast<std::uint32_t>(p.size()));
  p.u16(0xFFFF).u16(7).u16(38).u16(1).text("One", 32).u16(0xFFFF).u16(0xFFFF);
  return p;
}

// A spoiled copy: a few bytes changed, or random bytes after the header.
std::vector<std::uint8_t> Spoil(const Bytes& valid, std::mt19937& rng) {
  std::vector<std::uint8_t> b = valid.b;
  // About one copy in four keeps only the header and is random behind it. About a third of those
  // bytes are forced to 0xFF, which makes 0xFFFF end marks likely enough to matter.
  if (rng() % 4 == 0) {
    b.resize(PART_HEADER_SIZE + rng() % 2000);
    for (std::size_t i = PART_HEADER_SIZE; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
    return b;
  }
  const int changes = 1 + static_cast<int>(rng() % 6);
  for (int k = 0; k < changes; ++k) {
    // The range starts 16 bytes before the end of the header, so header fields are spoiled as
    // well, and its highest value is the last byte.
    const std::size_t at = PART_HEADER_SIZE - 16 + rng() % (b.size() - PART_HEADER_SIZE + 16);
    b[at] = static_cast<std::uint8_t>(rng());
  }
  // Cuts up to 39 bytes off the end, so that lengths and offsets can point past the part.
  if (rng() % 5 == 0) b.resize(b.size() - rng() % 40);
  return b;
}

class HostilePartsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetAlerts(DIALOGUE_RESULT_OK);
    UseBuiltInPalette();
    // The display calls are emptied for the test, so edits to sprites run without the program's
    // own display functions, and are put back in TearDown.
    saved_ = SpriteDisplay;
    SpriteDisplay = {};
    CurrentSprite = 0;
  }
  void TearDown() override {
    SpriteDisplay = saved_;
    // Reset so that no later test starts with name lists left over from this test's banks.
    ShapeNameList = {nullptr, nullptr};
    SpriteNameList = nullptr;
  }
  SpriteDisplayCalls saved_{};
};

TEST_F(HostilePartsTest, ShapePartsAreCheckedOrSurviveEdits) {
  // A fixed seed repeats the same sequence of parts, so a failing round can be run again.
  std::mt19937 rng(11);
  const Bytes valid = ValidShapes();
  ASSERT_TRUE(CheckShapePart(valid.b.data(), static_cast<std::uint32_t>(valid.size())));
  int accepted = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<std::uint8_t> part = Spoil(valid, rng);
    // Only accepted parts are installed and edited; a refused one has done its work.
    if (!CheckShapePart(part.data(), static_cast<std::uint32_t>(part.size()))) continue;
    ++accepted;
    InstalledBank bank(ShapeBankFields, part);
    RebuildShapeIndex();
    // One record of kind 6 and length 16, four bytes of head and twelve of body, then the end
    // mark.
    const std::uint8_t run[] = {6, 0, 16, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF};
    // The shape number runs from -1 to 2, so it includes a negative number and may lie beyond the
    // shapes that are there.
    ReplaceShape(run, "new", static_cast<std::int16_t>(rng() % 4) - 1);
    ClearShape(0);
    // Room for three 9-byte entries. Only the first gets a name address and a number, and the rest
    // stays zero.
    std::uint8_t table[9 * 3] = {};
    WriteU32LE(table, Address32("a"));
    WriteU32LE(table + 4, static_cast<std::uint32_t>(rng() % 4) - 1);
    std::uint32_t size = 0;
    FreeMemory(BuildShapeSubset(table, &size));
  }
  // Without a minimum, a check that refused everything would pass this test with no edit ever
  // made.
  EXPECT_GT(accepted, 10);
}

TEST_F(HostilePartsTest, SpritePartsAreCheckedOrSurviveEdits) {
  std::mt19937 rng(12);
  const Bytes valid = ValidSprites();
  ASSERT_TRUE(CheckSpritePart(valid.b.data(), static_cast<std::uint32_t>(valid.size())));
  int accepted = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<std::uint8_t> part = Spoil(valid, rng);
    InstalledBank bank(SpriteBankFields, part);
    // Here the check happens on the bank already installed, so a refusal must also leave the bytes
    // as they were.
    if (!AdoptLoadedSpriteBank()) {
      EXPECT_EQ(bank.bytes(), part);
      continue;
    }
    ++accepted;
    // Four pixels for the 2 by 2 image described below, which carries their address in 32 bits.
    std::uint8_t* pixels = static_cast<std::uint8_t*>(AllocateMemory(4));
    std::uint8_t image[8] = {2, 0, 2, 0};
    WriteU32LE(image + 4, Address32(pixels));
    ReplaceSprite(image, "new", static_cast<std::int16_t>(rng() % 4));
    RemapSpritesToPalette();
    ClearSprite(static_cast<std::int16_t>(rng() % 4));
    std::uint8_t table[9 * 3] = {};
    WriteU32LE(table, Address32("a"));
    WriteU32LE(table + 4, rng() % 4);
    std::uint32_t size = 0;
    std::uint8_t* subset = BuildSpriteSubset(table, &size);
    // A subset is a part in its own right, so when one is made it must pass the same check as a
    // loaded part.
    EXPECT_TRUE(subset == nullptr || CheckSpritePart(subset, size));
    FreeMemory(subset);
    FreeMemory(pixels);
  }
  EXPECT_GT(accepted, 10);
}

TEST_F(HostilePartsTest, ViewpointListsOfRandomBytesStayInTheirRecord) {
  std::mt19937 rng(13);
  for (int round = 0; round < 400; ++round) {
    const std::uint16_t length = static_cast<std::uint16_t>(6 + rng() % 600);
    // The allocation is exactly as long as the length stored in the record, so a read beyond the
    // record also leaves the block.
    auto* record = static_cast<std::uint8_t*>(AllocateMemory(length));
    for (int i = 0; i < length; ++i) record[i] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
    WriteU16LE(record + 2, length);
    // The entry count may claim up to 119 entries, far more than a short record can hold.
    WriteU16LE(record + 4, static_cast<std::uint16_t>(rng() % 120));
    // Small frame counts keep the tables small.
    if (length > 24) WriteU16LE(record + 6 + 16, static_cast<std::uint16_t>(rng() % 300));
    BuildMotionPaths(record);
    FreeMotionPaths();
    FreeMemory(record);
  }
}

TEST_F(HostilePartsTest, PaletteRunsOfRandomBytesAreRefusedOrPutIn) {
  std::mt19937 rng(14);
  Bytes part = PartHead("PALT");
  // The bank starts with one valid record: 4 + 768 = 772 bytes, then the end mark.
  part.u16(0).u16(772).fill(768, 1).u16(0xFFFF);
  for (int round = 0; round < 300; ++round) {
    InstalledBank bank(PaletteBankFields, part.b);
    // A caller's run has no size: random records, then zeros (a record too
    // short to be one) as far as the longest walk could reach.
    std::vector<std::uint8_t> run((1u << 20) + 70000, 0);
    for (int i = 0; i < 3000; ++i) run[i] = static_cast<std::uint8_t>(rng());
    WriteU16LE(run.data(), static_cast<std::uint16_t>(rng() % 4));
    // Half of the rounds state the valid length 772, so that the walk gets past the first record
    // often enough.
    WriteU16LE(run.data() + 2, static_cast<std::uint16_t>(rng() % 2 == 0 ? 772 : rng() % 3000));
    // In half of the rounds an end mark is put where the stated length says the next record
    // begins, limited to the first 3000 bytes.
    if (rng() % 2 == 0) WriteU16LE(run.data() + ReadU16LE(run.data() + 2) % 3000, 0xFFFF);
    const std::int16_t result = ReplacePaletteRecord(run.data(), 1);
    EXPECT_TRUE(result == 1 || result == -1);
    // Whether the run was put in or refused, the bank itself must still be a valid palette part.
    EXPECT_TRUE(CheckPalettePart(bank.data(), bank.used()));
  }
}

}  // namespace
