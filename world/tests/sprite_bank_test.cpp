/*
 * Tests the sprite bank: adding, replacing and clearing sprites, palettes and colour remapping,
 * the check on a part's layout, what the display is told, and import, merge and subsets. Parts are
 * built in file form, where the directory holds offsets; Install checks such a part and turns the
 * offsets into 32-bit addresses, the form the bank has in memory. Small readers then look at the
 * bank's bytes directly, so the tests do not depend on the code under test to read results. The
 * display is replaced by fakes that write into one global record, reset for each test.
 */
#include "world/sprite_bank.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "platform/tests/test_folder.h"
#include "world/palette_bank.h"
#include "world/part_format.h"
#include "world/shape_store.h"
#include "world/sprite_display.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/bank_fixture.h"

namespace {

// One directory entry to build. The low 14 bits of each word are the size. In the height word
// 0x8000 means a palette of 768 bytes follows in the block; in the width word 0x4000 means extra
// data after the pixels, and 0x8000 that the display needs no save area.
struct Sprite {
  std::uint16_t widthWord;
  std::uint16_t heightWord;
  std::vector<std::uint8_t> block;  // empty with sizes 0: an empty entry
  const char* name = nullptr;
};

// Counts up from `first` and wraps at 256, so blocks made with different starts differ and a
// mix-up shows.
std::vector<std::uint8_t> Pixels(int w, int h, std::uint8_t first) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(first + i);
  return p;
}

// A sprite part as a file holds it (offsets); `palette` null: no part palette.
Bytes SpritePart(const std::vector<Sprite>& sprites, const std::uint8_t* palette) {
  Bytes p = PartHead("SPRT");
  // Entry 0 belongs to the part itself, so sprite numbers start at 1 and the count is one more
  // than the number of sprites.
  const auto count = static_cast<std::uint16_t>(sprites.size() + 1);
  p.u16(count).u16(0).u16(palette != nullptr ? 0x8000 : 0).u32(0);
  // Runs along with the offset of the next block. With two sprites and a palette the first is at
  // 258 + 24 + 768 = 1050.
  std::uint32_t at = SPRITE_DIRECTORY + 8u * count + (palette != nullptr ? 768 : 0);
  for (const Sprite& s : sprites) {
    // An empty entry has offset 0 and does not move `at`, so the offsets written here match the
    // blocks appended further down.
    p.u16(s.widthWord).u16(s.heightWord).u32(s.block.empty() ? 0 : at);
    at += static_cast<std::uint32_t>(s.block.size());
  }
  if (palette != nullptr) p.add({palette, palette + 768});
  for (const Sprite& s : sprites) p.add(s.block);
  // Must come right before the list's opening 0xFFFF is added, as the offset is simply the part's
  // size at this moment.
  SetNameListOffset(p, static_cast<std::uint32_t>(p.size()));
  p.u16(0xFFFF);
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    if (sprites[i].name == nullptr) continue;
    // The length 38 is 6 bytes of header and 32 of text; i + 1 skips the part's own entry 0.
    p.u16(SPRITE_NAME_KIND).u16(38).u16(static_cast<std::uint16_t>(i + 1)).text(sprites[i].name, 32).u16(0xFFFF);
  }
  p.u16(0xFFFF);
  return p;
}

// What the display was told.
struct DisplayRecord {
  int registrations = 0;
  std::uint16_t count = 0;
  std::uint32_t directory = 0;
  std::uint16_t flags = 0;
  std::uint16_t status = 0;
  // Two words for each entry, the size of its save area and its handle, filled by FakeSetBank and
  // read by the bank through a 32-bit address.
  std::uint32_t pairs[2 * SPRITE_ENTRY_LIMIT] = {};
  struct Placement {
    std::uint16_t width = 0, height = 0, shown = 0;
    std::uint32_t handle = 0;
    std::uint8_t* save = nullptr;
  } placements[SPRITE_ENTRY_LIMIT];
  // The one block that holds the save areas. The record owns it, and TearDown frees it.
  std::uint8_t* saveArea = nullptr;
  std::uint16_t worldCount = 0;
};
// In the program's data, so its pair table has a 32-bit address.
DisplayRecord g_displayRecord;
// The fakes are plain functions and cannot carry a test object, so they reach the record through
// this pointer. It is set only between SetUp and TearDown.
DisplayRecord* g_display = nullptr;

