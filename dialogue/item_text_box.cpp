// The multi-line text box: a text held in a string attribute, its lines
// ended by carriage returns and broken after a maximum line length, with a
// vertical scroll bar at the right and a horizontal one at the bottom when
// the lines are longer than the box is wide. The text is edited in place;
// the view (first column and line, caret and selection, attributes 15 to
// 19) is written back after every change, so that it survives a close and
// reopen.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogue/colour_filters.h"
#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_frames.h"
#include "dialogue/item_kinds.h"
#include "dialogue/item_labels.h"
#include "dialogue/text_caret.h"
#include "dialogue/text_field.h"
#include "display_list.h"
#include "engine/engine_settings.h"
#include "render/draw_2d.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

namespace {

using I16 = std::int16_t;

// Upper bound BoxOpen puts on the rows it shows, however tall the item is.
constexpr int ROW_LIMIT = 400;
// Line length BoxEvent uses while it handles a key in a box whose ATTR_MAX_LINE is below 1.
constexpr int KEYS_MAX_LINE = 255;
constexpr std::uint16_t TEXT_MASK = 921;
constexpr std::uint16_t ARROW_MASK = 60;
constexpr std::uint16_t TRACK_MASK = 312;
// The PART_ numbers are handed to AddPart in BoxOpen and come back as e->part in BoxPointer, so
// both ends must use the same values.
constexpr std::uint16_t PART_TEXT = 0;
constexpr std::uint16_t PART_VTRACK = 1;
constexpr std::uint16_t PART_UP = 2;
constexpr std::uint16_t PART_DOWN = 3;
constexpr std::uint16_t PART_HTRACK = 4;
constexpr std::uint16_t PART_LEFT = 5;
constexpr std::uint16_t PART_RIGHT = 6;
constexpr std::uint16_t PART_STRIP = 7;
constexpr std::uint32_t STATE_VTHUMB_DRAG = 0x10000;
constexpr std::uint32_t STATE_HTHUMB_DRAG = 0x80000;
constexpr std::uint32_t STATE_SELECT_DRAG = 0x400000;
// The union of the three drag bits above (0x10000, 0x80000 and 0x400000). A new kind of drag has
// to be added here too, or BoxFocus would not free the pointer when focus is lost in the middle of
// it.
constexpr std::uint32_t STATE_DRAG_BITS = 0x490000;
// Bits 16 to 22, which include the three drag bits; BoxFocus clears them together.
constexpr std::uint32_t STATE_HELD_BITS = 0x7F0000;
constexpr std::uint16_t SHIFT_BITS = DIALOGUE_SHIFT_RIGHT | DIALOGUE_SHIFT_LEFT;
// A typed tab is stored as these four spaces, so it keeps to the layout's rule of one character to
// one cell.
constexpr char TAB_SPACES[] = "    ";

// The box's working state, kept in the item buffer. The geometry is worked out once in BoxOpen,
// while the text pointer and the view are only a copy of the item record, read again by LoadView
// and BoxDraw.
struct TextBox {
  std::uint8_t horizontalBar;
  std::uint8_t verticalBar;
  std::int16_t ax0, ay0, ax1, ay1;  // the text area, from the item's corner
  // Extra pixels added to the font's height for one row; the memset in BoxOpen leaves it at 0.
  std::uint8_t spacing;
  std::uint16_t font;
  // Rows and columns that fit in the text area, and the length at which a line is broken. BoxOpen
  // keeps columns between 1 and maxLine, so maxLine - columns is how far the view can scroll
  // sideways.
  std::int16_t rows, columns, maxLine;
  std::int16_t barX;                // the right column's left edge, from the corner
  std::int16_t barBottom;           // the right column's bottom, from the corner
  std::int16_t bottomY;             // the bottom row's top (with a horizontal bar)
  std::int16_t frameX0, frameY0;    // the box inside its border, from the corner
  std::int16_t arrow;
  // Points at the item's own string, not a copy, so edits through it change the attribute
  // directly. Null when the item has no text.
  char* text;
  // Offsets into the text, except firstColumn and firstLine, which count cells and display lines.
  // anchor is the fixed side of the selection and end the moving one; a negative value in either
  // means no selection.
  std::int32_t firstColumn, firstLine, caret, anchor, end;
  // The thumbs as last drawn by DrawTextBoxBars; BoxPointer tests the pointer against them.
  ScrollThumbs thumbs;
  // How far into the thumb it was grabbed, so that it keeps its place under the pointer during a
  // drag.
  std::int16_t vDragOffset, hDragOffset;
};

// One display line. With a maximum of 10, "ab\rcd" gives {0, 2, 3} and {3, 2, 2}: the carriage
// return is counted in length but not in shown. The two are equal for a line that was broken at
// the maximum or that ends the text.
struct BoxLine {
  std::int32_t offset;
  std::int32_t shown;   // characters shown (without an ending carriage return)
  std::int32_t length;  // characters taken, the carriage return included
};

// Whether the box may edit: active with a text.
bool Active(const ItemMessage* m) { return (ItemFlagsOf(m) & ITEM_FLAG_INTERACTIVE) != 0; }
// Null when no buffer was allocated for the item, so callers test it before use.
TextBox* Box() { return static_cast<TextBox*>(GetItemBuffer()); }
int TextLength(const TextBox* b) { return b->text != nullptr ? static_cast<int>(std::strlen(b->text)) : 0; }

}  // namespace

// A display line from `text`: up to and including the next carriage return,
// or at most `max` characters, whichever comes first.
int DisplayLineLength(const char* text, int max) {
  // The carriage return counts towards max. With max 5, "hello\rab" gives 5, and the return then
  // forms a line of its own with length 1.
  int n = 0;
  while (n < max && text[n] != 0) {
    if (text[n++] == LINE_BREAK) break;
  }
  return n;
}

