// Item labels, text and sprite placement, font metrics and scroll-bar
// pieces.
#include "dialogue/item_labels.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dialogue/colour_filters.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/item_frames.h"
#include "display_list.h"
#include "engine/configured_parts.h"
#include "engine/display_sprites.h"
#include "little_endian.h"
#include "part_header.h"
#include "platform/address_space.h"
#include "render/draw_2d.h"
#include "world/part_banks.h"
#include "render/display_lists.h"
#include "dialogue/dialogue_focus.h"

namespace {

using I16 = std::int16_t;

// Places and draws what goes inside an item's frame: text, sprites and scroll-bar parts. Text is
// laid out in fixed character cells measured by GetFontMetrics, and NextShown is the one place
// that interprets hot-key marks, so counting, skipping and drawing agree on what a character is.
// DrawItemLabel chooses between text and sprite by the attribute's type. Sprites are either queued
// through their placement record or, when scaled, drawn as rectangles from the bank's pixels.
// ComputeScrollThumbs turns line and column counts into thumb offsets, and the scroll-bar
// functions draw a thumb from a pair of offsets.
constexpr int DEFAULT_CELL_WIDTH = 6;
constexpr int DEFAULT_CELL_HEIGHT = 8;
constexpr int MAX_LABEL_COLUMNS = 255;
constexpr std::uint8_t DISABLED_TEXT_COLOUR = 8;
constexpr int SCALED_SPRITE_MAX_WIDTH = 640;
constexpr int SCALED_SPRITE_MAX_HEIGHT = 480;

bool LineEnd(char c) { return c == 0 || c == LINE_BREAK; }

// Steps over one shown character of a label: a hot-key mark and the
// character it marks count as one; "&&" shows one '&'. Sets *marked when the
// character is a marked one. Null at the line's end.
const char* NextShown(const char* p, char* shown, bool* marked) {
  *marked = false;
  if (LineEnd(*p)) return nullptr;
  if (*p == HOT_KEY_MARK) {
    // A mark with nothing after it ends the line and isn't shown.
    if (LineEnd(p[1])) return nullptr;
    *shown = p[1];
    *marked = p[1] != HOT_KEY_MARK;
    return p + 2;
  }
  *shown = *p;
  return p + 1;
}

// The text after `k` shown characters.
const char* SkipShown(const char* p, int k) {
  char c;
  bool marked;
  // Steps by shown characters, so it never stops between a mark and its character, and it stays at
  // the line's end when `k` is too large.
  for (int i = 0; i < k; ++i) {
    const char* next = NextShown(p, &c, &marked);
    if (next == nullptr) break;
    p = next;
  }
  return p;
}

// A sprite directory of a part bank: the entry of sprite `index`, or null
// when the bank has no such entry.
const std::uint8_t* SpriteDirectoryEntry(const PartBank& bank, int index) {
  if (bank.buffer == nullptr || bank.used < PART_HEADER_SIZE + 2 || index < 1) return nullptr;
  std::uint32_t count = ReadU16LE(bank.buffer + PART_HEADER_SIZE);
  // Bytes needed to hold the entries up to and including this one, since entry 0 takes a place
  // too: sprite 3 needs four entries. Computed in 64 bits so that a huge index can't wrap round
  // and pass the test.
  std::uint64_t end = PART_HEADER_SIZE + 2 + std::uint64_t{sizeof(SpriteEntry)} * (static_cast<std::uint32_t>(index) + 1);
  if (static_cast<std::uint32_t>(index) >= count || end > bank.used) return nullptr;
  return bank.buffer + PART_HEADER_SIZE + 2 + sizeof(SpriteEntry) * static_cast<std::uint32_t>(index);
}

// Sprite n's place in its bank: world sprites are numbered up from 1, the
// system's down from -1. A number from a world's variables may be the most
// negative one, which has no negative and names no sprite.
int SpriteIndex(int n) { return n > 0 ? n : n == INT_MIN ? 0 : -n; }

void ScrollEdge(int x0, int y0, int x1, int y1) {
  QueueRectangle(ClampS16(x0), ClampS16(y0), ClampS16(x1), ClampS16(y1),
                 static_cast<std::uint8_t>(MapColourIndex(COLOUR_OUTLINE)), DRAW_RECTANGLES);
}

// The track of a bar with its edges, and a raised thumb over it.
void DrawBar(const ScrollBarRequest* bar, int tx0, int ty0, int tx1, int ty1) {
  // The thumb is drawn last and as wide as the bar, so it covers track and edges alike.
  const int x0 = bar->x0, y0 = bar->y0, x1 = bar->x1, y1 = bar->y1;
  ScrollEdge(x0, y0, x1, y0);
  ScrollEdge(x0, y1, x1, y1);
  ScrollEdge(x0, y0 + 1, x0, y1 - 1);
  ScrollEdge(x1, y0 + 1, x1, y1 - 1);
  QueueRectangle(ClampS16(x0 + 1), ClampS16(y0 + 1), ClampS16(x1 - 1), ClampS16(y1 - 1),
                 static_cast<std::uint8_t>(bar->trackColour), DRAW_RECTANGLES);
  FrameRequest thumb{ClampS16(tx0), ClampS16(ty0), ClampS16(tx1), ClampS16(ty1), 0, bar->thumbColour, 0x1000};
  DrawItemFrame(&thumb);
}

// The thumb's ends along a bar of length `length` (its last offset).
void ThumbSpan(int a, int b, int length, int* lo, int* hi) {
  *lo = std::max(std::min(a, b), 0);
  *hi = std::max(a, b);
  // A span past the end is moved back, not cut, so the thumb keeps its size: 30 to 50 on a length
  // of 40 becomes 20 to 40. One longer than the bar starts at 0.
  if (*hi > length) {
    *lo = std::max(*lo - *hi + length, 0);
    *hi = length;
  }
}

void PlaceArrow(FrameRequest* request, int sprite, std::uint32_t placement) {
  // The flags are put back after drawing, as the same request serves for the next arrow with
  // another placement.
  std::uint32_t kept = request->flags;
  request->flags = (request->flags & ~PLACE_SCALED) | placement;
  DrawItemSprite(request, sprite);
  request->flags = kept;
}

void OneThumb(bool has, std::int32_t total, std::int32_t visible, std::int32_t first, int length,
              std::int32_t* start, std::int32_t* end) {
  // -1 for both ends stands for no bar.
  if (!has) {
    *start = -1;
    *end = -1;
    return;
  }
  if (visible < total && total - visible > 0) {
    std::int64_t len = std::int64_t{visible} * length / total;
    // At least 8 long, so that it stays usable in a long text.
    len = std::clamp<std::int64_t>(len, 8, std::max(length - 1, 8));
    std::int64_t s = (length - len) * first / (total - visible);
    *start = static_cast<std::int32_t>(s);
    *end = static_cast<std::int32_t>(s + len - 1);
  } else {
    *start = 0;
    *end = length - 1;
  }
}

}  // namespace