// Plays the display's part when a bank is registered: it notes the arguments, walks the 8-byte
// entries at `directory` and answers with a size and a handle for each. The returned status is the
// test's to choose; 0 is the normal case.
std::uint16_t FakeSetBank(std::uint16_t count, std::uint32_t directory, std::uint16_t flags, std::uint32_t* pairs) {
  g_display->registrations++;
  g_display->count = count;
  g_display->directory = directory;
  g_display->flags = flags;
  const auto* entries = static_cast<const std::uint8_t*>(PointerFrom32(directory));
  for (int i = 0; i < count; ++i) {
    const std::uint16_t w = ReadU16LE(entries + 8 * i);
    const std::uint16_t h = ReadU16LE(entries + 8 * i + 2);
    // Made-up but predictable: pixels plus 10, so 2 x 3 gives 16, and 0 for an entry with 0x8000
    // in its width. The mask takes off the two flag bits before multiplying.
    g_display->pairs[2 * i] = (w & 0x8000) != 0 ? 0 : std::uint32_t{w & 0x3FFFu} * (h & 0x3FFFu) + 10;
    g_display->pairs[2 * i + 1] = 0x1000u + static_cast<std::uint32_t>(i);
  }
  *pairs = Address32(g_display->pairs);
  return g_display->status;
}
std::uint8_t* FakeResizeSave(std::uint32_t size) {
  // Reallocating may move the block, so the record is updated here and the bank gets the new
  // address as the result.
  g_display->saveArea = static_cast<std::uint8_t*>(ReallocateMemory(g_display->saveArea, static_cast<std::int32_t>(size)));
  return g_display->saveArea;
}
// Replaces the whole placement, while FakeSize changes only width and height and leaves handle and
// save area as they were.
void FakePlace(int i, std::uint16_t w, std::uint16_t h, std::uint16_t shown, std::uint32_t handle, std::uint8_t* save) {
  g_display->placements[i] = {w, h, shown, handle, save};
}
void FakeSize(int i, std::uint16_t w, std::uint16_t h) {
  g_display->placements[i].width = w;
  g_display->placements[i].height = h;
}

// Reads the pointer anew at each call, because the bank may move when it grows. Do not keep the
// result across a change to the bank.
const std::uint8_t* BankBytes() { return *SpriteBankFields.buffer; }
std::uint16_t Count() { return ReadU16LE(BankBytes() + 256); }
// The entries begin at 258, right after the count, and have 8 bytes: width at 0, height at 2,
// image address at 4.
std::uint16_t WidthOf(int i) { return ReadU16LE(BankBytes() + 258 + 8 * i); }
std::uint16_t HeightOf(int i) { return ReadU16LE(BankBytes() + 260 + 8 * i); }
// Works only on a bank in its memory form. In a part with offsets the same field is no address.
const std::uint8_t* ImageOf(int i) {
  return static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(BankBytes() + 262 + 8 * i)));
}
std::vector<std::uint8_t> PixelsOf(int i) {
  const std::size_t n = std::size_t{WidthOf(i) & 0x3FFFu} * (HeightOf(i) & 0x3FFFu);
  return {ImageOf(i), ImageOf(i) + n};
}
// The part palette follows the directory, so its place moves by 8 bytes with each entry added or
// dropped. It is there only if entry 0 has 0x8000 in its height word.
const std::uint8_t* PartPaletteOf() { return BankBytes() + 258 + 8 * Count(); }
std::string NameOf(int n) {
  const NameListBounds names = LocateNameList(BankBytes(), static_cast<std::int32_t>(*SpriteBankFields.used));
  const std::uint8_t* r = FindItemRecord(static_cast<std::uint16_t>(n), SPRITE_NAME_KIND, names);
  // Gives a text of its own for a missing record, so that a sprite without a name cannot be taken
  // for one with an empty name.
  return r != nullptr ? reinterpret_cast<const char*>(r + 6) : "<none>";
}

// Blocks handed over by address live in the low arena, as a library's would.
std::vector<void*> g_lowBlocks;

// {width word, height word, address of a copy of the block}.
std::vector<std::uint8_t> Image(std::uint16_t w, std::uint16_t h, const std::vector<std::uint8_t>& block) {
  // An empty block gets address 0, with no memory behind it.
  if (block.empty()) return Bytes().u16(w).u16(h).u32(0).b;
  void* copy = AllocateMemory(static_cast<std::int32_t>(block.size()));
  std::memcpy(copy, block.data(), block.size());
  // Kept until TearDown, so the address in the record stays good for the whole test even though
  // the vector passed in may be a temporary.
  g_lowBlocks.push_back(copy);
  return Bytes().u16(w).u16(h).u32(Address32(copy)).b;
}

std::vector<std::uint8_t> ShiftedPalette(int shift) {
  std::vector<std::uint8_t> p(BuiltInPalette.colours, BuiltInPalette.colours + 768);
  // Leaves the first 16 colours alone and halves the rest before adding the shift, so 200 with
  // shift 3 becomes 103. Small shifts cannot overflow a byte.
  for (int i = 16 * 3; i < 768; ++i) p[i] = static_cast<std::uint8_t>(p[i] / 2 + shift);
  return p;
}

class SpriteBankTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetAlerts(DIALOGUE_RESULT_OK);
    RestoreBuiltInSystemMessages();
    UseBuiltInPalette();
    PartModifiedFlags = 0;
    OutOfMemoryFlag = 0;
    CurrentSprite = 0;
    SpriteNameList = nullptr;
    ImportColourMap = nullptr;
    ViewModeByte = 16;
    QuietPartErrors = 0;
    VersionQuestionMode = 0;
    // Clears the record before it is handed out, so counts such as `registrations` start at 0 in
    // each test.
    g_displayRecord = DisplayRecord{};
    display_ = &g_displayRecord;
    g_display = display_;
    saved_ = SpriteDisplay;
    // The last member is the address where the bank writes its entry count, so worldCount follows
    // without a call.
    SpriteDisplay = {FakeSetBank, FakeResizeSave, FakePlace, FakeSize, &display_->worldCount};
  }
  void TearDown() override {
    SetLowArenaFaultHook(nullptr);
    DropImportedSprites();
    FreeMemory(*SpriteBankFields.buffer);
    *SpriteBankFields.buffer = nullptr;
    *SpriteBankFields.capacity = 0;
    *SpriteBankFields.used = 0;
    // The save area was allocated by FakeResizeSave, so nothing else frees it. This has to happen
    // before the next SetUp wipes the record that holds the pointer.
    FreeMemory(display_->saveArea);
    SpriteDisplay = saved_;
    g_display = nullptr;
    for (void* p : g_lowBlocks) FreeMemory(p);
    g_lowBlocks.clear();
    RestoreBuiltInSystemMessages();
    // One test points the map at an array on its own stack, which is gone by now.
    ImportColourMap = nullptr;
  }
  // Installs a file-form part as the bank (addresses in its directory).
  void Install(const Bytes& part, std::uint32_t spare = 0) {
    // With `spare` 0 the bank is exactly full, so the first sprite added has to enlarge it.
    auto* bank = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(part.size() + spare)));
    std::memcpy(bank, part.b.data(), part.size());
    // The order matters: the check understands offsets only, and the next step turns them into
    // addresses.
    ASSERT_TRUE(CheckSpritePart(bank, static_cast<std::uint32_t>(part.size())));
    ASSERT_TRUE(SpriteOffsetsToAddresses(bank));
    *SpriteBankFields.buffer = bank;
    *SpriteBankFields.capacity = static_cast<std::uint32_t>(part.size() + spare);
    *SpriteBankFields.used = static_cast<std::uint32_t>(part.size());
    EnsureSpriteNameList();
  }
  DisplayRecord* display_ = nullptr;
  SpriteDisplayCalls saved_{};
};

TEST_F(SpriteBankTest, FirstSpriteMakesThePart) {
  const auto pixels = Pixels(4, 3, 20);
  // The number -1 asks for a free place; the result is the number given. Here there is no bank
  // yet, so the part itself has to be made first.
  EXPECT_EQ(ReplaceSprite(Image(4, 3, pixels).data(), "Logo", -1), 1);
  EXPECT_EQ(Count(), 2);
  // The flag in entry 0's height word tells that a part palette follows the directory. It is a
  // copy of the current palette.
  EXPECT_EQ(HeightOf(0), 0x8000);
  EXPECT_EQ(std::vector<std::uint8_t>(PartPaletteOf(), PartPaletteOf() + 768),
            std::vector<std::uint8_t>(CurrentPaletteColours, CurrentPaletteColours + 768));
  EXPECT_EQ(WidthOf(1), 4);
  EXPECT_EQ(HeightOf(1), 3);  // the part palette is its palette: none of its own
  EXPECT_EQ(PixelsOf(1), pixels);
  EXPECT_EQ(NameOf(1), "Logo");
  EXPECT_TRUE(TagMatches(BankBytes() + PART_HEADER_TAG, "SPRT"));
  // 0x2000 is the sprites' bit among the modified flags.
  EXPECT_NE(PartModifiedFlags & 0x2000, 0);
  EXPECT_EQ(display_->worldCount, 2);
}