namespace {

// Every display line of the text; a text that is empty or ends with a
// carriage return has an empty last line where the caret can stand.
std::vector<BoxLine> LayoutAllLines(const TextBox* b) {
  std::vector<BoxLine> lines;
  // No text gives no lines at all, while an empty text gives one. Callers that index the result
  // test for empty first.
  if (b->text == nullptr) return lines;
  // At least 1, because a length of 0 would make n zero below: the loop would never advance and at
  // + n - 1 would fall before the line.
  const int max = std::max<int>(b->maxLine, 1);
  std::int32_t at = 0;
  while (b->text[at] != 0) {
    const int n = DisplayLineLength(b->text + at, max);
    const bool ended = b->text[at + n - 1] == LINE_BREAK;
    lines.push_back({at, ended ? n - 1 : n, n});
    at += n;
  }
  if (at == 0 || b->text[at - 1] == LINE_BREAK) lines.push_back({at, 0, 0});
  return lines;
}

// Picks the last line that starts at or before p. An offset where a long line was broken therefore
// belongs to the start of the next line, not the end of the previous one. Returns 0 for an empty
// list.
int LineOf(const std::vector<BoxLine>& lines, std::int32_t p) {
  int k = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i].offset <= p) k = i;
  }
  return k;
}

// Text offset `p` as a cell: its column in its line and its row counted from
// the first shown line. 0 when that row is shown, -1 above, 1 below.
int OffsetToCell(const TextBox* b, const std::vector<BoxLine>& lines, std::int32_t p, std::int32_t* column,
                 std::int64_t* row) {
  // Indexes the list without a test, so the caller must make sure it is not empty.
  const int k = LineOf(lines, p);
  *column = p - lines[k].offset;
  *row = std::int64_t{k} - b->firstLine;
  return *row < 0 ? -1 : *row >= b->rows ? 1 : 0;
}

// Counts shown characters only, so a carriage return does not widen the horizontal scroll range.
int LongestLine(const std::vector<BoxLine>& lines) {
  int longest = 0;
  for (const BoxLine& l : lines) longest = std::max(longest, l.shown);
  return longest;
}

// Gives the selection as a half-open range, lo included and hi not, whichever way it was dragged.
// When there is none, lo and hi are left untouched; BoxKey relies on that by setting both to the
// caret beforehand.
bool Selection(const TextBox* b, std::int32_t* lo, std::int32_t* hi) {
  if (b->anchor < 0 || b->end < 0 || b->anchor == b->end) return false;
  *lo = std::min(b->anchor, b->end);
  *hi = std::max(b->anchor, b->end);
  return true;
}

// Keeps the first line and column inside what the text allows.
void LimitView(TextBox* b, const std::vector<BoxLine>& lines) {
  // The sideways limit comes from the maximum line length, not from the longest line present.
  b->firstColumn = std::clamp<std::int32_t>(b->firstColumn, 0, std::max(0, b->maxLine - b->columns));
  // The last page stays full: 30 lines in 10 rows allow a first line of 0 to 20, and a text
  // shorter than the box is held at 0.
  b->firstLine = std::clamp<std::int32_t>(b->firstLine, 0, std::max<std::int32_t>(0, static_cast<std::int32_t>(lines.size()) - b->rows));
}

// Moves the caret to offset p, scrolling it into the window: 1 when the view
// or the selection changed.
std::int16_t SetBoxCaret(TextBox* b, std::int32_t p, std::uint16_t shift) {
  const std::vector<BoxLine> lines = LayoutAllLines(b);
  if (lines.empty()) return 0;
  p = std::clamp<std::int32_t>(p, 0, TextLength(b));
  // Kept to tell at the end whether the view really moved, after LimitView has had its say.
  const std::int32_t firstLine = b->firstLine, firstColumn = b->firstColumn;
  const int k = LineOf(lines, p);
  if (k < b->firstLine) b->firstLine = k;
  if (k >= b->firstLine + b->rows) b->firstLine = k - b->rows + 1;
  const std::int32_t column = p - lines[k].offset;
  if (column < b->firstColumn) b->firstColumn = column;
  if (column >= b->firstColumn + b->columns) b->firstColumn = column - b->columns + 1;
  LimitView(b, lines);
  std::int16_t changed = b->firstLine != firstLine || b->firstColumn != firstColumn ? 1 : 0;
  // A shift of 0xFFFF means the selection is to be left as it is; callers use it when they only
  // want the caret brought into view.
  if (shift != 0xFFFF) {
    if ((shift & SHIFT_BITS) != 0) {
      // A new selection starts where the caret stood before this move, which is why b->caret is
      // only assigned at the very end.
      if (b->anchor < 0) b->anchor = b->caret;
      b->end = p;
      changed = 1;
    } else if (b->anchor >= 0) {
      b->anchor = b->end = -1;
      changed = 1;
    }
  }
  b->caret = p;
  return changed;
}

// The same by line and column. The column is cut to the line's shown characters, so moving onto a
// shorter line lands at its end. On a line broken at the maximum, the column just past its last
// character is the start of the next line.
std::int16_t SetBoxCaretAt(TextBox* b, std::int32_t column, std::int32_t line, std::uint16_t shift) {
  const std::vector<BoxLine> lines = LayoutAllLines(b);
  if (lines.empty()) return 0;
  line = std::clamp<std::int32_t>(line, 0, static_cast<std::int32_t>(lines.size()) - 1);
  column = std::clamp<std::int32_t>(column, 0, lines[line].shown);
  return SetBoxCaret(b, lines[line].offset + column, shift);
}

// Scrolls the view by up to n lines (negative: up): how many it moved.
std::int32_t ScrollBox(TextBox* b, std::int32_t n) {
  const std::vector<BoxLine> lines = LayoutAllLines(b);
  const std::int32_t before = b->firstLine;
  b->firstLine += n;
  LimitView(b, lines);
  // Less than asked for means the top or bottom was reached; the paging keys and the Control
  // arrows in BoxKey depend on this. The caret is not moved.
  return std::abs(b->firstLine - before);
}