// ---- Text ---------------------------------------------------------------------

std::int16_t CountTextLines(const char* text) {
  // A break at the very end counts as starting one more, empty, line. The count stops at 32767,
  // the most the result can hold.
  if (text == nullptr || *text == 0) return 0;
  int n = 1;
  for (const char* p = text; *p != 0 && n < 32767; ++p) n += *p == LINE_BREAK ? 1 : 0;
  return static_cast<std::int16_t>(n);
}

int CopyTextLine(const char* text, char* line, int max) {
  // `taken` counts what is passed over and `kept` what fits. A line of 300 characters with a `max`
  // of 256 keeps 255 but returns 301 with its break, so a caller adding the result always reaches
  // the next line.
  int taken = 0;
  int kept = 0;
  while (text[taken] != 0 && text[taken] != LINE_BREAK) {
    if (kept < max - 1) line[kept++] = text[taken];
    ++taken;
  }
  if (max > 0) line[kept] = 0;
  if (text[taken] == LINE_BREAK) ++taken;
  return taken;
}

int TextCharCount(const char* text) {
  // Counts the first line only; "&Open" gives 4, and a null text 0.
  int n = 0;
  char c;
  bool marked;
  for (const char* p = text; p != nullptr && (p = NextShown(p, &c, &marked)) != nullptr;) ++n;
  return n;
}