TEST_F(SpriteBankTest, OwnPalettesAreKeptOnlyWhereTheyDiffer) {
  Install(SpritePart({}, CurrentPaletteColours));
  // An own palette equal to the part palette is dropped.
  std::vector<std::uint8_t> block = Pixels(2, 2, 30);
  block.insert(block.end(), CurrentPaletteColours, CurrentPaletteColours + 768);
  // The height word says an own palette follows the 4 pixels. It equals the part palette, so the
  // stored height is plain 2.
  EXPECT_EQ(ReplaceSprite(Image(2, 0x8002, block).data(), "A", -1), 1);
  EXPECT_EQ(HeightOf(1), 2);
  // The current palette differs from the part palette: the new sprite takes
  // it as its own.
  const std::vector<std::uint8_t> other = ShiftedPalette(3);
  // The global now points into a local vector; UseBuiltInPalette at the end has to undo this
  // before `other` goes away.
  CurrentPaletteColours = const_cast<std::uint8_t*>(other.data());
  const auto pixels = Pixels(2, 2, 40);
  // The width word's 0x4000 announces the two words after the pixels. The block brings no palette
  // of its own, yet one is stored with it.
  EXPECT_EQ(ReplaceSprite(Image(0x4002, 2, Bytes().add(pixels).u16(1).u16(1).b).data(), "B", -1), 2);
  EXPECT_EQ(HeightOf(2), 0x8002);
  // The own palette comes after 4 pixels and 4 bytes of extra data, hence at 8.
  EXPECT_EQ(std::vector<std::uint8_t>(ImageOf(2) + 8, ImageOf(2) + 8 + 768), other);
  EXPECT_EQ(PixelsOf(1), Pixels(2, 2, 30));
  EXPECT_TRUE(CheckSpritePart(BankBytes(), *SpriteBankFields.used) == false);  // addresses, not offsets
  UseBuiltInPalette();
}

TEST_F(SpriteBankTest, ClearingShortensTheDirectoryAndFreesEntries) {
  Install(SpritePart({{2, 2, Pixels(2, 2, 1), "One"}, {2, 2, Pixels(2, 2, 5), "Two"}, {2, 2, Pixels(2, 2, 9), "Three"},
                      {2, 2, Pixels(2, 2, 13), "Four"}},
                     CurrentPaletteColours));
  EXPECT_EQ(ClearSprite(2), 0);
  // Sprite 2 is in the middle, so its entry is emptied but stays in the directory, and sprites 3
  // and 4 keep their numbers.
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(NameOf(2), "<none>");
  EXPECT_EQ(ClearSprite(3), 0);
  // Clearing the last one drops it and the empty entries before it.
  EXPECT_EQ(ClearSprite(4), 0);
  // Entries 2, 3 and 4 go together, leaving the part's entry 0 and sprite 1.
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(CurrentSprite, 1);
  EXPECT_EQ(PixelsOf(1), Pixels(2, 2, 1));
  EXPECT_EQ(NameOf(1), "One");
  // Number 2 now lies beyond the directory, and 0 is the part's own entry; both are refused.
  EXPECT_EQ(ClearSprite(2), -1);
  EXPECT_EQ(ClearSprite(0), -1);
  // A middle entry left empty is taken by the next add.
  EXPECT_EQ(ReplaceSprite(Image(1, 1, {7}).data(), "X", -1), 2);
  EXPECT_EQ(ReplaceSprite(Image(1, 1, {8}).data(), "Y", -1), 3);
  EXPECT_EQ(ClearSprite(2), 0);
  EXPECT_EQ(ReplaceSprite(Image(1, 1, {9}).data(), "Z", -1), 2);
  EXPECT_EQ(PixelsOf(2), std::vector<std::uint8_t>{9});
  // Sprite 3 must still show its own pixel after sprite 2 was emptied and filled again.
  EXPECT_EQ(PixelsOf(3), std::vector<std::uint8_t>{8});
  EXPECT_EQ(ClearSprite(1), 0);
  EXPECT_EQ(ClearSprite(2), 0);
  EXPECT_EQ(ClearSprite(3), 0);
  // Clearing 1 and 2 leaves empty entries; clearing 3 drops them all and only entry 0 remains.
  EXPECT_EQ(Count(), 1);
  // With no sprite left the part no longer counts as modified.
  EXPECT_EQ(PartModifiedFlags & 0x2000, 0);
}

TEST_F(SpriteBankTest, ReplacingANumberedSpriteKeepsItsNumber) {
  Install(SpritePart({{2, 2, Pixels(2, 2, 1), "One"}, {2, 2, Pixels(2, 2, 5), "Two"}}, CurrentPaletteColours));
  // The new image has 3 pixels where the old one had 4, so the checks on sprite 2 show that a
  // change of size does not disturb its neighbour's image or name.
  EXPECT_EQ(ReplaceSprite(Image(3, 1, {50, 51, 52}).data(), "New one", 1), 1);
  EXPECT_EQ(PixelsOf(1), (std::vector<std::uint8_t>{50, 51, 52}));
  EXPECT_EQ(NameOf(1), "New one");
  EXPECT_EQ(PixelsOf(2), Pixels(2, 2, 5));
  EXPECT_EQ(NameOf(2), "Two");
}