void LoadView(const ItemMessage* m, TextBox* b) {
  // The pointer is fetched again on each load, not kept from the opening. The const is cast away
  // because ReplaceBoxText edits the string in place.
  b->text = const_cast<char*>(GetItemAttrString(m->itemRecord, ATTR_VALUE));
  b->firstColumn = ItemAttr(m, ATTR_FIRST_COLUMN);
  b->firstLine = ItemAttr(m, ATTR_FIRST_LINE);
  b->caret = ItemAttr(m, ATTR_CARET);
  b->anchor = ItemAttr(m, ATTR_ANCHOR);
  b->end = ItemAttr(m, ATTR_END);
  const int length = TextLength(b);
  // The record comes from a part file and may be set by a library: a caret
  // outside the text would make the next edit move bytes outside it.
  b->caret = std::clamp<std::int32_t>(b->caret, 0, length);
  // A selection side outside the text drops the selection instead of being clamped, since
  // Selection needs both sides to be non-negative.
  if (b->anchor > length) b->anchor = -1;
  if (b->end > length) b->end = -1;
}

// Writes back the five view attributes. BoxDraw reads them from the record again, so a change left
// only in the TextBox would be lost at the next draw.
void StoreView(ItemMessage* m, const TextBox* b) {
  SetItemAttrInt(m->itemRecord, ATTR_CARET, b->caret);
  SetItemAttrInt(m->itemRecord, ATTR_FIRST_COLUMN, b->firstColumn);
  SetItemAttrInt(m->itemRecord, ATTR_FIRST_LINE, b->firstLine);
  SetItemAttrInt(m->itemRecord, ATTR_ANCHOR, b->anchor);
  SetItemAttrInt(m->itemRecord, ATTR_END, b->end);
}

// ---- Opening and drawing -----------------------------------------------------------

void AddPart(const ItemMessage* m, int x0, int y0, int x1, int y1, std::uint16_t part, std::uint16_t image,
             std::uint16_t mask) {
  // Turns positions from the item's corner into the coordinates of m->x0 and m->y0. Both corners
  // belong to the part: BoxOpen starts a neighbouring part one pixel further on.
  AddItemSubRect(ItemHitRect{ClampS16(m->x0 + x0), ClampS16(m->y0 + y0), ClampS16(m->x0 + x1), ClampS16(m->y0 + y1),
                             part, image, mask});
}

// Lays out the box, registers its pointer parts and brings the stored caret into view. Returns 1
// when the buffer cannot be allocated and 0 otherwise, also for an item without a text.
std::int32_t BoxOpen(ItemMessage* m) {
  auto* b = static_cast<TextBox*>(AllocateItemBuffer(sizeof(TextBox)));
  if (b == nullptr) return 1;
  std::memset(b, 0, sizeof *b);
  const std::uint32_t flags = ItemFlagsOf(m);
  // Has to come before LoadView below, which would otherwise take over the old view. Without the
  // flag the view stored at the last event is used again.
  if ((flags & ITEM_FLAG_RESET_ON_OPEN) != 0) {
    for (int n : {ATTR_FIRST_COLUMN, ATTR_FIRST_LINE, ATTR_CARET}) SetItemAttrInt(m->itemRecord, n, 0);
    SetItemAttrInt(m->itemRecord, ATTR_ANCHOR, -1);
    SetItemAttrInt(m->itemRecord, ATTR_END, -1);
  }
  FrameRequest r = ItemFrameRequest(m);
  InsetFrameRect(&r);
  if ((flags & (FRAME_INSET | FRAME_STYLE_MASK)) != 0) {
    r.x0 = ClampS16(r.x0 - 1);
    r.y0 = ClampS16(r.y0 - 1);
    r.x1 = ClampS16(r.x1 + 1);
  }
  // Positions from the item's corner.
  const int x0 = r.x0 - m->x0, y0 = r.y0 - m->y0, x1 = r.x1 - m->x0, y1 = r.y1 - m->y0;
  const int a = ScrollArrowSize();
  b->arrow = ClampS16(a);
  b->font = static_cast<std::uint16_t>(ItemAttr(m, ATTR_FONT));
  int cw = 0, ch = 0;
  GetFontMetrics(b->font, &cw, &ch);
  b->verticalBar = 1;
  b->frameX0 = ClampS16(x0);
  b->frameY0 = ClampS16(y0);
  b->barX = ClampS16(x1 - a + 1);
  b->ax0 = ClampS16(x0 + 2);
  b->ay0 = ClampS16(y0 + 2);
  b->ax1 = ClampS16(x1 - a - 1);
  b->ay1 = ClampS16(y1 - 1);
  // An active box keeps a strip one character high free above its first row; it becomes PART_STRIP
  // below.
  if (Active(m)) b->ay0 = ClampS16(b->ay0 + ch);
  const int across = std::max((b->ax1 - b->ax0 + 1) / cw, 1);
  const std::int32_t wanted = ItemAttr(m, ATTR_MAX_LINE);
  // Without a wanted length, lines break at the width of the box. With ax1 - ax0 = 203 and 8-pixel
  // characters, across is 25: a wanted 0 gives lines of 25 and no bottom bar, a wanted 80 gives
  // lines of 80 and the bar.
  b->maxLine = ClampS16(wanted >= 1 ? std::min<std::int32_t>(wanted, 32767) : across);
  b->barBottom = ClampS16(y1);
  if (wanted > across) {
    // The bottom bar takes a arrow heights' worth of room once: with y1 = 100 and a = 12 it covers
    // 89 to 100, and both the text area and the right column end at 88.
    b->horizontalBar = 1;
    b->bottomY = ClampS16(y1 - a + 1);
    b->ay1 = ClampS16(b->bottomY - 1);
    b->barBottom = ClampS16(b->bottomY - 1);
  }
  // Must follow the horizontal bar's adjustment of ay1, or the lowest rows would be drawn over the
  // bar.
  b->rows = ClampS16(std::clamp((b->ay1 - b->ay0) / (ch + b->spacing), 1, ROW_LIMIT));
  b->columns = ClampS16(std::clamp<int>((b->ax1 - b->ax0) / cw, 1, b->maxLine));
  const auto mark = static_cast<std::uint16_t>(MarkSpriteForFont(b->font));
  // Only an active box takes the pointer in its text; the scroll bars below are registered either
  // way, so a box that cannot be edited still scrolls.
  if (Active(m)) {
    AddPart(m, b->ax0, b->ay0, b->ax1, b->ay1, PART_TEXT, mark, TEXT_MASK);
    AddPart(m, b->ax0, y0 + 2, b->ax1, b->ay0 - 1, PART_STRIP, mark, TEXT_MASK);
  }
  AddPart(m, b->barX, y0, x1, y0 + a - 1, PART_UP, POINTER_KEEP, ARROW_MASK);
  // The track fills what the arrows leave: with y0 = 0, a = 12 and barBottom = 88, the up arrow is
  // 0 to 11, the track 12 to 76 and the down arrow 77 to 88.
  AddPart(m, b->barX, y0 + a, x1, b->barBottom - a, PART_VTRACK, POINTER_KEEP, TRACK_MASK);
  AddPart(m, b->barX, b->barBottom - a + 1, x1, b->barBottom, PART_DOWN, POINTER_KEEP, ARROW_MASK);
  if (b->horizontalBar != 0) {
    AddPart(m, x0, b->bottomY, x0 + a - 1, y1, PART_LEFT, POINTER_KEEP, ARROW_MASK);
    AddPart(m, x0 + a, b->bottomY, b->barX - a - 1, y1, PART_HTRACK, POINTER_KEEP, TRACK_MASK);
    AddPart(m, b->barX - a, b->bottomY, b->barX - 1, y1, PART_RIGHT, POINTER_KEEP, ARROW_MASK);
  }
  LoadView(m, b);
  if (b->text == nullptr) return 0;
  // Scrolls to the stored caret without touching the stored selection; the view may have moved, so
  // it is written back.
  SetBoxCaret(b, b->caret, 0xFFFF);
  SetItemAttrInt(m->itemRecord, ATTR_CARET, b->caret);
  SetItemAttrInt(m->itemRecord, ATTR_FIRST_COLUMN, b->firstColumn);
  SetItemAttrInt(m->itemRecord, ATTR_FIRST_LINE, b->firstLine);
  return 0;
}

