// Bitmap-font text, sprites, sprite-bank size tables, the colour table and
// the raster palette.
#include <algorithm>
#include <cstring>
#include <vector>

#include "drivers/raster/raster.h"
#include "drivers/raster/raster_internal.h"
#include "little_endian.h"
#include "platform/address_space.h"

namespace {

// Font records: {u16 number, u16 record length, u16 cell width, u16 cell
// height, the glyphs of codes 0 to 255}. The chain ends at number 0xFFFF.
constexpr std::uint16_t FONT_CHAIN_END = 0xFFFF;
// Shares its value with the end mark but sits in another field: a record whose cell width is
// 0xFFFF has no glyphs, and its height word holds the number of the font to use instead.
constexpr std::uint16_t FONT_ALIAS = 0xFFFF;
constexpr int kFontHead = 8;
// Bounds the walk even when no end mark turns up, so a damaged chain ends as "not found".
constexpr int kMaxFontRecords = 1024;
constexpr int kMaxAliasSteps = 16;
// Text whose request carries no limit stops here at the latest.
constexpr std::size_t kMaxTextLength = 32767;

// Filled by FindFont and meaningful only when that returned true. The glyphs pointer leads into
// the font bank and owns nothing, so it must not outlive the bank.
struct Font {
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  const std::uint8_t* glyphs = nullptr;
};

// Walks from record to record by the length each one states; among duplicates the first wins. A
// length below the head size ends the search, which also keeps a zero length from holding the walk
// in place.
const std::uint8_t* FindFontRecord(std::uint16_t number) {
  const std::uint8_t* p = Raster().fontBank;
  for (int k = 0; p != nullptr && k < kMaxFontRecords; ++k) {
    const std::uint16_t n = ReadU16LE(p);
    const std::uint16_t length = ReadU16LE(p + 2);
    if (n == FONT_CHAIN_END || length < kFontHead) return nullptr;
    if (n == number) return p;
    p += length;
  }
  return nullptr;
}

// The font to draw with: the record of that number, else the first; aliases
// are followed. A record too short for its glyphs is no font.
bool FindFont(std::uint16_t number, Font* font) {
  const std::uint8_t* first = Raster().fontBank;
  // The first record is the fallback for unknown numbers and broken aliases, so without a usable
  // one there is no font at all.
  if (first == nullptr || ReadU16LE(first) == FONT_CHAIN_END || ReadU16LE(first + 2) < kFontHead) return false;
  const std::uint8_t* record = FindFontRecord(number);
  if (record == nullptr) record = first;
  // Up to 16 aliases are followed. An alias ring, or a first record that is itself an alias to a
  // missing number and so falls back to itself, runs into the limit and yields no font.
  for (int step = 0; ReadU16LE(record + 4) == FONT_ALIAS; ++step) {
    if (step == kMaxAliasSteps) return false;
    record = FindFontRecord(ReadU16LE(record + 6));
    if (record == nullptr) record = first;
  }
  font->width = ReadU16LE(record + 4);
  font->height = ReadU16LE(record + 6);
  font->rowBytes = (font->width + 7) / 8;
  font->glyphs = record + kFontHead;
  // For an 8 x 16 font a row takes 1 byte and the glyphs 256 * 16 * 1 = 4096, so the record must
  // state at least 4104 bytes. After this check any byte value is a valid glyph index, and the
  // drawing loop needs no test of its own.
  const std::size_t glyphBytes = 256u * static_cast<std::size_t>(font->height) * font->rowBytes;
  return font->width > 0 && font->height > 0 && kFontHead + glyphBytes <= ReadU16LE(record + 2);
}

// Draws the image with its top left corner at (left, top), clipped to the frame; pixels of value 0
// leave the frame as it is. Image rows stay `width` bytes apart however much is clipped. With left
// = -3 the columns start at x0 = 3, which lands on frame column 0.
void BlitImage(int left, int top, int width, int height, const std::uint8_t* image) {
  RasterState& r = Raster();
  if (r.frameBuffer == nullptr || image == nullptr) return;
  const int x0 = std::max(0, -left), y0 = std::max(0, -top);
  const int x1 = std::min(width, r.width - left), y1 = std::min(height, r.height - top);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* src = image + static_cast<std::size_t>(y) * width;
    std::uint8_t* dst = r.frameBuffer + static_cast<std::size_t>(top + y) * r.stride + left;
    for (int x = x0; x < x1; ++x) {
      if (src[x] != 0) dst[x] = src[x];
    }
  }
}

