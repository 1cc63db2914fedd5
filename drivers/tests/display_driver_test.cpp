// The display driver through its slots, without a window: modes, palettes,
// buffers, the guards of the drawing slots and the last list.
#include "drivers/display/display_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/raster/raster.h"
#include "drivers/registry/driver_registry.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"

namespace {

template <typename T>
T Val(T value) {  // packed fields cannot bind to the macros' references
  return value;
}

DriverWord W(const void* p) { return reinterpret_cast<DriverWord>(p); }

// What the viewer hands the display: its record in the low arena, followed
// by bytes that must stay untouched.
class DisplayDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = static_cast<std::uint8_t*>(LowArenaAllocate(sizeof(ScreenDescription) + 16));
    std::memset(block_, 0xA5, sizeof(ScreenDescription) + 16);
    auto* s = reinterpret_cast<ScreenDescription*>(block_);
    *s = ScreenDescription{};
    s->paletteCount = 256;
    s->reallocate = Address32(reinterpret_cast<const void*>(&LowArenaReallocate));
    s->displayListLimit = 40000;
    s->three = 3;
    init_ = static_cast<DriverInitRecord*>(LowArenaAllocate(sizeof(DriverInitRecord)));
    *init_ = DriverInitRecord{0, 0, 0, Address32(block_)};
    palette_ = static_cast<std::uint8_t*>(LowArenaAllocate(768));
    for (int i = 0; i < 768; ++i) palette_[i] = static_cast<std::uint8_t>(i);
    // Colour i is the solid palette index i.
    table_ = static_cast<std::uint8_t*>(LowArenaAllocate(2048));
    std::memset(table_, 0, 2048);
    for (int i = 0; i < 256; ++i) std::memset(table_ + 8 * i, i, 4);
    s->colourTable = Address32(table_);
  }
  void TearDown() override {
    DisplayClose(0);
    DisplayTarget none{};
    DisplaySetTarget(W(&none));
    LowArenaFree(block_);
    LowArenaFree(init_);
    LowArenaFree(palette_);
    LowArenaFree(table_);
  }

  const DisplayDescriptor* Open() { return reinterpret_cast<const DisplayDescriptor*>(DisplayOpen(W(init_))); }

  // A stretched target of that size stands in for the window's client area.
  static void Target(int width, int height) {
    DisplayTarget t{0, 0, width, height, 1};
    DisplaySetTarget(W(&t));
  }

  static const DisplayModeRecord* SetMode(std::uint8_t mode, std::uint16_t flags = 0, std::uint16_t w = 0,
                                          std::uint16_t h = 0, std::uint32_t buffer = 0) {
    DisplayModeRequest r{4, flags, mode, w, h, buffer};
    return reinterpret_cast<const DisplayModeRecord*>(DisplaySetMode(W(&r)));
  }

  int SetPalette(const std::uint8_t* rgb, std::uint16_t count = 256, std::uint16_t first = 0) {
    std::uint8_t request[8];
    WriteU16LE(request, first);
    WriteU16LE(request + 2, count);
    WriteU32LE(request + 4, Address32(rgb));
    DisplaySetPalette(W(request));
    return DisplayPaletteBuilds();
  }

  std::uint8_t* block_ = nullptr;
  DriverInitRecord* init_ = nullptr;
  std::uint8_t* palette_ = nullptr;
  std::uint8_t* table_ = nullptr;
};

TEST_F(DisplayDriver, DescribesItselfAndOpensWithoutWritingIntoTheViewersRecord) {
  auto* d = reinterpret_cast<const DisplayDescriptor*>(DisplayOpen(0));
  EXPECT_STREQ(d->head.name, "Windows GDI");
  EXPECT_EQ(Val(d->mode.width), 640);
  EXPECT_EQ(Val(d->mode.height), 480);
  EXPECT_EQ(Val(d->mode.flags), 0x05u);
  std::uint8_t before[sizeof(ScreenDescription) + 16];
  std::memcpy(before, block_, sizeof before);
  d = Open();
  EXPECT_EQ(Val(d->head.status), DRIVER_STATUS_OK);
  EXPECT_EQ(std::memcmp(before, block_, sizeof before), 0);
  DriverInitRecord empty{};
  EXPECT_EQ(Val(reinterpret_cast<const DriverDescriptor*>(DisplayOpen(W(&empty)))->status), DRIVER_STATUS_FAILED);
}