// The track as drawn and as measured by the pointer code. It reaches one pixel into the arrow at
// either end. Drawing and dragging must both use this rectangle, because thumb positions count
// from its top.
ScrollBarRequest VerticalTrack(const ItemMessage* m, const TextBox* b) {
  return ScrollBarRequest{ClampS16(m->x0 + b->barX),
                          ClampS16(m->y0 + b->frameY0 + b->arrow - 1),
                          m->x1,
                          ClampS16(m->y0 + b->barBottom - b->arrow + 1),
                          MapColourIndex(COLOUR_SCROLL_THUMB),
                          MapColourIndex(COLOUR_SCROLL_TRACK)};
}

// The horizontal counterpart; thumb positions count from its left edge.
ScrollBarRequest HorizontalTrack(const ItemMessage* m, const TextBox* b) {
  return ScrollBarRequest{ClampS16(m->x0 + b->frameX0 + b->arrow - 1), ClampS16(m->y0 + b->bottomY),
                          ClampS16(m->x0 + b->barX - b->arrow),        m->y1,
                          MapColourIndex(COLOUR_SCROLL_THUMB),         MapColourIndex(COLOUR_SCROLL_TRACK)};
}

void DrawTextBoxBars(const ItemMessage* m, TextBox* b, const FrameRequest& frame) {
  FrameRequest column = frame;
  // A copy, so that the shortened column for the right-hand arrows does not affect the frame used
  // for the bottom row.
  column.y1 = ClampS16(m->y0 + b->barBottom);
  DrawVerticalScrollArrows(&column);
  const std::vector<BoxLine> lines = LayoutAllLines(b);
  ScrollView view{true, b->horizontalBar != 0, b->text != nullptr, static_cast<std::int32_t>(lines.size()),
                  b->rows, b->firstLine, LongestLine(lines), b->columns, b->firstColumn};
  ScrollBarRequest v = VerticalTrack(m, b);
  ScrollBarRequest h = HorizontalTrack(m, b);
  // Computed even while only one bar is drawn, and kept in b->thumbs for the next pointer event.
  ComputeScrollThumbs(view, h.x1 - h.x0, v.y1 - v.y0, &b->thumbs);
  DrawVerticalScrollBar(&v, b->thumbs.verticalStart, b->thumbs.verticalEnd);
  if (b->horizontalBar != 0) {
    FrameRequest row = frame;
    row.x1 = ClampS16(m->x0 + b->barX - 1);
    DrawHorizontalScrollArrows(&row);
    // Fills the corner below the right column, which belongs to neither bar.
    QueueRectangle(ClampS16(m->x0 + b->barX), ClampS16(m->y0 + b->bottomY), m->x1, m->y1,
                   static_cast<std::uint8_t>(MapColourIndex(COLOUR_SCROLL_TRACK)), DRAW_RECTANGLES);
    DrawHorizontalScrollBar(&h, b->thumbs.horizontalStart, b->thumbs.horizontalEnd);
  }
}

