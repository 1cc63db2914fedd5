/*
 * Checks what a display driver is told when a sprite is replaced, and what the world's placement
 * table keeps of the driver's reply. A fake driver slot copies the request it receives and answers
 * from static storage, so a test can examine both sides after the call. The fixture fills the
 * driver table but leaves it unregistered, which lets one test run with no display and the other
 * register the table first. Both go through ReplaceSprite and then look at placement 1.
 */
#include "world/sprite_display.h"
#include "engine/sprite_bank_display.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/alert_box.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/palette_bank.h"
#include "world/sprite_bank.h"
#include "world/tests/alert_recorder.h"

namespace {

// A display driver whose sprite-bank slot answers {w x h + 10, 0x500 + i}.
SpriteBankReply g_reply;
// The reply carries only the address of this array, so it has to outlive the slot call; a local
// array would be gone when the reply is read.
SpriteSaveInfo g_infos[SPRITE_ENTRY_LIMIT];
SpriteBankRequest g_seen;

DriverWord SetBankSlot(DriverWord argument) {
  g_seen = *reinterpret_cast<const SpriteBankRequest*>(argument);
  const auto* directory = static_cast<const std::uint8_t*>(PointerFrom32(g_seen.directory));
  for (int i = 0; i < g_seen.count; ++i) {
    // Directory entries are 8 bytes apart, width first and height 2 bytes later; the mask drops
    // the top two bits of each. A 3 x 2 sprite in entry 1 is answered with size 16 and handle
    // 0x501.
    const std::uint32_t w = ReadU16LE(directory + 8 * i) & 0x3FFFu;
    const std::uint32_t h = ReadU16LE(directory + 8 * i + 2) & 0x3FFFu;
    g_infos[i] = SpriteSaveInfo{w * h + 10, 0x500u + static_cast<std::uint32_t>(i)};
  }
  g_reply = SpriteBankReply{0, Address32(g_infos)};
  return reinterpret_cast<DriverWord>(&g_reply);
}

DriverTable g_display;

class SpriteDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    savedModified_ = PartModifiedFlags;
    ResetAlerts(DIALOGUE_RESULT_OK);
    UseBuiltInPalette();
    ClearDriverClassTable();
    // Each slot gets the default handler before one is replaced, so a call to another slot still
    // lands in a real function.
    for (DriverSlot& s : g_display.slot) s = DefaultDriverSlot;
    g_display.slot[DISPLAY_SLOT_SET_SPRITE_BANK] = SetBankSlot;
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = 0;
    WorldSpritePlacements[0] = static_cast<SpritePlacement*>(
        AllocateMemory(WORLD_SPRITE_PLACEMENTS * sizeof(SpritePlacement)));
    // Zeroed so that a width of 0 in a test shows that no placement was written.
    std::memset(WorldSpritePlacements[0], 0, WORLD_SPRITE_PLACEMENTS * sizeof(SpritePlacement));
  }
  void TearDown() override {
    ClearDriverClassTable();
    FreeMemory(WorldSpritePlacements[0]);
    WorldSpritePlacements[0] = nullptr;
    FreeWorldSpriteSaveAreas();
    FreeMemory(*SpriteBankFields.buffer);
    *SpriteBankFields.buffer = nullptr;
    *SpriteBankFields.capacity = 0;
    *SpriteBankFields.used = 0;
    WorldSpriteCount = 0;
    // The sprites a test replaced went with the bank: no change is left to save.
    PartModifiedFlags = savedModified_;
  }
  std::uint16_t savedModified_ = 0;
};

// With no driver registered, ReplaceSprite still succeeds and raises no alert, but placement 1
// keeps its zeros.
TEST_F(SpriteDisplayTest, NoDisplayIsToldNothing) {
  std::uint8_t* pixels = static_cast<std::uint8_t*>(AllocateMemory(4));
  // The image is a little-endian 16-bit width and height, here 2 x 2, followed by the 32-bit
  // address of its 4 pixel bytes.
  std::uint8_t image[8] = {2, 0, 2, 0};
  WriteU32LE(image + 4, Address32(pixels));
  EXPECT_EQ(ReplaceSprite(image, "quiet", -1), 1);
  EXPECT_TRUE(RecordedAlerts().empty());
  EXPECT_EQ(WorldSpritePlacements[0][1].width, 0);
  FreeMemory(pixels);
}

TEST_F(SpriteDisplayTest, TheCurrentDisplayLearnsTheWorldSprites) {
  ASSERT_EQ(RegisterDriverTable(&g_display, DRIVER_CLASS_DISPLAY), 0);
  std::uint8_t* pixels = static_cast<std::uint8_t*>(AllocateMemory(6));
  std::uint8_t image[8] = {3, 0, 2, 0};
  WriteU32LE(image + 4, Address32(pixels));
  EXPECT_EQ(ReplaceSprite(image, "seen", -1), 1);
  // Packed records: fields are copied out before they are compared.
  const std::uint16_t count = g_seen.count, flags = g_seen.flags;
  const std::uint32_t directory = g_seen.directory;
  // The new sprite took entry 1, and entry 0 is counted with it.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(directory, Address32(*SpriteBankFields.buffer + SPRITE_DIRECTORY));
  const SpritePlacement p = WorldSpritePlacements[0][1];
  const std::uint16_t width = p.width, height = p.height, shown = p.shown;
  const std::uint32_t handle = p.imageHandle, save = p.saveArea;
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(handle, 0x501u);
  // The address depends on the allocator, so only the presence of a save area is checked.
  EXPECT_NE(save, 0u);
  EXPECT_EQ(WorldSpriteCount, 2);
  FreeMemory(pixels);
}

}  // namespace