int CharIndex(char c, const char* set) {
  if (set == nullptr) return -1;
  const char* at = std::strchr(set, c);
  // strchr also finds the terminator, so a zero character is ruled out separately.
  return at != nullptr && c != 0 ? static_cast<int>(at - set) : -1;
}

void GetFontMetrics(std::uint16_t font, int* width, int* height) {
  // The size of one "M" stands for all characters. Width and height fall back separately to 6 and
  // 8 when missing or below 1, so both are always positive and callers may divide by them.
  const TextExtent* e = DrawText(0, 0, 0, 0, font, 1, 0, 0, "M");
  *width = e != nullptr && e->width >= 1 ? e->width : DEFAULT_CELL_WIDTH;
  *height = e != nullptr && e->height >= 1 ? e->height : DEFAULT_CELL_HEIGHT;
}

namespace {
int SpriteBySize(std::uint16_t font, int first) {
  // Each step the font height reaches moves on to the next lower sprite number. Height 12 passes
  // 7, 9 and 11, so counting from -41 gives -44; from 15 up it is five steps.
  int w = 0, h = 0;
  GetFontMetrics(font, &w, &h);
  const int steps[] = {7, 9, 11, 13, 15};
  int k = 0;
  while (k < 5 && h >= steps[k]) ++k;
  return first - k;
}
}  // namespace

int MarkSpriteForFont(std::uint16_t font) { return SpriteBySize(font, -41); }
int CaretSpriteForFont(std::uint16_t font) { return SpriteBySize(font, -62); }

// Draws one line with its marks removed and returns the number of characters shown. The text is
// gathered in a buffer and queued in one piece; underlines are queued on the way, one rectangle
// per marked character.
int DrawTextLine(I16 x, I16 y, std::uint16_t font, std::uint8_t colour, int maxChars, const char* text,
                 bool underline) {
  char buffer[LABEL_LINE_LIMIT + 1];
  int cw = 0, ch = 0;
  GetFontMetrics(font, &cw, &ch);
  int n = 0;
  char c;
  bool marked;
  // Keeps the buffer's last place free for the terminator, whatever the caller asks for.
  const int limit = std::min(maxChars, LABEL_LINE_LIMIT);
  for (const char* p = text; p != nullptr && n < limit;) {
    p = NextShown(p, &c, &marked);
    if (p == nullptr) break;
    if (marked && underline) {
      // The underline lies in the row just below the cell: at x = 10 with cells 6 wide, the third
      // character's runs from 22 to 27.
      QueueRectangle(ClampS16(x + n * cw), ClampS16(y + ch), ClampS16(x + (n + 1) * cw - 1), ClampS16(y + ch), colour,
                     DRAW_RECTANGLES);
    }
    buffer[n++] = c;
  }
  buffer[n] = 0;
  if (n > 0) QueueText(x, y, colour, 0, font, static_cast<I16>(n), 0, TEXT_WRITE_PIXELS, buffer);
  return n;
}

void PlaceInFrame(const FrameRequest* r, int width, int height, int* x, int* y) {
  // Only positions the content and doesn't fit it. Something wider than the frame starts left of
  // x0 when centred or set right, and callers have to deal with that. Centring a width of 8 in 10
  // to 29 gives 16; set right it gives 22.
  switch (r->flags & PLACE_HORIZONTAL_MASK) {
    case PLACE_RIGHT:
      *x = r->x1 - width + 1;
      break;
    case 0:
      *x = r->x0 + ((r->x1 - r->x0 - width + 1) >> 1);
      break;
    default:
      *x = r->x0;
      break;
  }
  switch (r->flags & PLACE_VERTICAL_MASK) {
    case PLACE_TOP:
      *y = r->y0;
      break;
    case PLACE_BOTTOM:
      *y = r->y1 - height + 1;
      break;
    default:
      *y = r->y0 + ((r->y1 - r->y0 - height + 1) >> 1);
      break;
  }
}