TEST_F(SpriteBankTest, FullDirectoryChangesNothing) {
  std::vector<Sprite> sprites;
  // Entry 0 takes one of the places, so SPRITE_ENTRY_LIMIT - 1 sprites fill the directory.
  for (int i = 1; i < SPRITE_ENTRY_LIMIT; ++i) sprites.push_back({1, 1, {static_cast<std::uint8_t>(i)}, i == 1 ? "First" : nullptr});
  Install(SpritePart(sprites, CurrentPaletteColours));
  CurrentSprite = 1;
  const std::vector<std::uint8_t> before(BankBytes(), BankBytes() + *SpriteBankFields.used);
  EXPECT_EQ(ReplaceSprite(Image(1, 1, {3}).data(), "Extra", -1), -1);
  // The directory holds addresses, so equal bytes also mean that the images are still at the same
  // places.
  EXPECT_EQ(std::vector<std::uint8_t>(BankBytes(), BankBytes() + *SpriteBankFields.used), before);
  EXPECT_EQ(NameOf(1), "First");
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].captionKind, 3);
  // A numbered replacement still works.
  EXPECT_EQ(ReplaceSprite(Image(1, 1, {3}).data(), "Extra", 500), 500);
}

TEST_F(SpriteBankTest, DirectoryAddressesFollowTheGrowingBank) {
  Install(SpritePart({}, CurrentPaletteColours));
  std::vector<std::vector<std::uint8_t>> blocks;
  for (int i = 1; i <= 40; ++i) {
    // 40 blocks of 4096 bytes make 163840, and the bank begins without room to spare, so it has to
    // be enlarged on the way and may move in memory.
    blocks.push_back(std::vector<std::uint8_t>(64 * 64, static_cast<std::uint8_t>(i)));
    ASSERT_EQ(ReplaceSprite(Image(64, 64, blocks.back()).data(), "s", -1), i);
  }
  EXPECT_GT(*SpriteBankFields.capacity, 40u * 4096);
  for (int i = 1; i <= 40; ++i) {
    // An address that was not adjusted after a move would point outside the present buffer.
    ASSERT_GE(ImageOf(i), BankBytes());
    ASSERT_LE(ImageOf(i) + 4096, BankBytes() + *SpriteBankFields.used);
    EXPECT_EQ(PixelsOf(i), blocks[i - 1]) << i;
  }
  // The written form holds offsets, and reads back to the same images.
  std::vector<std::uint8_t> copy(BankBytes(), BankBytes() + *SpriteBankFields.used);
  // The second argument is the buffer the addresses point into. The copy lies elsewhere, so its
  // own address would give wrong offsets.
  SpriteAddressesToOffsets(copy.data(), BankBytes());
  EXPECT_TRUE(CheckSpritePart(copy.data(), static_cast<std::uint32_t>(copy.size())));
  // The image field of entry 0 is at 262 and that of sprite 1 is 8 bytes further.
  EXPECT_EQ(ReadU32LE(copy.data() + 262 + 8), static_cast<std::uint32_t>(ImageOf(1) - BankBytes()));
}

TEST_F(SpriteBankTest, LoadedBankIsTakenOrRefused) {
  Bytes part = SpritePart({{2, 2, Pixels(2, 2, 1), "One"}}, CurrentPaletteColours);
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken);
    if (broken) WriteU16LE(part.b.data() + 258 + 8, 60);  // 60 x 2 pixels do not fit
    auto* bank = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(part.size())));
    std::memcpy(bank, part.b.data(), part.size());
    *SpriteBankFields.buffer = bank;
    *SpriteBankFields.capacity = static_cast<std::uint32_t>(part.size());
    *SpriteBankFields.used = static_cast<std::uint32_t>(part.size());
    // Takes a bank as it was read, still with offsets, checks it and makes it ready for use. The
    // second round hands it a sprite of 120 pixels with room for far fewer.
    EXPECT_EQ(AdoptLoadedSpriteBank(), !broken);
    if (!broken) {
      EXPECT_EQ(PixelsOf(1), Pixels(2, 2, 1));
      EXPECT_EQ(SpriteNameList, bank + ReadU32LE(bank + PART_HEADER_NAME_LIST));
      EXPECT_EQ(display_->worldCount, 2);
    } else {
      // A refused bank is left in its file form: no offset was turned into an address before the
      // check failed.
      EXPECT_EQ(std::vector<std::uint8_t>(bank, bank + part.size()), part.b);
    }
    // Freed here in both rounds, and the bank's pointer is cleared after it so that TearDown does
    // not free the block again.
    FreeMemory(bank);
    *SpriteBankFields.buffer = nullptr;
  }
}