// Set while RasterDrawSprite saves and draws. A draw or restore arriving in that time returns
// without touching the frame or the save record.
bool g_sprite_busy = false;

// Tables obtained from the driver's allocator. The pointer is kept when a bank is emptied, so that
// the next request can hand the old block back to be resized; the count of 0 then keeps
// SetFrameSaveEntry from writing to it.
SpriteSaveInfo* g_bank_tables[2] = {nullptr, nullptr};
std::uint16_t g_bank_counts[2] = {0, 0};
// Callers receive pointers to these, so a reply holds only until the next request for the same
// bank.
SpriteBankReply g_bank_replies[2] = {};

// Every image of the two banks with its size: the only images sprites are
// drawn from, and never past their size.
struct BankImage {
  std::uint32_t address;
  std::uint32_t bytes;
};
std::vector<BankImage> g_bank_images[2];

// The image of a sprite request when it is a bank image of at least
// width x height bytes, else null.
const std::uint8_t* SpriteImage(const SpritePlacement* sprite) {
  // The product is formed in unsigned 32 bits, as two large 16-bit sizes would overflow an int.
  return RasterKnownImage(sprite->imageHandle, std::uint32_t{sprite->width} * sprite->height)
             ? static_cast<const std::uint8_t*>(PointerFrom32(sprite->imageHandle))
             : nullptr;
}

}  // namespace

TextExtent RasterDrawText(const TextDrawParams* params) {
  if (params == nullptr) return TextExtent{};
  return RasterDrawTextFrom(params, static_cast<const char*>(PointerFrom32(params->text)), kMaxTextLength);
}