void DrawItemLabel(FrameRequest* r, const std::uint8_t* record, int n) {
  std::uintptr_t value = 0;
  // The attribute's type decides: a string is drawn as text, a number names a sprite, and other
  // types draw nothing.
  const int type = GetItemAttr(record, n, &value);
  if (type == ATTR_TYPE_STRING) {
    DrawItemText(r, reinterpret_cast<const char*>(value), static_cast<std::uint16_t>(GetItemAttrInt(record, ATTR_FONT)));
  } else if (type == ATTR_TYPE_INTEGER || type >= ATTR_TYPE_FIXED_FIRST) {
    DrawItemSprite(r, GetItemAttrInt(record, n));
  }
}

void DrawItemText(const FrameRequest* r, const char* text, std::uint16_t font) {
  if (text == nullptr) return;
  int cw = 0, ch = 0;
  GetFontMetrics(font, &cw, &ch);
  // The clamp turns a rectangle shrunk past nothing into 0 columns.
  const int maxChars = std::clamp((r->x1 - r->x0 + 1) / cw, 0, MAX_LABEL_COLUMNS);
  int lines = CountTextLines(text);
  if (lines == 0) return;
  int step = ch + 1;
  int top = 0;
  const std::uint32_t vertical = r->flags & PLACE_VERTICAL_MASK;
  if (vertical == PLACE_TOP) {
    top = r->y0;
  } else if (vertical == PLACE_BOTTOM) {
    // Puts the last line's bottom row exactly on y1: with y1 = 50, cells 8 high and two lines, top
    // is 34, and the second line covers 43 to 50.
    top = r->y1 + 2 - (ch + 1) * lines;
  } else if (vertical == PLACE_SPREAD && lines >= 2) {
    const int available = r->y1 - r->y0 + 1;
    // Lines that don't fit are dropped from the end, so the gap can't turn negative.
    if (lines * ch > available) lines = std::max(available / ch, 0);
    // Equal gaps above, between and below the lines: three lines of 8 in a height of 40 leave 16,
    // so the gap is 4 and the lines are 12 apart.
    const int gap = (available - ch * lines) / (lines + 1);
    top = r->y0 + gap;
    step = ch + gap;
  } else {
    // The block is one row shorter than lines * (ch + 1), as no spacing follows the last line.
    top = (r->y0 + r->y1 - ((ch + 1) * lines - 1) + 1) >> 1;
  }
  const std::uint8_t colour =
      (r->flags & ITEM_FLAG_DISABLED) != 0 ? DISABLED_TEXT_COLOUR : static_cast<std::uint8_t>(r->textColour);
  char line[LABEL_LINE_LIMIT + 1];
  const char* p = text;
  for (int i = 0; i < lines && *p != 0; ++i) {
    p += CopyTextLine(p, line, sizeof line);
    const int n = TextCharCount(line);
    int x = r->x0;
    int skip = 0;
    switch (r->flags & PLACE_HORIZONTAL_MASK) {
      case PLACE_RIGHT:
        // A line too long starts at x0 and loses characters by its alignment. With 12 characters
        // in 8 columns, right drops the first 4, centred drops 2 at the front and the rest behind,
        // and left drops the last 4.
        if (n > maxChars) {
          skip = n - maxChars;
        } else {
          x = r->x1 - cw * n + 1;
        }
        break;
      case 0:
        if (n > maxChars) {
          skip = (n - maxChars) / 2;
        } else {
          x = ((r->x1 - cw * n + r->x0) >> 1) + 1;
        }
        break;
      default:
        break;
    }
    DrawTextLine(ClampS16(x), ClampS16(top + i * step), font, colour, maxChars, SkipShown(line, skip), true);
  }
}