TEST_F(DisplayDriver, ModesTakeTheirSizesOrTheClientAreaRoundedUp) {
  Open();
  Target(641, 480);
  struct Case {
    int mode;
    int width, height;
  };
  const Case cases[] = {{0, 320, 240}, {1, 640, 480}, {2, 800, 604}, {7, 644, 484}, {255, 644, 484}};
  for (const Case& c : cases) {
    const DisplayModeRecord* m = SetMode(static_cast<std::uint8_t>(c.mode));
    const auto* descriptor = reinterpret_cast<const DisplayDescriptor*>(DisplayOpen(0));
    EXPECT_EQ(Val(descriptor->mode.width), c.width) << c.mode;
    EXPECT_EQ(Val(descriptor->mode.height), c.height) << c.mode;
    EXPECT_EQ(Val(descriptor->mode.flags), 0x41u);
    EXPECT_EQ(Val(descriptor->mode.bitsPerPixel), 8);
    // The slot answers the rasteriser's record of the frame it draws into.
    EXPECT_EQ(reinterpret_cast<const RasterModeRecord*>(m)->width, c.width) << c.mode;
    EXPECT_EQ(Raster().frameSize, static_cast<std::uint32_t>(c.width * c.height));
  }
  const DisplayModeRecord* m = reinterpret_cast<const DisplayModeRecord*>(DisplaySetMode(0));
  EXPECT_EQ(reinterpret_cast<const RasterModeRecord*>(m)->width, 644);
  // An empty client area keeps the mode there is.
  Target(0, 0);
  SetMode(1);
  EXPECT_EQ(Raster().width, 644);
}

TEST_F(DisplayDriver, APaletteEqualToTheCurrentOneBuildsNothing) {
  Open();
  const int start = DisplayPaletteBuilds();
  EXPECT_EQ(SetPalette(palette_), start + 1);
  EXPECT_EQ(Raster().palette[767], 255);
  EXPECT_EQ(SetPalette(palette_), start + 1);
  EXPECT_EQ(SetPalette(palette_, 255), start + 1);  // part of it, as it is
  // Switching the static colours rebuilds from the current palette.
  DisplaySetPalette(0);
  EXPECT_EQ(DisplayPaletteBuilds(), start + 2);
  EXPECT_EQ(Raster().palette[767], 255);
  EXPECT_EQ(SetPalette(palette_), start + 2);
}

// The frame sends only the entries a script changed: they are merged into
// the current palette, the rest stays, and a range that leaves the palette
// is refused whole.
TEST_F(DisplayDriver, PartOfThePaletteIsMergedIntoTheCurrentOne) {
  Open();
  SetPalette(palette_);
  const int start = DisplayPaletteBuilds();
  // Where the viewer's palette lies: low enough for the request's 32-bit field.
  auto* changed = static_cast<std::uint8_t*>(LowArenaAllocate(768));
  ASSERT_NE(changed, nullptr);
  for (int i = 0; i < 768; ++i) changed[i] = static_cast<std::uint8_t>(palette_[i] ^ 0x55);
  struct Case {
    std::uint16_t first, count;
    bool taken;
  };
  const Case cases[] = {{10, 11, true}, {0, 1, true}, {255, 1, true}, {250, 10, false}, {256, 1, false}, {5, 0, false}};
  int builds = start;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
    std::uint8_t before[768];
    std::memcpy(before, Raster().palette, sizeof before);
    // The request points at the first entry's triple, as the frame's does.
    const int after = SetPalette(changed + 3 * (c.first < 256 ? c.first : 0), c.count, c.first);
    if (c.taken) ++builds;
    EXPECT_EQ(after, builds);
    for (int i = 0; i < 256; ++i) {
      const bool inRange = c.taken && i >= c.first && i < c.first + c.count;
      EXPECT_EQ(std::memcmp(Raster().palette + 3 * i, inRange ? changed + 3 * i : before + 3 * i, 3), 0) << i;
    }
  }
  LowArenaFree(changed);
}