// Works in up to two passes over the same characters: one measures the block, which alignment
// needs before the first pixel is placed, and one draws it. Without a font or text the result is
// the requested position with a size of zero.
TextExtent RasterDrawTextFrom(const TextDrawParams* params, const char* text, std::size_t textLength) {
  RasterState& r = Raster();
  TextExtent extent{params->x, params->y, 0, 0};
  Font font;
  if (text == nullptr || !FindFont(params->font, &font)) return extent;
  std::size_t count = 0;
  // A negative limit means none was given. Whichever comes first ends the text: the limit,
  // textLength or a zero byte.
  const std::size_t limit = params->limit < 0 ? kMaxTextLength : static_cast<std::size_t>(params->limit);
  while (count < limit && count < textLength && text[count] != 0) ++count;

  const int mode = params->flags & 3;
  if (mode == 0 || params->alignment != 0) {
    int lines = 1, line = 0, widest = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // A carriage return starts a new line even at the end of the text, so "AB\r" measures two
      // lines high.
      if (text[i] == '\r') {
        ++lines;
        line = 0;
      } else {
        line += font.width;
        widest = std::max(widest, line);
      }
    }
    const int height = font.height * lines;
    const int h = params->alignment & 3, v = params->alignment & 12;
    // The block moves as a whole by its widest line; shorter lines still start at its left edge.
    // Five characters of width 8 centred on x = 100 give widest = 40 and a left edge of 80.
    const int dx = h == TEXT_ALIGN_RIGHT ? widest : h == TEXT_ALIGN_CENTRE ? widest / 2 : 0;
    const int dy = v == TEXT_ALIGN_BOTTOM ? height : v == TEXT_ALIGN_MIDDLE ? height / 2 : 0;
    extent = TextExtent{static_cast<std::int16_t>(params->x - dx), static_cast<std::int16_t>(params->y - dy),
                        static_cast<std::uint16_t>(widest), static_cast<std::uint16_t>(height)};
  }
  // Mode 0 only measures.
  if (mode == 0) return extent;

  // When nothing may be written the loop below still runs, because it works out the extent that is
  // returned.
  const bool write = (params->flags & TEXT_WRITE_PIXELS) != 0 && r.frameBuffer != nullptr;
  const std::uint8_t* fg = ColourEntry(params->colour);
  const std::uint8_t* bg = ColourEntry(params->background);
  // The row pair of the dither pattern starts at the parity of the first
  // pixel's place in the frame and changes with every glyph row.
  bool oddPair = ((static_cast<long>(extent.top) * static_cast<long>(r.stride) + extent.left) & 1) != 0;
  int x = extent.left, y = extent.top, lines = 1, line = 0, widest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c == '\r') {
      x = extent.left;
      y += font.height;
      ++lines;
      line = 0;
      continue;
    }
    const std::uint8_t* glyph = font.glyphs + static_cast<std::size_t>(c) * font.height * font.rowBytes;
    // The pair flips per row and is not reset between characters or lines. With an even font
    // height the next glyph starts on the same pair; with a height of 9 it starts on the other
    // one.
    for (int row = 0; row < font.height; ++row, oddPair = !oddPair) {
      if (!write) continue;
      const std::uint8_t* bits = glyph + static_cast<std::size_t>(row) * font.rowBytes;
      for (int col = 0; col < font.width; ++col) {
        // The lowest bit is the leftmost pixel: column 10 is bit 2 of the second byte. Clear bits
        // are plotted too, in the background entry.
        const bool set = ((bits[col >> 3] >> (col & 7)) & 1) != 0;
        PlotPixel(x + col, y + row, !oddPair, set ? fg : bg);
      }
    }
    x += font.width;
    line += font.width;
    widest = std::max(widest, line);
  }
  extent.width = static_cast<std::uint16_t>(widest);
  extent.height = static_cast<std::uint16_t>(font.height * lines);
  return extent;
}

// Saves the frame under the sprite, then draws it. RasterRestoreSprite puts the saved pixels back;
// overlapping sprites have to be restored in reverse order, since a later save contains the
// earlier sprite. The result is the request's save area whether or not anything was drawn.
std::uint32_t RasterDrawSprite(const SpritePlacement* request) {
  if (request == nullptr) return 0;
  RasterState& r = Raster();
  auto* save = static_cast<std::uint8_t*>(PointerFrom32(request->saveArea));
  const std::uint8_t* image = SpriteImage(request);
  if (g_sprite_busy) return request->saveArea;
  int mode = request->shown & 3;
  // Mode 1 saves without drawing, and bit 2 is what draws. Under this option only bit 2 counts, so
  // a mode 1 request becomes 0 and does nothing.
  if ((r.listOptions & LIST_OPTION_SPRITES_TO_FRAME) != 0) mode &= 2;
  // The coordinates are taken as signed 16-bit values, so a sprite may begin left of or above the
  // frame: x = 2 with a hot spot of 5 gives -3.
  const int left = static_cast<std::int16_t>(request->x) - static_cast<std::int16_t>(request->hotSpotX);
  const int top = static_cast<std::int16_t>(request->y) - static_cast<std::int16_t>(request->hotSpotY);
  const int width = request->width, height = request->height;
  const int x0 = std::max(0, -left), y0 = std::max(0, -top);
  const int x1 = std::min(width, r.width - left), y1 = std::min(height, r.height - top);
  const bool nothing = mode == 0 || (save == nullptr && image == nullptr) || r.frameBuffer == nullptr;
  if (nothing || x1 <= x0 || y1 <= y0) {
    // A save record that covers nothing restores nothing.
    if (save != nullptr) WriteU16LE(save, 0);
    return request->saveArea;
  }
  g_sprite_busy = true;
  // The save must come before the blit, or it would hold the sprite itself. Only the visible part
  // is stored, its rows packed at the clipped width, and the head records that clipped rectangle.
  if (save != nullptr) {
    const SpriteSaveRecord head{static_cast<std::uint16_t>(mode), static_cast<std::int16_t>(left + x0),
                              static_cast<std::int16_t>(top + y0), static_cast<std::uint16_t>(x1 - x0),
                              static_cast<std::uint16_t>(y1 - y0)};
    std::memcpy(save, &head, sizeof head);
    std::uint8_t* out = save + sizeof head;
    for (int y = y0; y < y1; ++y, out += x1 - x0) {
      std::memcpy(out, r.frameBuffer + static_cast<std::size_t>(top + y) * r.stride + left + x0,
                  static_cast<std::size_t>(x1 - x0));
    }
  }
  if (image != nullptr && (mode & 2) != 0) BlitImage(left, top, width, height, image);
  g_sprite_busy = false;
  return request->saveArea;
}