TEST_F(SpriteBankTest, CheckSpritePartCases) {
  const std::uint8_t* palette = CurrentPaletteColours;
  struct Case {
    const char* what;
    Bytes part;
    // Changes one thing in a good part, so a refusal can only come from that change.
    std::function<void(Bytes&)> spoil;
    bool good;
  };
  auto base = [&] { return SpritePart({{2, 2, Pixels(2, 2, 1)}, {3, 1, Pixels(3, 1, 9)}}, palette); };
  // Three entries take 24 bytes and the palette 768, so the first image is at 1050 and, with its 4
  // pixels, ends before 1054.
  const std::uint32_t firstBlock = 258 + 24 + 768;
  std::vector<Case> cases;
  cases.push_back({"good", base(), [](Bytes&) {}, true});
  cases.push_back({"no entries", base(), [](Bytes& p) { WriteU16LE(p.b.data() + 256, 0); }, false});
  cases.push_back({"more than 1024 entries", base(), [](Bytes& p) { WriteU16LE(p.b.data() + 256, 1025); }, false});
  // 900 entries would need 7200 bytes of directory, far more than the part has.
  cases.push_back({"directory past the end", base(), [](Bytes& p) { WriteU16LE(p.b.data() + 256, 900); }, false});
  cases.push_back({"block past the end", base(), [](Bytes& p) { WriteU16LE(p.b.data() + 258 + 8, 0x3000); }, false});
  // Changes the image offset of entry 1 to 260, which lies among the directory's own bytes.
  cases.push_back({"block inside the directory", base(), [](Bytes& p) { WriteU32LE(p.b.data() + 258 + 12, 260); }, false});
  // Entry 2 is moved to 1052, into the middle of the first image at 1050 to 1053.
  cases.push_back({"blocks overlap", base(), [&](Bytes& p) { WriteU32LE(p.b.data() + 258 + 20, firstBlock + 2); }, false});
  // The directory of one entry ends at 266, and only 100 bytes follow where the flag promises 768.
  cases.push_back({"palette flag without the room", SpritePart({}, nullptr),
                   [](Bytes& p) { WriteU16LE(p.b.data() + 260, 0x8000); p.b.resize(266 + 100); }, false});
  // Gives entry 2 a height of 1 with the palette flag; behind its 3 pixels there are no 768 bytes
  // left.
  cases.push_back({"own palette that is not there", base(), [](Bytes& p) { WriteU16LE(p.b.data() + 258 + 18, 0x8001); }, false});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(c.part);
    EXPECT_EQ(CheckSpritePart(c.part.b.data(), static_cast<std::uint32_t>(c.part.size())), c.good);
  }
}

TEST_F(SpriteBankTest, RemapOfTheCurrentPaletteFindsTheFirstEqualColour) {
  BuildPaletteRemap(CurrentPaletteColours);
  const std::uint8_t* c = CurrentPaletteColours;
  for (int i = 16; i < 256; ++i) {
    // The search ends at i at the latest, since a colour equals itself. Where a colour occurs
    // twice, the lower index is expected.
    int first = 16;
    while (std::memcmp(c + 3 * first, c + 3 * i, 3) != 0) ++first;
    EXPECT_EQ(SpriteRemapTable[i], first) << i;
  }
  EXPECT_EQ(SpriteRemapTable[15], 16);  // white
  EXPECT_EQ(SpriteRemapTable[0], 47);   // black, first met at the grey ramp's end
  // The first 16 indices are never a target, so even their own colours are looked up among 16 to
  // 255.
  for (int i = 0; i < 16; ++i) EXPECT_GE(SpriteRemapTable[i], 16) << i;
}

TEST_F(SpriteBankTest, RemappingBringsEveryImageIntoTheCurrentPalette) {
  // The part palette holds the current palette's colours at other places.
  std::vector<std::uint8_t> part(768, 0);
  std::memcpy(part.data(), CurrentPaletteColours, 48);
  // Turns the order around: index i of the part has the colour that the current palette holds at
  // 271 - i. So 20 means current colour 251, and 200 means 71.
  for (int i = 16; i < 256; ++i) std::memcpy(&part[3 * i], CurrentPaletteColours + 3 * (271 - i), 3);
  std::vector<std::uint8_t> own = ShiftedPalette(0);
  std::vector<std::uint8_t> withOwn = Pixels(2, 1, 100);
  withOwn.insert(withOwn.end(), own.begin(), own.end());
  Install(SpritePart({{3, 1, {0, 20, 200}}, {2, 0x8001, withOwn}}, part.data()));
  RemapSpritesToPalette();
  EXPECT_EQ(std::vector<std::uint8_t>(PartPaletteOf(), PartPaletteOf() + 768),
            std::vector<std::uint8_t>(CurrentPaletteColours, CurrentPaletteColours + 768));
  // Builds the table for the current palette again, to find the first index with the same colour
  // as 251 and 71, which is where remapped pixels end up.
  BuildPaletteRemap(CurrentPaletteColours);
  // Pixel value 0 stays 0, although the table itself has another entry for it.
  const std::vector<std::uint8_t> expected = {0, SpriteRemapTable[251], SpriteRemapTable[71]};
  EXPECT_EQ(PixelsOf(1), expected);
  EXPECT_EQ(HeightOf(2), 1);  // its own palette is gone
  // The display is told once for the whole remap, not once for each image.
  EXPECT_EQ(display_->registrations, 1);
}