// For a single line whose characters are drawn as they stand: marks aren't interpreted or
// underlined, and the fill colour goes along as the text's background.
void DrawTextInFrame(FrameRequest* r, const char* text, std::uint16_t font) {
  if (text == nullptr) return;
  int cw = 0, ch = 0;
  GetFontMetrics(font, &cw, &ch);
  const int maxChars = std::clamp((r->x1 - r->x0 + 1) / cw, 0, MAX_LABEL_COLUMNS);
  int length = 0;
  while (!LineEnd(text[length]) && length < LABEL_LINE_LIMIT) ++length;
  const std::uint32_t h = r->flags & PLACE_HORIZONTAL_MASK;
  // A text too long is set to the right so that its end stays visible. The change stays in the
  // caller's request.
  if (length > maxChars && (h == PLACE_LEFT || h == PLACE_HORIZONTAL_MASK)) {
    r->flags = (r->flags & ~(PLACE_HORIZONTAL_MASK | PLACE_VERTICAL_MASK)) | PLACE_RIGHT;
  }
  int x = 0, y = 0;
  PlaceInFrame(r, length * cw, ch, &x, &y);
  int skip = 0;
  if (x < r->x0) {
    // Whole characters to drop until the text starts inside the frame, rounded up: x0 = 10, x = -3
    // and cells of 6 give 12 / 6 + 1 = 3, and the text starts at 15.
    skip = ((r->x0 - x - 1) / cw) + 1;
    x += skip * cw;
  }
  const int shown = std::min(length - skip, maxChars);
  if (shown <= 0) return;
  QueueText(ClampS16(x), ClampS16(y), static_cast<std::uint8_t>(r->textColour),
            static_cast<std::uint8_t>(r->fillColour), font, static_cast<I16>(shown), 0, TEXT_WRITE_PIXELS, text + skip);
}

// Finds the field marked by underscores in a label and turns the request into that field's
// rectangle. With `draw` false it only measures. The result is 0, and the request unchanged, when
// there is no text or no underscore.
std::int16_t DrawFieldLabel(FrameRequest* r, const char* text, std::uint16_t font, bool draw) {
  if (text == nullptr) return 0;
  int cw = 0, ch = 0;
  GetFontMetrics(font, &cw, &ch);
  int first = -1, last = -1, n = 0;
  char c;
  bool marked;
  for (const char* p = text; (p = NextShown(p, &c, &marked)) != nullptr; ++n) {
    // Only the first unbroken run counts; after a gap `last` no longer matches n - 1. In "Name:
    // ____" the run is 6 to 9, which with x0 = 10 and cells of 6 gives 46 to 69.
    if (c == '_' && (first < 0 || last == n - 1)) {
      if (first < 0) first = n;
      last = n;
    }
  }
  if (first < 0) return 0;
  const int top = r->y0 + ((r->y1 - r->y0 - ch + 1) >> 1);
  if (draw) {
    const std::uint8_t colour =
        (r->flags & ITEM_FLAG_DISABLED) != 0 ? DISABLED_TEXT_COLOUR : static_cast<std::uint8_t>(r->textColour);
    DrawTextLine(r->x0, ClampS16(top), font, colour, LABEL_LINE_LIMIT, text, true);
  }
  const int x0 = r->x0;
  r->x0 = ClampS16(x0 + first * cw);
  r->x1 = ClampS16(x0 + (last + 1) * cw - 1);
  r->y0 = ClampS16(top);
  r->y1 = ClampS16(top + ch - 1);
  if (draw) {
    // Grown first because DrawItemFrame shrinks by the same width, so the caller gets the same
    // field rectangle whether or not it was drawn.
    OutsetFrameRect(r);
    DrawItemFrame(r);
  }
  return 1;
}

// ---- Sprites -----------------------------------------------------------------