void RasterRestoreSprite(const std::uint8_t* saveRecord) {
  RasterState& r = Raster();
  if (saveRecord == nullptr || r.frameBuffer == nullptr || g_sprite_busy) return;
  SpriteSaveRecord head;
  std::memcpy(&head, saveRecord, sizeof head);
  if (head.mode == 0) return;
  // Matches the mode handling in RasterDrawSprite: under this option a record that was saved
  // without drawing is not put back.
  if ((r.listOptions & LIST_OPTION_SPRITES_TO_FRAME) != 0 && (head.mode & 2) == 0) return;
  // The frame may have changed since the save: only what still lies inside
  // it goes back.
  const int x0 = std::max(0, -head.x), y0 = std::max(0, -head.y);
  const int x1 = std::min<int>(head.width, r.width - head.x), y1 = std::min<int>(head.height, r.height - head.y);
  const std::uint8_t* pixels = saveRecord + sizeof head;
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    // Rows in the record are head.width apart even when fewer pixels are copied. The record is
    // left unchanged.
    std::memcpy(r.frameBuffer + static_cast<std::size_t>(head.y + y) * r.stride + head.x + x0,
                pixels + static_cast<std::size_t>(y) * head.width + x0, static_cast<std::size_t>(x1 - x0));
  }
}

// Sprites of display lists are drawn without a save, so they cannot be taken back by
// RasterRestoreSprite. An image that is not in a bank comes back as null and draws nothing.
void RasterDrawListSprite(const SpritePlacement* sprite) {
  if (sprite == nullptr || (sprite->shown & 2) == 0) return;
  BlitImage(static_cast<std::int16_t>(sprite->x) - static_cast<std::int16_t>(sprite->hotSpotX),
            static_cast<std::int16_t>(sprite->y) - static_cast<std::int16_t>(sprite->hotSpotY), sprite->width,
            sprite->height, SpriteImage(sprite));
}

bool RasterKnownImage(std::uint32_t address, std::uint32_t bytes) {
  if (address == 0) return false;
  for (const std::vector<BankImage>& images : g_bank_images) {
    for (const BankImage& image : images) {
      // The address must be the start of a bank image, not a place inside it; a request for fewer
      // bytes than the image has is accepted.
      if (image.address == address && bytes <= image.bytes) return true;
    }
  }
  return false;
}

void SetFrameSaveEntry() {
  if (g_bank_tables[0] != nullptr && g_bank_counts[0] > 0) {
    g_bank_tables[0][0] = SpriteSaveInfo{Raster().frameSize + 10, 0};
  }
}