TEST_F(SpriteBankTest, DisplayLearnsTheBankAndItsSaveAreas) {
  Install(SpritePart({{2, 3, Pixels(2, 3, 1)}, {0x8004, 1, Pixels(4, 1, 1)}}, CurrentPaletteColours));
  EXPECT_EQ(ReplaceSprite(Image(5, 2, Pixels(5, 2, 7)).data(), "New", -1), 3);
  EXPECT_EQ(display_->count, 4);
  EXPECT_EQ(display_->directory, Address32(BankBytes() + 258));
  EXPECT_EQ(display_->flags, 1);
  EXPECT_EQ(display_->placements[1].shown, 1);
  EXPECT_EQ(display_->placements[3].shown, 2);
  EXPECT_EQ(display_->placements[3].width, 5);
  // The handle FakeSetBank made for entry 3, which shows that the pairs it returned were read with
  // the right index.
  EXPECT_EQ(display_->placements[3].handle, 0x1003u);
  EXPECT_EQ(display_->placements[2].save, nullptr);  // no save area wanted
  // Save areas lie one after the other: entry 1 takes 2 x 3 + 10 = 16 bytes and entry 2 takes
  // none.
  EXPECT_EQ(display_->placements[3].save - display_->placements[1].save, 16);
  // A status other than 0 makes the bank raise an alert, but the clearing itself still succeeds.
  display_->status = 1;
  EXPECT_EQ(ClearSprite(1), 0);
  EXPECT_EQ(RecordedAlerts().size(), 1u);
}

class SpriteImportTest : public SpriteBankTest {
 protected:
  // The file name is fixed, so a second call in the same test writes over the first file. Load one
  // before writing the next.
  std::string WritePart(const Bytes& part) {
    const std::string path = MakeTestFolder("sprite-import") + "/OTHER.SPR";
    EXPECT_EQ(WriteWholeFile(path.c_str(), part.b.data(), static_cast<std::int32_t>(part.size())),
              static_cast<std::int32_t>(part.size()));
    return path;
  }
  // Reads the list LoadSpriteFile returns: a 32-bit address of the name, the sprite's number at 4,
  // and an end at the entry with name address 0.
  static std::vector<std::pair<std::string, std::int32_t>> Table(const std::uint8_t* table) {
    std::vector<std::pair<std::string, std::int32_t>> out;
    for (const std::uint8_t* e = table; ReadU32LE(e) != 0; e += SPRITE_TABLE_ENTRY_SIZE) {
      out.emplace_back(static_cast<const char*>(PointerFrom32(ReadU32LE(e))), ReadI32LE(e + 4));
    }
    return out;
  }
};

TEST_F(SpriteImportTest, MergeReusesEqualSpritesAndRenamesClashes) {
  SystemMessageTable[504] = "[%d]";
  // The underscores are the room for the number: sprite 4 is listed as "Sprite", then a space and
  // the 4 right-aligned in three places.
  SystemMessageTable[2224] = "Sprite ___";
  Install(SpritePart({{2, 2, Pixels(2, 2, 1), "Logo[a]"}, {1, 1, {5}, "Dot"}}, CurrentPaletteColours));
  const std::string path = WritePart(SpritePart({{1, 1, {5}, "Other dot"},
                                                 {0, 0, {}},
                                                 {3, 1, Pixels(3, 1, 60), "Logo[a]"},
                                                 {2, 1, Pixels(2, 1, 70)}},
                                                CurrentPaletteColours));
  std::uint8_t* table = LoadSpriteFile(path.c_str());
  ASSERT_NE(table, nullptr);
  // File entry 2 is empty and is not offered; the others keep their numbers from the file until
  // the merge.
  EXPECT_EQ(Table(table), (std::vector<std::pair<std::string, std::int32_t>>{
                              {"Other dot", 1}, {"Logo[a]", 3}, {"Sprite   4", 4}}));
  EXPECT_EQ(MergeImportedSprites(table), 0);
  // Entries are 9 bytes long, so the numbers are at 4, 13 and 22. The merge replaces them with the
  // numbers in the bank; sprite 1 has the same pixel as "Dot" and becomes 2 in spite of its other
  // name.
  EXPECT_EQ(ReadI32LE(table + 4), 2);   // the existing dot
  EXPECT_EQ(ReadI32LE(table + 13), 3);  // new
  EXPECT_EQ(ReadI32LE(table + 22), 4);
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(PixelsOf(3), Pixels(3, 1, 60));
  // The name is taken already by a sprite with a different image, so the part in brackets gives
  // way to the new number, 3.
  EXPECT_EQ(NameOf(3), "Logo[3]");
  // "Sprite   4" was made up for the list only and is not stored as a name.
  EXPECT_EQ(NameOf(4), "<none>");
  EXPECT_EQ(PixelsOf(1), Pixels(2, 2, 1));
  FreeMemory(table);
}