SpritePlacement* GetSpriteSize(int n, int* width, int* height) {
  const int d = CurrentDisplayIndex();
  if (n == 0 || d < 0 || d >= DRIVERS_PER_CLASS) return nullptr;
  SpritePlacement* table = n > 0 ? WorldSpritePlacements[d] : SystemSpritePlacements[d];
  const int index = SpriteIndex(n);
  const int count = n > 0 ? std::min<int>(WorldSpriteCount, WORLD_SPRITE_PLACEMENTS)
                          : std::min<int>(SystemSpriteCount, SYSTEM_SPRITE_PLACEMENTS);
  // Index 0 is never a sprite. On failure width and height aren't written, so callers set them
  // beforehand.
  if (table == nullptr || index == 0 || index >= count) return nullptr;
  SpritePlacement* record = &table[index];
  *width = record->width;
  *height = record->height;
  return record;
}

void DrawItemSprite(const FrameRequest* r, int n) {
  // All bits of PLACE_SCALED must be set; some of them alone are an ordinary placement.
  if ((r->flags & PLACE_SCALED) == PLACE_SCALED) {
    DrawScaledSprite(n, r->x0, r->y0, r->x1, r->y1);
    return;
  }
  int w = 0, h = 0;
  SpritePlacement* record = GetSpriteSize(n, &w, &h);
  if (record == nullptr) return;
  int x = 0, y = 0;
  PlaceInFrame(r, w, h, &x, &y);
  // What is stored is the place of the hot spot: the corner found by PlaceInFrame plus the signed
  // offset, so 100 and an offset of 4 give 104.
  record->x = static_cast<std::uint16_t>(x + static_cast<I16>(record->hotSpotX));
  record->y = static_cast<std::uint16_t>(y + static_cast<I16>(record->hotSpotY));
  record->shown = SPRITE_SHOWN_AT_PRESENT;
  AddDrawCommand(DRAW_SPRITE, record, sizeof(SpritePlacement), 0, FRAME_LIST);
}

// Paints the image as one rectangle per source pixel, as large as fits the given area with its
// proportions kept, and centred in the direction where room is left.
void DrawScaledSprite(int n, I16 x0, I16 y0, I16 x1, I16 y1) {
  if (n == 0) return;
  const PartBank& bank = n > 0 ? SpriteBank : SystemSpriteBank;
  const std::uint8_t* entry = SpriteDirectoryEntry(bank, SpriteIndex(n));
  if (entry == nullptr) return;
  const int sw = ReadU16LE(entry) & SPRITE_SIZE_MASK;
  const int sh = ReadU16LE(entry + 2) & SPRITE_SIZE_MASK;
  const std::uint32_t address = ReadU32LE(entry + 4);
  if (address == 0 || sw < 1 || sh < 1 || sw > SCALED_SPRITE_MAX_WIDTH || sh > SCALED_SPRITE_MAX_HEIGHT) return;
  // The image must lie wholly inside its bank.
  const auto* pixels = static_cast<const std::uint8_t*>(PointerFrom32(address));
  // The start is compared first, because the difference below is cast to an unsigned type and a
  // negative one would look like plenty of room.
  if (pixels < bank.buffer || pixels > bank.buffer + bank.used ||
      static_cast<std::size_t>(bank.buffer + bank.used - pixels) < static_cast<std::size_t>(sw) * sh) {
    return;
  }
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w < 1 || h < 1) return;
  // Width over height in 1/65536ths. A 64 by 32 image gives 131072; in an area of 100 by 100,
  // whose ratio is 65536, the width is used in full, the height becomes 50, and the image starts
  // 25 rows down.
  const std::int64_t ratio = std::int64_t{sw} * 65536 / sh;
  int dw = w, dh = h, left = x0, top = y0;
  if (std::int64_t{w} * 65536 / h >= ratio) {
    dw = static_cast<int>(std::int64_t{h} * ratio / 65536);
    left = x0 + (w - dw) / 2;
  } else {
    dh = static_cast<int>(std::int64_t{w} * 65536 / ratio);
    top = y0 + (h - dh) / 2;
  }
  for (int j = 0; j < sh; ++j) {
    // Both edges come from the same formula, so a row ends where the next begins: three source
    // rows over 10 pixels split at 0, 3, 6 and 10. When shrinking, some rows get no height and are
    // skipped.
    const int r0 = top + j * dh / sh, r1 = top + (j + 1) * dh / sh;
    if (r1 <= r0) continue;
    for (int i = 0; i < sw; ++i) {
      const int c0 = left + i * dw / sw, c1 = left + (i + 1) * dw / sw;
      if (c1 <= c0) continue;
      QueueRectangle(ClampS16(c0), ClampS16(r0), ClampS16(c1 - 1), ClampS16(r1 - 1), pixels[j * sw + i],
                     DRAW_RECTANGLES_PLAIN);
    }
  }
}