// Builds one bank's table of save sizes and image addresses from a directory, and the list of
// images that sprites may use. The status starts as a failure and changes only at the very end, so
// every early return reports it; the entries field may then still hold an older address.
SpriteBankReply* RasterSetSpriteBank(const SpriteBankRequest* request) {
  if (request == nullptr) return nullptr;
  const int bank = request->flags & 1;
  SpriteBankReply& reply = g_bank_replies[bank];
  reply.status = SPRITE_BANK_NO_MEMORY;
  if (request->count == 0) {
    // The bank is going: no image of it may be drawn from now on.
    g_bank_images[bank].clear();
    g_bank_counts[bank] = 0;
    return &reply;
  }
  const auto* directory = static_cast<const std::uint8_t*>(PointerFrom32(request->directory));
  RasterReallocate allocate = Raster().allocator;
  if (directory == nullptr || allocate == nullptr) return &reply;
  void* grown = allocate(g_bank_tables[bank], static_cast<std::size_t>(request->count) * sizeof(SpriteSaveInfo));
  // The old table and its count stay in place, but with the image list empty no sprite of this
  // bank is drawn.
  if (grown == nullptr) {
    g_bank_images[bank].clear();
    return &reply;
  }
  auto* table = static_cast<SpriteSaveInfo*>(grown);
  g_bank_tables[bank] = table;
  g_bank_counts[bank] = request->count;
  const std::uint32_t address = DriverAddress32(grown);
  if (address == 0) return &reply;
  g_bank_images[bank].clear();
  for (int i = 0; i < request->count; ++i) {
    const std::uint8_t* e = directory + static_cast<std::size_t>(i) * sizeof(SpriteEntry);
    const std::uint16_t w = ReadU16LE(e), h = ReadU16LE(e + 2);
    const std::uint32_t pixels = static_cast<std::uint32_t>(w & SPRITE_SIZE_MASK) * (h & SPRITE_SIZE_MASK);
    if (ReadU32LE(e + 4) != 0) g_bank_images[bank].push_back(BankImage{ReadU32LE(e + 4), pixels});
    // The size a caller needs for the save area: the pixels plus 10 bytes for the save record's
    // head, so 266 for a 16 x 16 sprite, or 0 when the entry is marked as having none.
    const std::uint32_t size = (w & SPRITE_WIDTH_NO_SAVE_AREA) != 0 ? 0 : pixels + 10;
    table[i] = SpriteSaveInfo{size, ReadU32LE(e + 4)};
  }
  // Has to follow the loop, which has just filled entry 0 from the directory.
  if (bank == 0) SetFrameSaveEntry();
  reply.status = SPRITE_BANK_BUILT;
  reply.entries = address;
  return &reply;
}

// Only the part of the range that lies within the 256 entries is taken.
void RasterSetColourTable(const std::uint8_t* request) {
  if (request == nullptr) return;
  const int first = ReadU16LE(request);
  // A start of 250 with a count of 20 is cut to 6 entries; a start beyond 255 makes the count zero
  // or negative, and the next test drops the request.
  const int count = std::min<int>(ReadU16LE(request + 2), 256 - first);
  const auto* source = static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(request + 4)));
  if (count <= 0 || source == nullptr) return;
  std::memcpy(Raster().colourTable + static_cast<std::size_t>(first) * COLOUR_ENTRY_SIZE, source,
              static_cast<std::size_t>(count) * COLOUR_ENTRY_SIZE);
}

// The request has the same layout as for the colour table: first entry, count, then the 32-bit
// address of the data.
void RasterSetPaletteRange(const std::uint8_t* request) {
  if (request != nullptr) {
    RasterCopyPalette(ReadU16LE(request), ReadU16LE(request + 2),
                      static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(request + 4))));
  }
}

// Takes three bytes per colour and cuts the range at entry 255. The colour map is not recomputed
// here; RasterMatchColours reads the palette as it stands when a picture is decoded.
void RasterCopyPalette(int first, int count, const std::uint8_t* rgb) {
  count = std::min(count, 256 - first);
  if (rgb == nullptr || first < 0 || count <= 0) return;
  std::memcpy(Raster().palette + 3 * first, rgb, static_cast<std::size_t>(count) * 3);
}
