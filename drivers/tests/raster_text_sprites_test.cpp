// Text with the system's own font part and with small fonts made here,
// sprites with their save records, the sprite-bank size tables and the
// colour-table and palette ranges.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "drivers/raster/raster.h"
#include "drivers/tests/raster_frame.h"

namespace {

using Image = std::vector<std::string>;

// A part that cannot be opened gives an empty vector, because the iterators then meet the end at
// once. UseSystemFont checks the size for that reason.
std::vector<std::uint8_t> ReadFontPart() {
  std::ifstream in(std::string(ORVANE_PROGRAM_DIR) + "/YIS.FNT", std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A font record of 8 x 8 cells whose every glyph is a full block, an alias
// record and the chain's end.
std::vector<std::uint8_t> BlockFontChain(std::uint16_t number, std::uint16_t aliasNumber) {
  // Header of 8 bytes, 256 glyphs of 8 rows, an alias record of 8 bytes and an end mark of 2: 2066
  // bytes in all.
  std::vector<std::uint8_t> chain(8 + 256 * 8 + 8 + 2, 0);
  WriteU16LE(chain.data(), number);
  // The length counts the header too, 8 + 2048 = 2056, so the record's start plus its length lands
  // on the alias record. BrokenFontChainsDrawNothing lowers this field to 100 and expects the font
  // to be refused.
  WriteU16LE(chain.data() + 2, 8 + 256 * 8);
  WriteU16LE(chain.data() + 4, 8);
  WriteU16LE(chain.data() + 6, 8);
  std::memset(chain.data() + 8, 0xFF, 256 * 8);
  std::uint8_t* alias = chain.data() + 8 + 256 * 8;
  WriteU16LE(alias, aliasNumber);
  WriteU16LE(alias + 2, 8);
  // 0xFFFF where a glyph record has a cell measure marks an alias, and the field after it names
  // the font it leads to. In the place of a record number, as below, 0xFFFF ends the chain.
  WriteU16LE(alias + 4, 0xFFFF);
  WriteU16LE(alias + 6, number);
  WriteU16LE(alias + 8, 0xFFFF);
  return chain;
}

// Only the address of the text goes into the parameters, so the LowBytes must outlive every draw
// made with them. The -1 sets no character limit; a test that wants one assigns limit afterwards.
// With flags 0 a draw only measures.
TextDrawParams Text(int x, int y, const LowBytes& text, std::uint8_t flags, std::uint16_t alignment = 0,
                    std::uint16_t font = 0, std::uint8_t colour = 5, std::uint8_t background = kHidden) {
  return TextDrawParams{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), alignment, font, -1,
                        background, colour, text.address(), flags};
}

// The extra byte takes the terminating zero along, since the text is handed on without a length.
LowBytes String(const char* s) { return LowBytes(std::vector<std::uint8_t>(s, s + std::strlen(s) + 1)); }

// The font bank is set as a bare pointer, so a bank given to UseFont must stay alive through the
// draws that follow. The fixture itself holds the system font, whose bytes are loaded inside a
// helper and would otherwise be gone when it returns.
class RasterText : public ::testing::Test {
 protected:
  void UseFont(const LowBytes& bank, std::size_t offset = 0) { Raster().fontBank = bank.get() + offset; }
  // The font part's records follow its 256-byte header.
  void UseSystemFont() {
    systemFont_ = std::make_unique<LowBytes>(ReadFontPart());
    // A missing or cut font part ends the helper here, before the bank pointer is set beyond the
    // bytes that were read.
    ASSERT_GT(systemFont_->size(), 256u);
    UseFont(*systemFont_, 256);
  }

 private:
  std::unique_ptr<LowBytes> systemFont_;
};

TEST_F(RasterText, MeasuresLinesAndAlignsTheBox) {
  RasterFrame frame(40, 40);
  LowBytes font(BlockFontChain(3, 4));
  UseFont(font);
  // The carriage return starts a second line. The box is as wide as the longer line, 2 x 8 = 16,
  // and two lines of 8 high.
  LowBytes text = String("AB\rC");
  struct Case {
    std::uint16_t alignment;
    int left, top;
  };
  // Alignment bits 1 and 2 move the box left by half or all of its width, bits 4 and 8 move it up
  // by half or all of its height. From 20, half of 16 gives 12 and the whole gives 4; alignment 5
  // is 1 + 4, so both edges come to 12.
  const Case cases[] = {{0, 20, 20}, {5, 12, 12}, {2, 4, 20}, {8, 20, 4}, {10, 4, 4}, {1, 12, 20}, {4, 20, 12}};
  for (const Case& c : cases) {
    TextDrawParams p = Text(20, 20, text, 0, c.alignment, 3);
    TextExtent e = RasterDrawText(&p);
    EXPECT_EQ(e.left, c.left) << c.alignment;
    EXPECT_EQ(e.top, c.top) << c.alignment;
    EXPECT_EQ(e.width, 16);
    EXPECT_EQ(e.height, 16);
  }
  // Measuring writes nothing.
  for (const std::string& row : frame.Picture()) EXPECT_EQ(row, std::string(40, '.'));
}

TEST_F(RasterText, DrawsTheSystemFontGlyphsInTheTextColour) {
  RasterFrame frame(14, 10);
  UseSystemFont();
  LowBytes text = String("TA");
  // The system font's cells are 6 wide, so T starts at column 1 and A at column 7. The default
  // hidden background leaves the pixels around the strokes as they were.
  TextDrawParams p = Text(1, 1, text, TEXT_WRITE_PIXELS);
  TextExtent e = RasterDrawText(&p);
  EXPECT_EQ(e.width, 12);
  EXPECT_EQ(e.height, 8);
  EXPECT_EQ(frame.Picture(), (Image{
                                 "..............",
                                 ".55555..555...",
                                 "...5...5...5..",
                                 "...5...5...5..",
                                 "...5...55555..",
                                 "...5...5...5..",
                                 "...5...5...5..",
                                 "...5...5...5..",
                                 "..............",
                                 "..............",
                             }));
}

TEST_F(RasterText, ASolidBackgroundFillsTheCellsAndOnlyWritingFlagsDraw) {
  RasterFrame frame(8, 9);
  UseSystemFont();
  LowBytes text = String("T");
  // T has ink in its top left pixel, so the 0 checked there shows that neither the ink nor the
  // background 2 was written.
  TextDrawParams walkOnly = Text(0, 0, text, TEXT_POINTER_HOOKS, 0, 0, 5, 2);
  RasterDrawText(&walkOnly);
  EXPECT_EQ(frame.At(0, 0), 0);
  // The cell covers columns 1 to 6 and rows 0 to 7. The columns on both sides and row 8 must stay
  // untouched.
  TextDrawParams p = Text(1, 0, text, TEXT_WRITE_PIXELS, 0, 0, 5, 2);
  RasterDrawText(&p);
  EXPECT_EQ(frame.Picture(), (Image{".555552.", ".225222.", ".225222.", ".225222.", ".225222.", ".225222.",
                                    ".225222.", ".222222.", "........"}));
}

TEST_F(RasterText, UnknownFontsTakeTheFirstAndAliasesAreFollowed) {
  RasterFrame frame(20, 10);
  UseSystemFont();
  LowBytes text = String("AB");
  for (std::uint16_t number : {0, 1, 77}) {
    TextDrawParams p = Text(0, 0, text, 0, 0, number);
    TextExtent e = RasterDrawText(&p);
    EXPECT_EQ(e.width, 12) << number;
    EXPECT_EQ(e.height, 8) << number;
  }
}

TEST_F(RasterText, TheCharacterLimitEndsTheText) {
  LowBytes font(BlockFontChain(0, 1));
  RasterFrame frame(40, 10);
  UseFont(font);
  LowBytes text = String("ABCD");
  TextDrawParams p = Text(0, 0, text, TEXT_WRITE_PIXELS);
  // Two cells of 8 make 16, so column 15 is the last with ink and column 16, where C would begin,
  // stays clear.
  p.limit = 2;
  TextExtent e = RasterDrawText(&p);
  EXPECT_EQ(e.width, 16);
  EXPECT_EQ(frame.At(15, 0), 5);
  EXPECT_EQ(frame.At(16, 0), 0);
}

TEST_F(RasterText, TextPastTheFrameEdgesIsClippedNotWrapped) {
  LowBytes font(BlockFontChain(0, 1));
  RasterFrame frame(10, 6);
  UseFont(font);
  LowBytes text = String("AB");
  // A lies in columns -12 to -5 and is lost; B lies in -4 to 3, of which 0 to 3 show. In the same
  // way y = -4 leaves rows 0 to 3.
  TextDrawParams left = Text(-12, -4, text, TEXT_WRITE_PIXELS);
  RasterDrawText(&left);
  // A runs from column 6 to 13 in a frame of 10. Without clipping, column 10 of row 3 would land
  // on column 0 of row 4, which the picture below expects to be empty.
  TextDrawParams right = Text(6, 3, text, TEXT_WRITE_PIXELS, 0, 0, 7);
  RasterDrawText(&right);
  EXPECT_EQ(frame.Picture(), (Image{"5555......", "5555......", "5555......", "5555..7777", "......7777",
                                    "......7777"}));
}

TEST_F(RasterText, BrokenFontChainsDrawNothing) {
  RasterFrame frame(10, 10);
  LowBytes text = String("A");
  // An alias loop, a record too short for its glyphs, no bank at all.
  std::vector<std::uint8_t> loop(8 + 8 + 2, 0);
  // Records 1 and 2 name each other. The draw asks for font 0, which is neither, so it falls back
  // to the first record and must then give up on aliases that never lead to glyphs.
  WriteU16LE(loop.data(), 1);
  WriteU16LE(loop.data() + 2, 8);
  WriteU16LE(loop.data() + 4, 0xFFFF);
  WriteU16LE(loop.data() + 6, 2);
  WriteU16LE(loop.data() + 8, 2);
  WriteU16LE(loop.data() + 10, 8);
  WriteU16LE(loop.data() + 12, 0xFFFF);
  WriteU16LE(loop.data() + 14, 1);
  WriteU16LE(loop.data() + 16, 0xFFFF);
  std::vector<std::uint8_t> shortRecord = BlockFontChain(0, 1);
  // The glyph bytes are still in the bank, but 100 bytes cannot hold the header and 2048 bytes of
  // glyphs, and the record's own length is what counts.
  WriteU16LE(shortRecord.data() + 2, 100);
  for (const std::vector<std::uint8_t>& bytes : {loop, shortRecord}) {
    LowBytes bank(bytes);
    UseFont(bank);
    TextDrawParams p = Text(0, 0, text, TEXT_WRITE_PIXELS);
    TextExtent e = RasterDrawText(&p);
    EXPECT_EQ(e.width, 0);
    EXPECT_EQ(e.height, 0);
  }
  Raster().fontBank = nullptr;
  TextDrawParams p = Text(0, 0, text, TEXT_WRITE_PIXELS);
  EXPECT_EQ(RasterDrawText(&p).width, 0);
  for (const std::string& row : frame.Picture()) EXPECT_EQ(row, "..........");
}

// ---- Sprites ----------------------------------------------------------------

SpritePlacement Sprite(int x, int y, int w, int h, std::uint16_t mode, std::uint32_t save, std::uint32_t image,
                       int hotX = 0, int hotY = 0) {
  // Negative positions travel as 16-bit two's complement: -3 becomes 0xFFFD and is read back as
  // signed when drawn. Mode bit 1 saves what lies under the sprite, bit 2 draws it, and 3 does
  // both.
  return SpritePlacement{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(w),
                         static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(hotX),
                         static_cast<std::uint16_t>(hotY), mode, save, image};
}

TEST(RasterSprites, ClippedAtTheLeftEdgeWithTransparentPixelsAndRestoredExactly) {
  RasterFrame frame(6, 4);
  // The background takes the values 10 to 16, none of them zero or a colour of the image, so drawn
  // and untouched pixels can be told apart.
  for (int i = 0; i < 24; ++i) frame.Pixels()[i] = static_cast<std::uint8_t>(10 + i % 7);
  const Image before = frame.Picture();
  LowBytes image({1, 2, 3, 4, 5,  //
                  1, 2, 3, 0, 5,  //
                  1, 2, 3, 4, 0});
  // A save record needs 10 header bytes and one byte per pixel. It is sized here for the whole
  // sprite, although clipping may use less.
  LowBytes save(std::vector<std::uint8_t>(5 * 3 + 10, 0xEE));
  RegisterSpriteImages({{&image, 5, 3}});
  // The sprite spans columns -3 to 1, so only image columns 3 and 4 show, at frame columns 0 and
  // 1. The record describes that clipped part: x 0 and width 2, not -3 and 5.
  SpritePlacement s = Sprite(-3, 1, 5, 3, 3, save.address(), image.address());
  EXPECT_EQ(RasterDrawSprite(&s), save.address());
  SpriteSaveRecord head;
  std::memcpy(&head, save.get(), sizeof head);
  EXPECT_EQ(head.mode, 3);
  EXPECT_EQ(head.x, 0);
  EXPECT_EQ(head.y, 1);
  EXPECT_EQ(head.width, 2);
  EXPECT_EQ(head.height, 3);
  Image after = before;
  // Image columns 3 and 4 hold 4 5, then 0 5, then 4 0. The zeros are transparent and keep the
  // background.
  after[1][0] = '4', after[1][1] = '5';
  after[2][1] = '5';
  after[3][0] = '4';
  EXPECT_EQ(frame.Picture(), after);
  RasterRestoreSprite(save.get());
  EXPECT_EQ(frame.Picture(), before);
}

TEST(RasterSprites, HotSpotsAndTheBottomRightEdgesClipToo) {
  RasterFrame frame(5, 4);
  LowBytes image(std::vector<std::uint8_t>(9, 6));
  RegisterSpriteImages({{&image, 3, 3}});
  // The hot spot is taken off the position: 5 - 2 = 3 and 4 - 2 = 2. The sprite then covers
  // columns 3 to 5 and rows 2 to 4, of which a 2 x 2 corner is inside.
  SpritePlacement s = Sprite(5, 4, 3, 3, 2, 0, image.address(), 2, 2);
  RasterDrawSprite(&s);
  EXPECT_EQ(frame.Picture(), (Image{".....", ".....", "...66", "...66"}));
}

TEST(RasterSprites, ModesAndFullClippingDecideWhatHappens) {
  RasterFrame frame(4, 4);
  LowBytes image(std::vector<std::uint8_t>(4, 9));
  LowBytes save(std::vector<std::uint8_t>(4 + 10, 0xEE));
  RegisterSpriteImages({{&image, 2, 2}});
  // Mode 1 only saves.
  SpritePlacement s = Sprite(0, 0, 2, 2, 1, save.address(), image.address());
  RasterDrawSprite(&s);
  EXPECT_EQ(frame.At(0, 0), 0);
  EXPECT_EQ(ReadU16LE(save.get()), 1);
  // Wholly outside: the save record restores nothing.
  s = Sprite(10, 10, 2, 2, 3, save.address(), image.address());
  RasterDrawSprite(&s);
  // The mode is the record's first field, and the 0 has replaced the 1 left there by the save
  // above.
  EXPECT_EQ(ReadU16LE(save.get()), 0);
  // Sprites only into the frame: a save-only request does nothing at all.
  Raster().listOptions = LIST_OPTION_SPRITES_TO_FRAME;
  // Refilling the record makes sure that the zero mode read below was written by this call and not
  // left over from the last.
  std::memset(save.get(), 0xEE, save.size());
  s = Sprite(0, 0, 2, 2, 1, save.address(), image.address());
  RasterDrawSprite(&s);
  EXPECT_EQ(ReadU16LE(save.get()), 0);
  s.shown = 2;
  RasterDrawSprite(&s);
  EXPECT_EQ(frame.At(1, 1), 9);
}

TEST(RasterSprites, ARestoreOfARecordLargerThanTheFrameStaysInside) {
  RasterFrame frame(4, 4);
  std::vector<std::uint8_t> record(10 + 100, 8);
  // The record covers columns -2 to 7 and rows 2 to 11, so only rows 2 and 3 of the frame may be
  // written.
  const SpriteSaveRecord head{3, -2, 2, 10, 10};
  std::memcpy(record.data(), &head, sizeof head);
  RasterRestoreSprite(record.data());
  EXPECT_EQ(frame.Picture(), (Image{"....", "....", "8888", "8888"}));
}

TEST(RasterSprites, ListSpritesNeedTheDrawBitAndAnImage) {
  RasterFrame frame(4, 3);
  LowBytes image({0, 7, 7, 0});
  RegisterSpriteImages({{&image, 2, 2}});
  SpritePlacement s = Sprite(1, 1, 2, 2, 1, 0, image.address());
  RasterDrawListSprite(&s);
  // This pixel has colour 7 in the image and would show a draw. The one at (1, 1) is transparent
  // and would prove nothing.
  EXPECT_EQ(frame.At(2, 1), 0);
  s.shown = 2;
  RasterDrawListSprite(&s);
  EXPECT_EQ(frame.Picture(), (Image{"....", "..7.", ".7.."}));
}

TEST(RasterSprites, OnlyBankImagesOfAtLeastTheSpritesSizeAreDrawn) {
  RasterFrame frame(4, 4);
  LowBytes known(std::vector<std::uint8_t>(4, 5));
  // Its 16 bytes are enough for a 4 x 4 sprite, so only the lack of registration keeps it from
  // being drawn.
  LowBytes stranger(std::vector<std::uint8_t>(16, 6));
  RegisterSpriteImages({{&known, 2, 2}});
  LowBytes save(std::vector<std::uint8_t>(16 + 10, 0));
  // Larger than its image: the save is made, nothing is drawn.
  SpritePlacement tooLarge = Sprite(0, 0, 4, 4, 3, save.address(), known.address());
  RasterDrawSprite(&tooLarge);
  EXPECT_EQ(ReadU16LE(save.get() + 6), 4);
  SpritePlacement unknown = Sprite(0, 0, 4, 4, 2, 0, stranger.address());
  RasterDrawSprite(&unknown);
  RasterDrawListSprite(&unknown);
  for (const std::string& row : frame.Picture()) EXPECT_EQ(row, "....");
  SpritePlacement fits = Sprite(2, 2, 2, 2, 2, 0, known.address());
  RasterDrawListSprite(&fits);
  EXPECT_EQ(frame.Picture(), (Image{"....", "....", "..55", "..55"}));
}

// ---- Sprite banks ---------------------------------------------------------

bool g_refuse_allocation = false;
bool RefuseAllocation(std::size_t) { return g_refuse_allocation; }

TEST(RasterSpriteBanks, SaveSizesFollowTheDirectoryAndEntryZeroSavesTheFrame) {
  RasterFrame frame(20, 10);
  std::vector<std::uint8_t> directory(3 * 8, 0);
  auto entry = [&](int i, std::uint16_t w, std::uint16_t h, std::uint32_t image) {
    WriteU16LE(directory.data() + 8 * i, w);
    WriteU16LE(directory.data() + 8 * i + 2, h);
    WriteU32LE(directory.data() + 8 * i + 4, image);
  };
  entry(0, 4, 3, 0x1000);
  entry(1, 0x8000 | 2, 2, 0);
  // The top bits are not part of the size: 0x4003 by 0x8005 counts as 3 x 5, which needs 25 bytes.
  entry(2, 0x4000 | 3, 0x8000 | 5, 0x2000);
  LowBytes dir(directory);
  const SpriteSaveInfo* table = nullptr;
  // Bank 0 has to come last, because the check after the loop needs the table whose entry 0
  // follows the frame: 20 x 10 + 10 = 210 bytes here.
  for (std::uint16_t bank : {1, 0}) {
    SpriteBankRequest request{3, dir.address(), bank};
    SpriteBankReply* reply = RasterSetSpriteBank(&request);
    ASSERT_EQ(reply->status, SPRITE_BANK_BUILT);
    table = static_cast<const SpriteSaveInfo*>(PointerFrom32(reply->entries));
    if (bank == 1) {
      EXPECT_EQ(table[0].saveSize, 22u);
      EXPECT_EQ(table[0].imageHandle, 0x1000u);
    } else {
      EXPECT_EQ(table[0].saveSize, 20u * 10 + 10);
      EXPECT_EQ(table[0].imageHandle, 0u);
    }
    EXPECT_EQ(table[1].saveSize, 0u);
    EXPECT_EQ(table[2].saveSize, 3u * 5 + 10);
    EXPECT_EQ(table[2].imageHandle, 0x2000u);
  }
  // A new frame size reaches entry 0 with the next mode set.
  RasterFrame larger(30, 10);
  // The size is read through the pointer obtained before the change, so the table must be updated
  // in place: 30 x 10 + 10 = 310.
  EXPECT_EQ(table[0].saveSize, 310u);
}

TEST(RasterSpriteBanks, NoSpritesOrNoMemoryReportStatus57) {
  RasterFrame frame(8, 8);
  LowBytes dir(std::vector<std::uint8_t>(16, 0));
  SpriteBankRequest none{0, dir.address(), 1};
  EXPECT_EQ(RasterSetSpriteBank(&none)->status, SPRITE_BANK_NO_MEMORY);
  SpriteBankRequest two{2, dir.address(), 1};
  g_refuse_allocation = true;
  SetLowArenaFaultHook(RefuseAllocation);
  SpriteBankRequest many{4000, dir.address(), 1};
  EXPECT_EQ(RasterSetSpriteBank(&many)->status, SPRITE_BANK_NO_MEMORY);
  // The hook is global and has to come off before the next request, which shows that a refused
  // build does not prevent a later one.
  SetLowArenaFaultHook(nullptr);
  g_refuse_allocation = false;
  EXPECT_EQ(RasterSetSpriteBank(&two)->status, SPRITE_BANK_BUILT);
  SpriteBankRequest noDirectory{2, 0, 1};
  EXPECT_EQ(RasterSetSpriteBank(&noDirectory)->status, SPRITE_BANK_NO_MEMORY);
}

// ---- Colour tables and palette ---------------------------------------------

TEST(RasterColourTables, RangesAreCopiedAsFarAsTheTableReaches) {
  RasterFrame frame(4, 2);
  std::vector<std::uint8_t> entries(10 * 8, 0);
  for (int i = 0; i < 10; ++i) std::memset(entries.data() + 8 * i, 30 + i, 4);
  LowBytes source(entries);
  std::uint8_t request[8];
  // Entries 250 to 259 are asked for and the table ends at 255, so source entries 0 to 5 are used.
  // Entry 255 gets 30 + 5 = 35, and 249 keeps its own number.
  WriteU16LE(request, 250);
  WriteU16LE(request + 2, 10);
  WriteU32LE(request + 4, source.address());
  RasterSetColourTable(request);
  EXPECT_EQ(Raster().colourTable[255 * 8], 35);
  EXPECT_EQ(Raster().colourTable[249 * 8], 249);
  // Fills go through the colour table: colour 251 took source entry 1, so the pixel becomes 31.
  RasterFillRectangle(0, 0, 3, 1, 251);
  EXPECT_EQ(frame.At(2, 1), 31);
  // Nothing for a zero count or no entries.
  WriteU16LE(request, 0);
  WriteU16LE(request + 2, 0);
  RasterSetColourTable(request);
  WriteU16LE(request + 2, 4);
  WriteU32LE(request + 4, 0);
  RasterSetColourTable(request);
  // This would also be 36 if the range above had wrapped from entry 256 to entry 0.
  EXPECT_EQ(Raster().colourTable[0], 0);

  LowBytes rgb(std::vector<std::uint8_t>(3 * 4, 77));
  // Only entries 254 and 255 are in reach. Each has 3 bytes, so 3 * 255 + 2 = 767 is the last byte
  // set.
  WriteU16LE(request, 254);
  WriteU16LE(request + 2, 4);
  WriteU32LE(request + 4, rgb.address());
  RasterSetPaletteRange(request);
  EXPECT_EQ(Raster().palette[3 * 255 + 2], 77);
  EXPECT_EQ(Raster().palette[3 * 253], 253);
}

}  // namespace