TEST_F(SpriteImportTest, NothingNewAddsNothing) {
  Install(SpritePart({{1, 1, {5}, "Dot"}}, CurrentPaletteColours));
  const std::vector<std::uint8_t> before(BankBytes(), BankBytes() + *SpriteBankFields.used);
  std::uint8_t* table = LoadSpriteFile(WritePart(SpritePart({{1, 1, {5}, "Same"}}, CurrentPaletteColours)).c_str());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(MergeImportedSprites(table), 0);
  EXPECT_EQ(ReadI32LE(table + 4), 1);
  // Byte for byte the same, so the name "Dot" stays and "Same" is not taken over.
  EXPECT_EQ(std::vector<std::uint8_t>(BankBytes(), BankBytes() + *SpriteBankFields.used), before);
  FreeMemory(table);
}

TEST_F(SpriteImportTest, ColourMapRemapsTheImportedPixels) {
  std::uint8_t map[256];
  // Swaps neighbours, 20 to 21 and 31 to 30, so a pixel that missed the map or went through it
  // twice would show.
  for (int i = 0; i < 256; ++i) map[i] = static_cast<std::uint8_t>(i ^ 1);
  ImportColourMap = map;
  Install(SpritePart({}, CurrentPaletteColours));
  // No part palette in the file: the pixels go through the colour map.
  std::uint8_t* table = LoadSpriteFile(WritePart(SpritePart({{2, 1, {20, 31}}}, nullptr)).c_str());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(MergeImportedSprites(table), 0);
  EXPECT_EQ(PixelsOf(1), (std::vector<std::uint8_t>{21, 30}));
  FreeMemory(table);
}

TEST_F(SpriteImportTest, BrokenFilesAreRefused) {
  Bytes overlapping = SpritePart({{2, 2, Pixels(2, 2, 1)}, {2, 2, Pixels(2, 2, 1)}}, nullptr);
  // Puts the second image one byte into the first, so the two share 3 of their 4 bytes.
  WriteU32LE(overlapping.b.data() + 258 + 20, ReadU32LE(overlapping.b.data() + 258 + 12) + 1);
  EXPECT_EQ(LoadSpriteFile(WritePart(overlapping).c_str()), nullptr);
  Bytes wrongSize = SpritePart({{2, 2, Pixels(2, 2, 1)}}, nullptr);
  // 200 x 2 pixels need 400 bytes, and the part holds 4 for this image.
  WriteU16LE(wrongSize.b.data() + 258 + 8, 200);
  EXPECT_EQ(LoadSpriteFile(WritePart(wrongSize).c_str()), nullptr);
  EXPECT_EQ(RecordedAlerts().size(), 2u);
  // A refused file gives a null table, and merging that reports failure without a further alert
  // being expected.
  EXPECT_EQ(MergeImportedSprites(nullptr), -1);
}

TEST_F(SpriteImportTest, SubsetHoldsOffsetsAndNewNumbers) {
  Install(SpritePart({{2, 2, Pixels(2, 2, 1), "One"}, {1, 1, {5}}, {3, 1, Pixels(3, 1, 9), "Three"}},
                     CurrentPaletteColours));
  Bytes table;
  // Three entries of 9 bytes asking for sprites 3, 9 and 1; the bank has no sprite 9. The zero
  // entry after them ends the table.
  for (std::int32_t s : {3, 9, 1}) table.u32(Address32("x")).u32(static_cast<std::uint32_t>(s)).u8(0);
  table.fill(9, 0);
  std::uint32_t size = 0;
  std::uint8_t* part = BuildSpriteSubset(table.b.data(), &size);
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(CheckSpritePart(part, size));
  // Entry 0 and the two sprites that were found.
  EXPECT_EQ(ReadU16LE(part + 256), 3);
  // New numbers follow the order of the table: sprite 3 becomes 1 and sprite 1 becomes 2.
  EXPECT_EQ(ReadI32LE(table.b.data() + 4), 1);
  EXPECT_EQ(ReadI32LE(table.b.data() + 13), 9);  // no such sprite: left alone
  EXPECT_EQ(ReadI32LE(table.b.data() + 22), 2);
  // Read back as another world's bank.
  FreeMemory(*SpriteBankFields.buffer);
  *SpriteBankFields.buffer = nullptr;
  // Install copies the bytes, so `part` still belongs to the test. Its check passes only because
  // the subset holds offsets and not addresses of the old bank, which has been freed.
  Install(Bytes{std::vector<std::uint8_t>(part, part + size)});
  EXPECT_EQ(PixelsOf(1), Pixels(3, 1, 9));
  EXPECT_EQ(PixelsOf(2), Pixels(2, 2, 1));
  EXPECT_EQ(NameOf(1), "Three");
  EXPECT_EQ(NameOf(2), "One");
  FreeMemory(part);
}

}  // namespace