// Draws the shown rows over their full width, padded with spaces, so that characters from an
// earlier draw are covered and rows past the end of the text come out blank.
void DrawTextBoxRows(const ItemMessage* m, const TextBox* b, std::uint16_t textColour, std::uint16_t fillColour) {
  const std::vector<BoxLine> lines = LayoutAllLines(b);
  int cw = 0, ch = 0;
  GetFontMetrics(b->font, &cw, &ch);
  std::int32_t lo = 0, hi = 0;
  const bool selected = Selection(b, &lo, &hi);
  char run[LABEL_LINE_LIMIT + 1];
  const int columns = std::min<int>(b->columns, LABEL_LINE_LIMIT);
  for (int row = 0; row < b->rows; ++row) {
    const std::int64_t k = std::int64_t{b->firstLine} + row;
    // Null for a row below the last line; such a row is drawn as spaces only.
    const BoxLine* line = k < static_cast<std::int64_t>(lines.size()) ? &lines[static_cast<std::size_t>(k)] : nullptr;
    const int y = m->y0 + b->ay0 + b->spacing / 2 + row * (ch + b->spacing);
    int col = 0;
    while (col < columns) {
      const std::int32_t at0 = line != nullptr ? line->offset + b->firstColumn + col : -1;
      // Must stay the same test as `in` below. The first character of a run then always matches,
      // so col advances; if the two differed, the outer loop could repeat forever on an empty run.
      const bool inside = selected && line != nullptr && at0 >= lo && at0 < hi &&
                          b->firstColumn + col < line->shown;
      int n = 0;
      const int start = col;
      while (col < columns && n < LABEL_LINE_LIMIT) {
        const std::int32_t c = b->firstColumn + col;
        const bool in = selected && line != nullptr && c < line->shown && line->offset + c >= lo && line->offset + c < hi;
        // A run ends where the selection begins or ends. For "abcdef" with 2 to 4 selected in 8
        // columns, the runs are "ab", "cd" and "ef" with two spaces.
        if (in != inside) break;
        run[n++] = line != nullptr && c < line->shown ? b->text[line->offset + c] : ' ';
        ++col;
      }
      run[n] = 0;
      // Selected text is shown by exchanging the two colours.
      const auto fg = static_cast<std::uint8_t>(inside ? fillColour : textColour);
      const auto bg = static_cast<std::uint8_t>(inside ? textColour : fillColour);
      QueueText(ClampS16(m->x0 + b->ax0 + start * cw), ClampS16(y), fg, bg, b->font, ClampS16(n), 0, TEXT_WRITE_PIXELS,
                run);
    }
  }
}

bool OwnsCursor(const ItemMessage* m) { return CursorDialogue == m->dialogue && CursorItem == m->item; }

void PlaceBoxCaret(const ItemMessage* m, const TextBox* b, std::uint16_t textColour, std::uint16_t fillColour) {
  const std::vector<BoxLine> lines = LayoutAllLines(b);
  if (lines.empty()) {
    HideCaret();
    return;
  }
  std::int32_t column = 0;
  std::int64_t row = 0;
  // A column equal to firstColumn + columns is still shown: the caret then stands at the right
  // edge, as it does at the end of a line that fills maxLine.
  if (OffsetToCell(b, lines, b->caret, &column, &row) != 0 || column < b->firstColumn ||
      column > b->firstColumn + b->columns) {
    HideCaret();
    return;
  }
  int cw = 0, ch = 0;
  GetFontMetrics(b->font, &cw, &ch);
  SetCaretLook(static_cast<std::uint8_t>(textColour), static_cast<std::uint8_t>(fillColour), b->font);
  // Given from the item's corner, without m->x0 and m->y0. One pixel to the left puts the caret
  // between two characters instead of on the second.
  MoveCaret(ClampS16(b->ax0 + (column - b->firstColumn) * cw - 1), ClampS16(b->ay0 + row * (ch + b->spacing)));
  ShowCaret();
}

std::int32_t BoxDraw(ItemMessage* m) {
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return 0;
  FrameRequest r = ItemFrameRequest(m);
  // Taken before DrawItemFrame, which receives r by pointer.
  const std::uint16_t textColour = r.textColour, fillColour = r.fillColour;
  if (DrawItemFrame(&r) != 0 && (flags & (FRAME_INSET | FRAME_STYLE_BEVEL)) != 0) {
    r.x0 = ClampS16(r.x0 - 1);
    r.y0 = ClampS16(r.y0 - 1);
    r.x1 = ClampS16(r.x1 + 1);
    r.y1 = ClampS16(r.y1 + 1);
  }
  QueueOutline(r, static_cast<std::uint8_t>(MapColourIndex(COLOUR_OUTLINE)));
  TextBox* b = Box();
  // Without a buffer there is no layout to draw from, so only the frame and the arrows appear.
  if (b == nullptr) {
    DrawVerticalScrollArrows(&r);
    return 0;
  }
  // The view is read from the record again because it can have changed since the last message. The
  // limits applied below affect this copy only and are not written back.
  const char* text = GetItemAttrString(m->itemRecord, ATTR_VALUE);
  b->caret = ItemAttr(m, ATTR_CARET);
  b->anchor = ItemAttr(m, ATTR_ANCHOR);
  b->end = ItemAttr(m, ATTR_END);
  b->firstColumn = ItemAttr(m, ATTR_FIRST_COLUMN);
  b->text = const_cast<char*>(text);
  b->firstLine = ItemAttr(m, ATTR_FIRST_LINE);
  LimitView(b, LayoutAllLines(b));
  DrawTextBoxBars(m, b, r);
  DrawTextBoxRows(m, b, textColour, fillColour);
  if (OwnsCursor(m)) PlaceBoxCaret(m, b, textColour, fillColour);
  return 0;
}

// ---- Editing -------------------------------------------------------------------

// The room the text may fill, its NUL included.
std::size_t Capacity(const ItemMessage* m) {
  // A negative capacity counts as 0, which makes ReplaceBoxText refuse any change.
  const std::int32_t capacity = std::max<std::int32_t>(ItemAttr(m, 13), 0);
  return std::min<std::size_t>(static_cast<std::size_t>(capacity),
                               ItemAttrStringRoom(m->itemRecord, ATTR_VALUE, static_cast<std::size_t>(capacity)));
}

