// Dialogues drawn into a real frame: the test display's drawing slots go to
// the rasteriser, with the system's own font and sprites, so that what an
// item kind draws can be read back pixel by pixel and compared with a small
// picture kept beside the tests (dialogue/tests/data/pictures/NAME.txt:
// one character per pixel, '.' for 0, digits and letters for 1 to 35).
// ORVANE_WRITE_PICTURES=1 writes the pictures instead of comparing them.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dialogue_test_support.h"
#include "dialogue/item_kinds.h"
#include "dialogue/text_caret.h"
#include "drivers/raster/raster.h"
#include "drivers/tests/raster_frame.h"
#include "engine/engine_settings.h"
#include "engine/display_list_buffers.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_drawing.h"
#include "dialogue/item_messages.h"

namespace picture_test {

constexpr int FRAME_W = 200;
constexpr int FRAME_H = 120;

inline DriverWord FillSpansSlot(DriverWord a) {
  RasterFillSpans(reinterpret_cast<SpanList*>(a));
  return 0;
}
inline DriverWord LineSlot(DriverWord a) {
  RasterDrawLine(reinterpret_cast<const LineRequest*>(a));
  return 0;
}
inline DriverWord TextSlot(DriverWord a) {
  static TextExtent extent;
  extent = RasterDrawText(reinterpret_cast<const TextDrawParams*>(a));
  return reinterpret_cast<DriverWord>(&extent);
}
inline DriverWord PolygonSlot(DriverWord a) {
  const auto* entry = reinterpret_cast<const std::uint8_t*>(a);
  const std::size_t count = ReadU16LE(entry + 4) & POLYGON_COUNT_MASK;
  RasterDrawPolygon(entry, sizeof(PolygonEntry) + count * static_cast<std::size_t>(PolygonPointSize));
  return 0;
}
inline DriverWord SpriteSlot(DriverWord a) { return RasterDrawSprite(reinterpret_cast<const SpritePlacement*>(a)); }
inline DriverWord RestoreSlot(DriverWord a) {
  RasterRestoreSprite(reinterpret_cast<const std::uint8_t*>(a));
  return 0;
}

class PictureTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    mode_.width = FRAME_W;
    mode_.height = FRAME_H;
    frame_ = std::make_unique<RasterFrame>(FRAME_W, FRAME_H);
    // Colour 0 is see-through, as in the viewer's colour table.
    std::fill(Raster().colourTable + 4, Raster().colourTable + 8, 0xFF);
    // The items draw themselves: the run tests' stand-in button is not used.
    ItemKindTable[ITEM_KIND_BUTTON] = ButtonHandler;
    for (auto [slot, function] : {std::pair{DISPLAY_SLOT_FILL_SPANS, &FillSpansSlot},
                                  {DISPLAY_SLOT_DRAW_LINE, &LineSlot},
                                  {DISPLAY_SLOT_DRAW_TEXT, &TextSlot},
                                  {DISPLAY_SLOT_DRAW_POLYGON, &PolygonSlot},
                                  {DISPLAY_SLOT_DRAW_SPRITE, &SpriteSlot},
                                  {DISPLAY_SLOT_RESTORE_SPRITE, &RestoreSlot}}) {
      ASSERT_EQ(SetDriverSlot(function, DRIVER_CLASS_DISPLAY, 0, static_cast<std::uint16_t>(slot)), 0);
    }
    LoadFont();
    LoadSystemSprites();
    ResetSizeOfRoot();
    ResetCaret();
  }
  void TearDown() override {
    DialogueTest::TearDown();
    SystemSpritePlacements[0] = nullptr;
    SystemSpriteCount = 0;
    Raster().fontBank = nullptr;
    frame_.reset();
    ResetCaret();
  }

  void ResetSizeOfRoot() { SizeBackgroundRoot(); }

  // The font part's records: the chain the rasteriser reads.
  void LoadFont() {
    Bytes font = ReadProgramFile("YIS.FNT");
    ASSERT_GT(font.size(), PART_HEADER_SIZE);
    font_ = std::make_unique<LowBytes>(Bytes(font.begin() + PART_HEADER_SIZE, font.end()));
    Raster().fontBank = font_->get();
  }

  // The system sprites, registered with the rasteriser and placed for the
  // current display as the engine places them.
  void LoadSystemSprites() {
    Bytes part = ReadProgramFile("YIS.SPR");
    ASSERT_GT(part.size(), PART_HEADER_SIZE + 2);
    sprites_ = std::make_unique<LowBytes>(part);
    std::uint8_t* base = sprites_->get();
    const std::uint16_t count = ReadU16LE(base + PART_HEADER_SIZE);
    std::uint8_t* directory = base + PART_HEADER_SIZE + 2;
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint8_t* e = directory + 8 * i;
      const std::uint32_t offset = ReadU32LE(e + 4);
      if (offset != 0) WriteU32LE(e + 4, Address32(base + offset));
    }
    SpriteBankRequest request{count, Address32(directory), 0};
    SpriteBankReply* reply = RasterSetSpriteBank(&request);
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->status, 0);
    const auto* sizes = static_cast<const SpriteSaveInfo*>(PointerFrom32(reply->entries));
    placements_.assign(SYSTEM_SPRITE_PLACEMENTS, SpritePlacement{});
    for (std::uint16_t i = 1; i < count && i < SYSTEM_SPRITE_PLACEMENTS; ++i) {
      const std::uint8_t* e = directory + 8 * i;
      SpritePlacement& p = placements_[i];
      p.width = ReadU16LE(e) & SPRITE_SIZE_MASK;
      p.height = ReadU16LE(e + 2) & SPRITE_SIZE_MASK;
      p.shown = SPRITE_SHOWN;
      p.imageHandle = sizes[i].imageHandle;
    }
    SystemSpritePlacements[0] = placements_.data();
    SystemSpriteCount = count;
  }

  // The frame's pixels inside (x0, y0) - (x1, y1).
  std::vector<std::string> Picture(int x0, int y0, int x1, int y1) const {
    std::vector<std::string> rows;
    for (int y = y0; y <= y1; ++y) {
      std::string row;
      for (int x = x0; x <= x1; ++x) row += RasterFrame::Glyph(frame_->At(x, y));
      rows.push_back(row);
    }
    return rows;
  }
  std::uint8_t At(int x, int y) const { return frame_->At(x, y); }

  // Compares with the kept picture of that name (or writes it).
  void ExpectPicture(const std::string& name, const std::vector<std::string>& rows) {
    const std::string path = std::string(ORVANE_TEST_DATA_DIR) + "/pictures/" + name + ".txt";
    const char* write = std::getenv("ORVANE_WRITE_PICTURES");
    if (write != nullptr && write[0] == '1') {
      std::ofstream out(path);
      for (const std::string& row : rows) out << row << '\n';
      return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "no picture " << path;
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    std::ostringstream shown;
    for (const std::string& row : rows) shown << row << '\n';
    EXPECT_EQ(rows, expected) << name << " drew:\n" << shown.str();
  }

  // Opens the dialogue and draws it: its number.
  std::int16_t OpenDrawn(const char* name) {
    std::int16_t d = Open(name);
    if (d > 0) DrawDialogue(d, 0);
    return d;
  }

  std::unique_ptr<RasterFrame> frame_;
  std::unique_ptr<LowBytes> font_;
  std::unique_ptr<LowBytes> sprites_;
  std::vector<SpritePlacement> placements_;
};

}  // namespace picture_test