TEST_F(DisplayDriver, DrawingSlotsAnswerEmptyResultsForWhatTheyCannotDraw) {
  Open();
  // No back buffer yet: spans are not filled, nothing faults.
  SpanList* spans = static_cast<SpanList*>(LowArenaAllocate(sizeof(SpanList)));
  std::memset(spans, 0, sizeof(SpanList));
  spans->lineCount = 1;
  spans->rows[0] = SpanRow{2, {0, 3, 0, 0}};
  DisplayFillSpans(W(spans));
  EXPECT_EQ(spans->rows[0].count, 2);
  auto* extent = reinterpret_cast<const TextExtent*>(DisplayDrawText(0));
  EXPECT_EQ(extent->width, 0);
  TextDrawParams params{5, 6, 0, 0, -1, 0, 1, 0, TEXT_WRITE_PIXELS};  // no text, no font
  extent = reinterpret_cast<const TextExtent*>(DisplayDrawText(W(&params)));
  EXPECT_EQ(extent->width, 0);
  EXPECT_EQ(extent->height, 0);
  EXPECT_EQ(DisplayDrawSprite(0), 0u);
  EXPECT_EQ(DisplayRestoreSprite(0), 0u);
  EXPECT_EQ(DisplaySetSpriteBank(0), 0u);
  DisplayDrawPolygon(0);
  DisplayDrawLine(0);
  DisplayDrawList(0);
  DisplayFillSpans(0);
  std::uint16_t again = 1;
  DisplayRedrawList(W(&again));
  PictureRequest picture{Address32(palette_), 768, 0, 0, 0, 4, 4, 0, 0};
  EXPECT_EQ(reinterpret_cast<const PictureStatus*>(DisplayDrawPicture(W(&picture)))->status, PICTURE_UNKNOWN);
  Target(16, 8);
  SetMode(7);
  DisplayFillSpans(W(spans));
  EXPECT_EQ(spans->rows[0].count, 0);
  LowArenaFree(spans);
}

TEST_F(DisplayDriver, TheViewersBufferTakesTheDrawingUntilSwitchedBack) {
  Open();
  Target(8, 4);
  SetMode(7);
  std::uint8_t* own = Raster().frameBuffer;
  // The viewer draws into sprite images of its banks.
  auto* host = static_cast<std::uint8_t*>(LowArenaAllocate(6 * 3));
  std::memset(host, 0, 6 * 3);
  auto* directory = static_cast<std::uint8_t*>(LowArenaAllocate(8));
  WriteU16LE(directory, 6);
  WriteU16LE(directory + 2, 3);
  WriteU32LE(directory + 4, Address32(host));
  SpriteBankRequest bank{1, Address32(directory), 1};
  DisplaySetSpriteBank(W(&bank));
  // A buffer the banks do not hold, or one too small, changes nothing.
  SetMode(255, 2, 6, 4, Address32(host));
  EXPECT_EQ(Raster().frameBuffer, own);
  SetMode(255, 2, 6, 3, Address32(palette_));
  EXPECT_EQ(Raster().frameBuffer, own);
  SetMode(255, 2, 6, 3, Address32(host));
  EXPECT_EQ(Raster().frameBuffer, host);
  RasterFillRectangle(0, 0, 10, 10, 4);
  EXPECT_EQ(host[17], 4);
  EXPECT_EQ(own[0], 0);
  SetMode(0, 2);
  EXPECT_EQ(Raster().frameBuffer, own);
  EXPECT_EQ(Raster().width, 12);
  // A buffer without a size changes nothing.
  SetMode(255, 2, 0, 3, Address32(host));
  EXPECT_EQ(Raster().frameBuffer, own);
  LowArenaFree(host);
  LowArenaFree(directory);
}