// Replaces lo..hi by `insertion`: false when the text would reach the
// capacity (then nothing changes).
bool ReplaceBoxText(const ItemMessage* m, TextBox* b, std::int32_t lo, std::int32_t hi, const char* insertion) {
  const std::size_t length = static_cast<std::size_t>(TextLength(b));
  const std::size_t n = std::strlen(insertion);
  const std::size_t next = length - static_cast<std::size_t>(hi - lo) + n;
  // The extra 1 is the closing NUL. With a capacity of 10 and 8 characters, replacing 2 by 3 gives
  // 9 and fits; replacing 2 by 4 gives 10 and is refused.
  if (next + 1 > Capacity(m)) return false;
  // The tail moves first, its NUL included, since copying the insertion first could overwrite it.
  // The ranges can overlap, hence memmove.
  std::memmove(b->text + lo + n, b->text + hi, length - static_cast<std::size_t>(hi) + 1);
  std::memcpy(b->text + lo, insertion, n);
  return true;
}

// The keys: 1 when the key was used.
std::int16_t BoxKey(ItemMessage* m, TextBox* b, const DialogueEvent* e) {
  std::uint16_t c = e->character;
  const std::uint16_t k = e->scanCode;
  const std::uint16_t s = e->shiftFlags;
  const bool control = (s & DIALOGUE_SHIFT_CONTROL) != 0;
  if ((s & DIALOGUE_SHIFT_ALT) != 0) return 0;
  enum { NONE, DELETE_KEY, CUT, COPY, PASTE } command = NONE;
  if (c == 0 && (k == SCAN_DELETE || k == SCAN_DELETE_EXTENDED)) {
    command = (s & SHIFT_BITS) != 0 ? CUT : DELETE_KEY;
  } else if (c == 0 && (k == SCAN_INSERT || k == SCAN_INSERT_EXTENDED) && (s & SHIFT_BITS) != 0) {
    command = PASTE;
  } else if (c == 0 && k == SCAN_COPY_KEY) {
    command = COPY;
  } else if (control && k == SCAN_C) {
    command = COPY;
  } else if (control && k == SCAN_X) {
    command = CUT;
  } else if (control && k == SCAN_V) {
    command = PASTE;
  } else if (control) {
    // Other Control combinations type nothing, but still reach the movement keys below by their
    // scan code.
    c = 0;
  }
  // Without a selection both stay at the caret, so typing inserts there, while Delete and
  // Backspace widen the range by one character.
  std::int32_t lo = b->caret, hi = b->caret;
  const bool selection = Selection(b, &lo, &hi);
  char insertion[8] = {};
  const char* insert = insertion;
  bool edit = false;
  if (command == COPY || command == CUT) {
    if (!selection) return 1;
    // When the copy fails, a cut leaves the text alone, so nothing is lost.
    if (CopyToClipboardBuffer(b->text + lo, hi - lo) == 0) return 1;
    edit = command == CUT;
  } else if (command == DELETE_KEY) {
    // Stops at the NUL, so Delete at the end of the text changes nothing.
    if (!selection && b->text[hi] != 0) ++hi;
    edit = hi > lo;
  } else if (command == PASTE) {
    if (ClipboardBuffer == nullptr || ClipboardKind != CLIPBOARD_KIND_TEXT) return 1;
    insert = ClipboardBuffer;
    edit = true;
  } else if (c == KEY_BACKSPACE) {
    if (!selection && lo > 0) --lo;
    edit = hi > lo;
  } else if (c == 9) {
    insert = TAB_SPACES;
    edit = true;
  } else if (c != 0 && c != KEY_ACTIVATION) {
    insertion[0] = static_cast<char>(c);
    edit = true;
  }
  if (edit) {
    if (ReplaceBoxText(m, b, lo, hi, insert)) {
      b->anchor = b->end = -1;
      // The shift is passed as 0, not s: a capital typed with Shift held must not begin a
      // selection. The caret ends up after the insertion, so a tab at offset 3 leaves it at 7.
      SetBoxCaret(b, lo + static_cast<std::int32_t>(std::strlen(insert)), 0);
    }
    // Also when the text was full: the key counts as used, and the text and selection stay as they
    // were.
    return 1;
  }
  if (command != NONE) return 1;
  // A character that led to no edit, such as Backspace at the start of the text, is reported as
  // unused.
  if (c != 0) return 0;
  // Movement.
  const std::vector<BoxLine> lines = LayoutAllLines(b);
  if (lines.empty()) return 0;
  const int line = LineOf(lines, b->caret);
  const std::int32_t column = b->caret - lines[line].offset;
  // The caret can be out of sight after scrolling with the bars. The key then only brings it back,
  // without moving it.
  if (line < b->firstLine || line >= b->firstLine + b->rows) {
    SetBoxCaret(b, b->caret, 0xFFFF);
    return 1;
  }
  const int lastLine = static_cast<int>(lines.size()) - 1;
  switch (k) {
    case SCAN_LEFT:
    case SCAN_LEFT_EXTENDED:
    case SCAN_WORD_LEFT:
      // May ask for offset -1 at the start of the text; SetBoxCaret clamps it.
      SetBoxCaret(b, control ? PreviousWordStart(b->text, b->caret) : b->caret - 1, s);
      return 1;
    case SCAN_RIGHT:
    case SCAN_RIGHT_EXTENDED:
    case SCAN_WORD_RIGHT:
      SetBoxCaret(b, control ? NextWordStart(b->text, b->caret) : b->caret + 1, s);
      return 1;
    case SCAN_HOME:
    case SCAN_HOME_EXTENDED:
    case SCAN_LINE_START:
      SetBoxCaret(b, control ? 0 : lines[line].offset, s);
      return 1;
    case SCAN_END:
    case SCAN_END_EXTENDED:
    case SCAN_LINE_END: {
      const BoxLine& l = lines[line];
      // On a line broken at the maximum, the offset past its last character is the next line's
      // start. With lines of 10, End on the first line therefore goes to offset 9, since 10 would
      // show the caret one line down.
      const bool wrapped = l.shown == l.length && line < lastLine;
      SetBoxCaret(b, control ? TextLength(b) : l.offset + (wrapped ? l.length - 1 : l.shown), s);
      return 1;
    }
    case SCAN_UP:
    case SCAN_UP_EXTENDED:
    case SCAN_UP_ALTERNATE:
      // Control scrolls the view and leaves the caret in place; once the view cannot move further,
      // the key moves the caret as usual.
      if (control && ScrollBox(b, -1) > 0) return 1;
      if (line > 0) SetBoxCaretAt(b, column, line - 1, s);
      return 1;
    case SCAN_DOWN:
    case SCAN_DOWN_EXTENDED:
    case SCAN_DOWN_ALTERNATE:
      if (control && ScrollBox(b, 1) > 0) return 1;
      if (line < lastLine) SetBoxCaretAt(b, column, line + 1, s);
      return 1;
    case SCAN_PAGE_UP:
    case SCAN_PAGE_UP_EXTENDED: {
      const std::int32_t row = line - b->firstLine;
      if (ScrollBox(b, -b->rows) < b->rows) {
        SetBoxCaretAt(b, 0, b->firstLine, s);
      } else {
        SetBoxCaretAt(b, column, b->firstLine + row, s);
      }
      return 1;
    }
    case SCAN_PAGE_DOWN:
    case SCAN_PAGE_DOWN_EXTENDED: {
      const std::int32_t row = line - b->firstLine;
      // With 30 lines, 10 rows and a first line of 15, only 5 lines can be scrolled, so the caret
      // goes to the end of the text.
      if (ScrollBox(b, b->rows) < b->rows) {
        SetBoxCaret(b, TextLength(b), s);
      } else {
        SetBoxCaretAt(b, column, b->firstLine + row, s);
      }
      return 1;
    }
    default:
      return 0;
  }
}