// ---- Scroll bars ---------------------------------------------------------------

int ScrollArrowSize() {
  int w = 0, h = 0;
  if (GetSpriteSize(SPRITE_ARROW_DOWN, &w, &h) == nullptr) return 8;
  return std::max(w, 1);
}

void DrawVerticalScrollArrows(FrameRequest* r) {
  // The held bits are read from the item state at each draw, so pressing or letting go of an arrow
  // shows only after a redraw.
  PlaceArrow(r, TestItemState(STATE_UP_ARROW_HELD) != 0 ? SPRITE_ARROW_UP_PRESSED : SPRITE_ARROW_UP,
             PLACE_RIGHT | PLACE_TOP);
  PlaceArrow(r, TestItemState(STATE_DOWN_ARROW_HELD) != 0 ? SPRITE_ARROW_DOWN_PRESSED : SPRITE_ARROW_DOWN,
             PLACE_RIGHT | PLACE_BOTTOM);
}

void DrawHorizontalScrollArrows(FrameRequest* r) {
  PlaceArrow(r, TestItemState(STATE_LEFT_ARROW_HELD) != 0 ? SPRITE_ARROW_LEFT_PRESSED : SPRITE_ARROW_LEFT,
             PLACE_LEFT | PLACE_BOTTOM);
  PlaceArrow(r, TestItemState(STATE_RIGHT_ARROW_HELD) != 0 ? SPRITE_ARROW_RIGHT_PRESSED : SPRITE_ARROW_RIGHT,
             PLACE_RIGHT | PLACE_BOTTOM);
}

void DrawVerticalScrollBar(const ScrollBarRequest* bar, int a, int b) {
  // `a` and `b` are offsets from the bar's start and may come in either order.
  int lo = 0, hi = 0;
  ThumbSpan(a, b, bar->y1 - bar->y0, &lo, &hi);
  const int start = bar->y0 + lo;
  // A thumb starting at or past the last row draws nothing, track included; this also covers a bar
  // with no height.
  if (start >= bar->y1) return;
  DrawBar(bar, bar->x0, start, bar->x1, std::min(bar->y0 + hi, static_cast<int>(bar->y1)));
}

void DrawHorizontalScrollBar(const ScrollBarRequest* bar, int a, int b) {
  int lo = 0, hi = 0;
  ThumbSpan(a, b, bar->x1 - bar->x0, &lo, &hi);
  const int start = bar->x0 + lo;
  if (start >= bar->x1) return;
  DrawBar(bar, start, bar->y0, std::min(bar->x0 + hi, static_cast<int>(bar->x1)), bar->y1);
}

std::int16_t ComputeScrollThumbs(const ScrollView& v, int hl, int vl, ScrollThumbs* t) {
  // Without text the visible part equals the total, so a bar that is present gets a thumb over its
  // full length.
  const std::int32_t total = v.hasText ? std::max(v.totalLines, 1) : 1;
  OneThumb(v.vertical, total, v.hasText ? v.rows : total, v.firstLine, vl, &t->verticalStart, &t->verticalEnd);
  std::int32_t longest = v.longestLine;
  // A longest line that exactly fills the columns counts as one more, which leaves one column to
  // scroll: 80 in 80 columns becomes 81, and on a length of 162 the thumb is 160.
  if (longest == v.columns || longest == 0) ++longest;
  OneThumb(v.horizontal, longest, v.hasText ? v.columns : longest, v.firstColumn, hl, &t->horizontalStart,
           &t->horizontalEnd);
  return v.horizontal ? static_cast<std::int16_t>(t->horizontalEnd) : -1;
}