TEST_F(DisplayDriver, TheLastListIsDrawnAgainOnRequest) {
  Open();
  Target(8, 4);
  SetMode(7);
  auto* list = static_cast<std::uint8_t*>(LowArenaAllocate(64));
  std::memset(list, 0, 64);
  WriteU16LE(list + 2, DISPLAY_GROUP_SIZE);
  WriteU16LE(list + 24, DRAW_RECTANGLES_PLAIN);
  WriteU16LE(list + 26, 16);
  WriteU16LE(list + 28, 1);
  const std::int16_t rect[4] = {1, 1, 2, 2};
  std::memcpy(list + 30, rect, 8);
  list[38] = 6;
  WriteU16LE(list + 40, DRAW_END);
  DisplayListRequest request{Address32(list), Address32(list), 42, 0, 0};
  DisplayDrawList(W(&request));
  EXPECT_EQ(Raster().frameBuffer[12 + 1], 6);
  Raster().frameBuffer[12 + 1] = 0;
  std::uint16_t no = 0, yes = 1;
  DisplayRedrawList(W(&no));
  EXPECT_EQ(Raster().frameBuffer[12 + 1], 0);
  DisplayRedrawList(W(&yes));
  EXPECT_EQ(Raster().frameBuffer[12 + 1], 6);
  LowArenaFree(list);
}

// A resize or mode change whose new back buffer cannot be made (here wider
// than any buffer may be) keeps the old frame: its picture, the rasteriser's
// hold on it and the mode the viewer was told, plain or interlaced.
TEST_F(DisplayDriver, AFailedNewBackBufferLeavesTheOldOneInUse) {
  for (const bool interlaced : {false, true}) {
    Open();
    Target(8, 4);
    SetMode(7);
    if (interlaced) SetMode(255, 4);  // interlace on
    std::uint8_t* frame = Raster().frameBuffer;
    RasterFillRectangle(1, 1, 2, 2, 9);
    Target(20000, 4);
    const auto* answer = reinterpret_cast<const RasterModeRecord*>(SetMode(7));
    EXPECT_EQ(answer->width, 12) << interlaced;
    const auto* descriptor = reinterpret_cast<const DisplayDescriptor*>(DisplayOpen(0));
    EXPECT_EQ(Val(descriptor->mode.width), 12) << interlaced;
    EXPECT_EQ(Val(descriptor->mode.height), 8) << interlaced;
    ASSERT_EQ(Raster().frameBuffer, frame) << interlaced;
    EXPECT_EQ(frame[12 + 1], 9) << interlaced;
    RasterFillRectangle(3, 3, 3, 3, 5);
    EXPECT_EQ(frame[3 * 12 + 3], 5) << interlaced;
    DisplayPresent(0);
    // A size that can be made afterwards is taken.
    Target(16, 8);
    SetMode(7);
    EXPECT_EQ(Raster().width, 20) << interlaced;
    DisplayClose(0);
  }
}

TEST_F(DisplayDriver, ClosingLeavesNothingToDrawInto) {
  Open();
  Target(8, 4);
  SetMode(7);
  DisplayClose(0);
  EXPECT_EQ(Raster().frameBuffer, nullptr);
  EXPECT_EQ(DisplayWindow(), 0u);
  RasterFillRectangle(0, 0, 3, 3, 1);
  DisplayPresent(0);
  SUCCEED();
}

TEST_F(DisplayDriver, TheTargetSlotAnswersThePreviousTarget) {
  DisplayTarget a{1, 2, 3, 4, 5}, b{6, 7, 8, 9, 0};
  DisplaySetTarget(W(&a));
  auto* previous = reinterpret_cast<const DisplayTarget*>(DisplaySetTarget(W(&b)));
  EXPECT_EQ(previous->window, 2u);
  EXPECT_EQ(previous->stretch, 5u);
  previous = reinterpret_cast<const DisplayTarget*>(DisplaySetTarget(0));
  EXPECT_EQ(previous->window, 7u);
}

TEST_F(DisplayDriver, StatusTextsAreKeptToTheirFirst256Characters) {
  EXPECT_EQ(SetStatusText("Station 2 joined"), 16);
  std::string longText(300, 'x');
  EXPECT_EQ(SetStatusText(longText.c_str()), 256);
  EXPECT_EQ(SetStatusText(""), 0);
}

TEST_F(DisplayDriver, TheLibraryRegistersTheRealDriver) {
  RegisterDriverTables(nullptr);
  DriverTable* table = YisDriverTable(2);
  EXPECT_EQ(table->slot[DRIVER_SLOT_OPEN], DisplayOpen);
  EXPECT_EQ(table->slot[DISPLAY_SLOT_PRESENT], DisplayPresent);
  EXPECT_EQ(table->slot[DISPLAY_SLOT_PALETTE_CHANGED], DisplayPaletteChanged);
}

}  // namespace