// ---- Pointer ------------------------------------------------------------------

void BoxPointer(const ItemMessage* m, TextBox* b, const DialogueEvent* e) {
  int cw = 0, ch = 0;
  GetFontMetrics(b->font, &cw, &ch);
  const std::vector<BoxLine> lines = LayoutAllLines(b);
  const bool act = (e->code == DIALOGUE_EVENT_PRESS || e->code == DIALOGUE_EVENT_REPEAT) && FirstButton(e);
  const bool release = e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK;
  const bool held = (e->buttons & 1) != 0;
  const std::int32_t total = static_cast<std::int32_t>(lines.size());
  switch (e->part) {
    case PART_TEXT:
    case PART_STRIP: {
      // Half a character is added to pick the nearest gap between characters: at 8 pixels each, 4
      // pixels into the text gives column 0 and 5 gives column 1.
      std::int32_t column = (e->x - (m->x0 + b->ax0) - 1 + cw / 2) / cw;
      std::int32_t row = (e->y - (m->y0 + b->ay0)) / (ch + b->spacing);
      // The division rounds towards zero, so a pointer just above the text would otherwise count
      // as row 0 and not scroll up.
      if (e->y < m->y0 + b->ay0) row = -1;
      bool move = e->code == DIALOGUE_EVENT_MOVE;
      // Events without a code count too while the button is held, so the view goes on scrolling
      // when the pointer rests outside the text.
      if (TestItemState(STATE_SELECT_DRAG) != 0 && (move || e->code == DIALOGUE_EVENT_NONE) && held) {
        if (row < 0) ScrollBox(b, -1);
        if (row >= b->rows) ScrollBox(b, 1);
        if (column < 0 && b->firstColumn > 0) --b->firstColumn;
        if (column > b->columns && b->firstColumn + b->columns < b->maxLine) ++b->firstColumn;
        move = true;
      }
      // Only after the scrolling above, which needs to see how far outside the pointer is.
      column = std::clamp<std::int32_t>(column, 0, b->columns);
      row = std::clamp<std::int32_t>(row, 0, b->rows - 1);
      if (LeftPress(e)) {
        SetBoxCaretAt(b, b->firstColumn + column, b->firstLine + row, e->shiftFlags);
      } else if (move && held) {
        if (TestItemState(STATE_SELECT_DRAG) == 0) {
          SetItemState(STATE_SELECT_DRAG);
          PointerCaptured = true;
        }
        // A shift bit is passed to make the caret extend the selection, as if Shift were held. The
        // anchor falls where the caret was left by the press.
        SetBoxCaretAt(b, b->firstColumn + column, b->firstLine + row, DIALOGUE_SHIFT_RIGHT);
      } else if (e->code == DIALOGUE_EVENT_DOUBLE_CLICK && b->text != nullptr) {
        int start = 0, end = 0;
        const int p = std::clamp(b->caret, 0, TextLength(b));
        if ((e->shiftFlags & DIALOGUE_SHIFT_CONTROL) != 0) {
          LineBounds(b->text, p, &start, &end);
        } else {
          WordBounds(b->text, p, &start, &end);
        }
        b->anchor = start;
        b->end = end;
        // 0xFFFF keeps the selection just set; any other value would extend or clear it.
        SetBoxCaret(b, end, 0xFFFF);
      } else if (release) {
        EndDrag(STATE_SELECT_DRAG);
      }
      break;
    }
    case PART_UP:
    case PART_DOWN:
    case PART_LEFT:
    case PART_RIGHT: {
      const std::uint32_t state = e->part == PART_UP     ? STATE_UP_ARROW_HELD
                                  : e->part == PART_DOWN ? STATE_DOWN_ARROW_HELD
                                  : e->part == PART_LEFT ? STATE_LEFT_ARROW_HELD
                                                         : STATE_RIGHT_ARROW_HELD;
      if (act) {
        if (e->part == PART_UP) ScrollBox(b, -1);
        if (e->part == PART_DOWN) ScrollBox(b, 1);
        if (e->part == PART_LEFT && b->firstColumn > 0) --b->firstColumn;
        if (e->part == PART_RIGHT && b->firstColumn + b->columns < b->maxLine) ++b->firstColumn;
        SetItemState(state);
      } else if (release || e->code == DIALOGUE_EVENT_LEAVE) {
        ClearItemState(state);
      }
      break;
    }
    case PART_VTRACK:
    case PART_HTRACK: {
      const bool vertical = e->part == PART_VTRACK;
      const std::uint32_t drag = vertical ? STATE_VTHUMB_DRAG : STATE_HTHUMB_DRAG;
      const ScrollBarRequest track = vertical ? VerticalTrack(m, b) : HorizontalTrack(m, b);
      const int along = vertical ? e->y - track.y0 : e->x - track.x0;
      const std::int32_t start = vertical ? b->thumbs.verticalStart : b->thumbs.horizontalStart;
      const std::int32_t end = vertical ? b->thumbs.verticalEnd : b->thumbs.horizontalEnd;
      std::int16_t& offset = vertical ? b->vDragOffset : b->hDragOffset;
      // Beside the thumb, a press or its repeats move by a page less one, so 10 rows scroll by 9
      // and one line stays in sight.
      if (act && TestItemState(drag) == 0) {
        if (along > end) {
          if (vertical) ScrollBox(b, b->rows - 1);
          else b->firstColumn += b->columns - 1;
        } else if (along < start) {
          if (vertical) ScrollBox(b, -(b->rows - 1));
          else b->firstColumn -= b->columns - 1;
        } else if (e->code == DIALOGUE_EVENT_PRESS) {
          SetItemState(drag);
          PointerCaptured = true;
          offset = ClampS16(along - start);
        }
      } else if (e->code == DIALOGUE_EVENT_MOVE && held && TestItemState(drag) != 0) {
        const int length = vertical ? track.y1 - track.y0 : track.x1 - track.x0;
        const int thumb = end - start + 1;
        if (vertical && total > b->rows && length - thumb - 1 > 0) {
          b->firstLine = static_cast<std::int32_t>(std::int64_t{along - offset} * (total - b->rows) / (length - thumb - 1));
        } else if (!vertical && length - thumb > 0) {
          b->firstColumn =
              static_cast<std::int32_t>(std::int64_t{along - offset} * (b->maxLine - b->columns) / (length - thumb));
        }
      } else if (release) {
        EndDrag(drag);
      }
      break;
    }
    default:
      break;
  }
  // Paging and dragging set the first line and column without limits and rely on this. The lines
  // laid out at the start still hold, since the pointer never changes the text.
  LimitView(b, lines);
}

std::int32_t BoxEvent(ItemMessage* m) {
  TextBox* b = Box();
  DialogueEvent* e = m->parameter.event;
  // A box that cannot take the key passes it on instead of swallowing it.
  if (b == nullptr || b->text == nullptr || (ItemFlagsOf(m) & ITEM_FLAG_DISABLED) != 0) {
    if (e->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
    return 0;
  }
  LoadView(m, b);
  if (e->code == DIALOGUE_EVENT_KEY) {
    const std::int16_t saved = b->maxLine;
    if (ItemAttr(m, ATTR_MAX_LINE) < 1) b->maxLine = KEYS_MAX_LINE;
    if (!Active(m) || BoxKey(m, b, e) == 0) ReturnKeyToWorld();
    // Put back before the view is limited and stored, so those steps use the box's own line
    // length.
    b->maxLine = saved;
  } else {
    BoxPointer(m, b, e);
  }
  LimitView(b, LayoutAllLines(b));
  StoreView(m, b);
  RedrawItem();
  return 0;
}

void BoxFocus(ItemMessage* m) {
  TextBox* b = Box();
  if (m->parameter.focus.direction == FOCUS_GAIN) {
    // Takes the text cursor only when no item holds it.
    if (b != nullptr && b->text != nullptr && Active(m) && !OwnsCursor(m) && CursorDialogue == 0 && CursorItem == 0) {
      TakeTextCursor();
      const FrameRequest r = ItemFrameRequest(m);
      PlaceBoxCaret(m, b, r.textColour, r.fillColour);
      SetDialogueFlags(DIALOGUE_EDITING);
    }
  } else {
    if (OwnsCursor(m)) ReleaseTextCursor();
    ClearDialogueFlags(DIALOGUE_EDITING);
    // Has to be tested before the held bits are cleared below, or a drag in progress would leave
    // the pointer captured.
    if (TestItemState(STATE_DRAG_BITS) != 0) PointerCaptured = false;
  }
  ClearItemState(STATE_HELD_BITS);
}

// Reads the text and view again and brings the caret inside the text and into sight, keeping the
// selection.
void BoxSync(ItemMessage* m) {
  TextBox* b = Box();
  if (b == nullptr) return;
  LoadView(m, b);
  if (b->text == nullptr) return;
  SetBoxCaret(b, b->caret, 0xFFFF);
  SetItemAttrInt(m->itemRecord, ATTR_CARET, b->caret);
  SetItemAttrInt(m->itemRecord, ATTR_FIRST_COLUMN, b->firstColumn);
  SetItemAttrInt(m->itemRecord, ATTR_FIRST_LINE, b->firstLine);
}

}  // namespace

std::int32_t TextBoxHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      return BoxDraw(m);
    case ITEM_MSG_OPEN:
      return BoxOpen(m);
    case ITEM_MSG_EVENT:
      return BoxEvent(m);
    case ITEM_MSG_FOCUS:
      BoxFocus(m);
      return 0;
    case ITEM_MSG_TEXT_SYNC:
      // Returns 1 to report that there is no text to bring into step.
      if (Box() == nullptr || Box()->text == nullptr) return 1;
      BoxSync(m);
      return 0;
    default:
      return 0;
  }
}
