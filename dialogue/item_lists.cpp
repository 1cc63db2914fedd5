// The list (lines of a text with one selected and a scroll bar) and the
// scrolling panel (a scroll bar that turns its child items into a window
// onto rows of data by shifting their variable offset).
#include <algorithm>
#include <cstring>

#include "dialogue/colour_filters.h"
#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_frames.h"
#include "dialogue/item_kinds.h"
#include "dialogue/item_labels.h"
#include "display_list.h"
#include "render/draw_2d.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

namespace {

using I16 = std::int16_t;

constexpr std::uint16_t ARROW_MASK = 60;
constexpr std::uint16_t TRACK_MASK = 312;
constexpr std::uint16_t LINES_MASK = 284;
constexpr std::uint16_t POINTER_UNCHANGED = 0xFFFF;
constexpr std::uint16_t PART_LINES = 0;
constexpr std::uint16_t PART_TRACK = 1;
constexpr std::uint16_t PART_UP = 2;
constexpr std::uint16_t PART_DOWN = 3;
constexpr std::uint8_t DISABLED_TEXT = 8;
// Floor in pixels, so that the thumb of a very long list keeps a visible size; ListDraw caps it
// again at the track length.
constexpr int LEAST_LIST_THUMB = 6;

// The callers compute in int and the result is clamped here to the 16 bits of a hit rectangle. The
// part number is what ListEvent and PanelEvent later switch on in e->part.
void AddPart(int x0, int y0, int x1, int y1, std::uint16_t part, std::uint16_t mask) {
  AddItemSubRect(ItemHitRect{ClampS16(x0), ClampS16(y0), ClampS16(x1), ClampS16(y1), part, POINTER_UNCHANGED, mask});
}

// The right column's arrows and track.
void AddBarParts(const FrameRequest& r, int a) {
  // The edges are inclusive and the three parts meet without overlap. With y0 = 0, y1 = 200 and a
  // = 8 the up arrow takes rows 0 to 7, the track 8 to 192 and the down arrow 193 to 200.
  AddPart(r.x1 - a + 1, r.y1 - a + 1, r.x1, r.y1, PART_DOWN, ARROW_MASK);
  AddPart(r.x1 - a + 1, r.y0 + a, r.x1, r.y1 - a, PART_TRACK, TRACK_MASK);
  AddPart(r.x1 - a + 1, r.y0, r.x1, r.y0 + a - 1, PART_UP, ARROW_MASK);
}

// The frame of a scrolling item, grown back by one pixel when it has a
// border; the rectangle the frame surrounds.
FrameRequest DrawScrollingFrame(const ItemMessage* m) {
  FrameRequest r = ItemFrameRequest(m);
  if (DrawItemFrame(&r) != 0) {
    r.x0 = ClampS16(r.x0 - 1);
    r.y0 = ClampS16(r.y0 - 1);
    r.x1 = ClampS16(r.x1 + 1);
    r.y1 = ClampS16(r.y1 + 1);
  }
  QueueOutline(r, static_cast<std::uint8_t>(MapColourIndex(COLOUR_OUTLINE)));
  return r;
}

// The vertical track of the right column: from A - 1 below the top to A - 1
// above the bottom.
ScrollBarRequest Track(const FrameRequest& r, int a) {
  // The drawn track reaches one pixel further into each arrow than the hit part of AddBarParts.
  // Thumb positions are counted from this y0, so ListEvent must use the same r.y0 + a - 1 as its
  // origin.
  return ScrollBarRequest{ClampS16(r.x1 - a + 1),
                          ClampS16(r.y0 + a - 1),
                          r.x1,
                          ClampS16(r.y1 - a + 1),
                          MapColourIndex(COLOUR_SCROLL_THUMB),
                          MapColourIndex(COLOUR_SCROLL_TRACK)};
}

// ---- List ---------------------------------------------------------------------------

#pragma pack(push, 1)
struct ListBuffer {
  // Whole rows that fitted at the last draw; zero until ListDraw has run, and ListEvent pages and
  // limits the scrolling by it.
  std::int16_t rows;
  // Index of the top visible line, counted from 0 at the start of the text whatever the low end of
  // the range is.
  std::int16_t first;
  // Decided once in ListOpen, together with the hit parts, so that drawing and hit testing agree
  // on whether there is a bar.
  std::uint16_t hasBar;
  // Pixels from the top of the track, left by ListDraw for ListEvent to tell a press on the thumb
  // from one beside it.
  std::int16_t thumbStart, thumbEnd;
  // Pointer offset in the track at the last drag step taken; each move scrolls by the difference
  // from it.
  std::int16_t dragOffset;
};
#pragma pack(pop)
static_assert(sizeof(ListBuffer) == 12);

struct ListRange {
  std::int32_t low, high;
};
// The ends may be given in either order. The lower one is the value of the first line of the text,
// so line i stands for the value low + i.
ListRange Range(const ItemMessage* m) {
  std::int32_t a = ItemAttr(m, 12), b = ItemAttr(m, 13);
  return a <= b ? ListRange{a, b} : ListRange{b, a};
}

// The lines area of a list drawn in `r`: three pixels smaller, text from
// (x0 + 2, y0 + 2).
FrameRequest LinesArea(const FrameRequest& r) {
  FrameRequest a = r;
  a.x0 = ClampS16(r.x0 + 2);
  a.y0 = ClampS16(r.y0 + 2);
  a.x1 = ClampS16(r.x1 - 1);
  a.y1 = ClampS16(r.y1 - 1);
  return a;
}

// A list that is not interactive gets neither buffer nor hit parts and still opens with 0;
// ListDraw therefore has to cope without a buffer. A failed allocation or a missing text answers
// 1.
std::int32_t ListOpen(ItemMessage* m) {
  if ((ItemFlagsOf(m) & ITEM_FLAG_INTERACTIVE) == 0) return 0;
  FrameRequest r = ItemFrameRequest(m);
  InsetFrameRect(&r);
  const char* text = GetItemAttrString(m->itemRecord, ATTR_NAME);
  auto* b = static_cast<ListBuffer*>(AllocateItemBuffer(sizeof(ListBuffer)));
  if (b == nullptr || text == nullptr) return 1;
  std::memset(b, 0, sizeof *b);
  int cw = 0, ch = 0;
  GetFontMetrics(ItemFont(m), &cw, &ch);
  const int lines = CountTextLines(text);
  // Whole rows that fit: with y0 = 10, y1 = 60 and a cell height of 8 this is 49 / 8 = 6, so a
  // text of 7 lines gets a bar.
  const int rows = (r.y1 - r.y0 - 1) / ch;
  const int a = ScrollArrowSize();
  if (rows < lines) {
    AddBarParts(r, a);
    // The lines end at x1 - a, one pixel before the bar's column begins, so that a press belongs
    // to one part.
    AddPart(r.x0, r.y0, r.x1 - a, r.y1, PART_LINES, LINES_MASK);
    b->hasBar = 1;
  } else {
    AddPart(r.x0, r.y0, r.x1, r.y1, PART_LINES, LINES_MASK);
  }
  return 0;
}

// Draws the frame, then the bar, then the lines: the bar narrows the area from which the columns
// are computed. It also leaves the row count and the thumb's ends in the buffer, which ListEvent
// relies on.
std::int32_t ListDraw(ItemMessage* m) {
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return 0;
  FrameRequest r = DrawScrollingFrame(m);
  FrameRequest area = LinesArea(r);
  auto* b = static_cast<ListBuffer*>(GetItemBuffer());
  const ListRange range = Range(m);
  const std::int32_t first = b != nullptr ? b->first : 0;
  const bool bar = b == nullptr || b->hasBar != 0;
  int cw = 0, ch = 0;
  GetFontMetrics(ItemFont(m), &cw, &ch);
  const int rows = std::max((area.y1 - area.y0 + 1) / ch, 0);
  if (bar) {
    const int a = ScrollArrowSize();
    DrawVerticalScrollArrows(&r);
    ScrollBarRequest track = Track(r, a);
    const int length = track.y1 - track.y0;
    // Example with a track of 100, 10 rows and the range 1 to 40: count is 40, t = 100 * 10 / 40 =
    // 25 and spread = 30. At first = 15 the thumb starts at 15 * 76 / 30 = 38 and ends at 62; at
    // first = 30 it runs from 76 to 100, the track's end. The 64-bit arithmetic keeps wide ranges
    // from overflowing.
    const std::int64_t count = std::int64_t{range.high} - range.low + 1;
    std::int64_t t = std::max<std::int64_t>(LEAST_LIST_THUMB, count > 0 ? std::int64_t{length} * rows / count : length);
    // Comes after the floor, because a very short track may be smaller than the least thumb.
    t = std::min<std::int64_t>(t, length);
    const std::int64_t spread = std::int64_t{range.high} - rows - range.low + 1;
    const std::int64_t start = spread > 0 ? first * (length - t + 1) / spread : 0;
    DrawVerticalScrollBar(&track, static_cast<int>(start), static_cast<int>(start + t - 1));
    if (b != nullptr) {
      b->thumbStart = ClampS16(start);
      b->thumbEnd = ClampS16(start + t - 1);
    }
    area.x1 = ClampS16(area.x1 - a);
  }
  const char* text = GetItemAttrString(m->itemRecord, ATTR_NAME);
  if (text == nullptr) return 1;
  const char* p = text;
  // Steps p over the lines scrolled off the top. A text that ends before line `first` answers 1,
  // with frame and bar already queued.
  for (std::int32_t i = 0; i < first; ++i) {
    while (*p != 0 && *p != LINE_BREAK) ++p;
    if (*p == 0) return 1;
    ++p;
  }
  if (b != nullptr) b->rows = ClampS16(rows);
  // The upper limit keeps columns + 1, the size given to CopyTextLine, within the line buffer.
  const int columns = std::clamp((area.x1 - area.x0 + 1) / cw, 0, LABEL_LINE_LIMIT);
  const auto text_colour =
      static_cast<std::uint8_t>((flags & ITEM_FLAG_DISABLED) != 0 ? DISABLED_TEXT : r.textColour);
  // Screen row of the selection: value 12 with low = 1 and first = 8 gives row 3. A selection
  // scrolled out of view gives a row that the loop does not reach.
  const std::int64_t selected = std::int64_t{ItemAttr(m, ATTR_VALUE)} - range.low - first;
  char line[LABEL_LINE_LIMIT + 1];
  const int shown = std::min<std::int64_t>(rows, std::int64_t{CountTextLines(text)} - first);
  for (int row = 0; row < shown; ++row) {
    p += CopyTextLine(p, line, columns + 1);
    const int y = area.y0 + row * ch;
    std::uint8_t fg = text_colour, bg = 0;
    // The selected row is shown inverted. The rectangle spans the whole width and is queued before
    // the text, so a short or empty line is marked as well.
    if (row == selected) {
      QueueRectangle(area.x0, ClampS16(y), area.x1, ClampS16(y + ch - 1), text_colour, DRAW_RECTANGLES);
      fg = static_cast<std::uint8_t>(r.fillColour);
      bg = text_colour;
    }
    if (line[0] != 0) QueueText(area.x0, ClampS16(y), fg, bg, ItemFont(m), -1, 0, TEXT_WRITE_PIXELS, line);
  }
  return 0;
}

// Works out a new selection in `next` and a new top line in `first`, and stores them after the
// switch. That way the limits and the test for a redraw are the same for each part.
std::int32_t ListEvent(ItemMessage* m) {
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & (ITEM_FLAG_HIDDEN | ITEM_FLAG_DISABLED)) != 0) {
    if (e->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
    return 0;
  }
  auto* b = static_cast<ListBuffer*>(GetItemBuffer());
  if (b == nullptr || GetItemAttrString(m->itemRecord, ATTR_NAME) == nullptr) return 1;
  if (e->code == DIALOGUE_EVENT_KEY) {
    ReturnKeyToWorld();
    return 0;
  }
  const ListRange range = Range(m);
  const std::int32_t value = ItemAttr(m, ATTR_VALUE);
  std::int32_t next = value;
  std::int64_t first = b->first;
  // Kept to notice that an arrow's look changed although neither the selection nor the view did.
  const std::int16_t pressedBefore = TestItemState(STATE_UP_ARROW_HELD | STATE_DOWN_ARROW_HELD);
  const bool act = (e->code == DIALOGUE_EVENT_PRESS || e->code == DIALOGUE_EVENT_REPEAT) && FirstButton(e);
  // Leaving counts as an end for the arrows, which then lose their pressed look. The track part
  // tests release and click by itself, so leaving does not end a drag there.
  const bool ends = e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK ||
                    e->code == DIALOGUE_EVENT_LEAVE;
  FrameRequest r = ItemFrameRequest(m);
  InsetFrameRect(&r);
  const int a = ScrollArrowSize();
  switch (e->part) {
    case PART_LINES: {
      int cw = 0, ch = 0;
      GetFontMetrics(ItemFont(m), &cw, &ch);
      const int top = r.y0 + 1;
      // A pointer above or below the rows takes the nearest one. With top = 11 and a cell height
      // of 8, y = 30 gives row 2; at first = 8 and low = 1 that selects the value 11.
      const int row = std::clamp((e->y - top) / ch, 0, std::max(b->rows - 1, 0));
      if (LeftPress(e) || (e->code == DIALOGUE_EVENT_MOVE && (e->buttons & 1) != 0)) {
        next = static_cast<std::int32_t>(row + range.low + first);
      } else if (LeftRelease(e)) {
        ActionOnRelease(flags);
      }
      break;
    }
    case PART_UP:
    case PART_DOWN: {
      const std::uint32_t state = e->part == PART_UP ? STATE_UP_ARROW_HELD : STATE_DOWN_ARROW_HELD;
      if (act) {
        if (e->part == PART_UP && first > 0) --first;
        // Stops when the last value is on the bottom row: with 10 rows and the range 1 to 40,
        // first = 29 still moves to 30, and there 10 + 1 + 30 exceeds 40.
        if (e->part == PART_DOWN && b->rows + range.low + first <= range.high) ++first;
        SetItemState(state);
      } else if (ends) {
        ClearItemState(state);
      }
      break;
    }
    case PART_TRACK: {
      const int trackTop = r.y0 + a - 1;
      const int trackLength = std::max(r.y1 - a + 1 - trackTop, 1);
      const int offset = e->y - trackTop;
      if (act && TestItemState(STATE_DRAGGING) == 0) {
        // A page is one line less than the view, so one line stays in sight as a landmark. Repeats
        // page on until the thumb lies under the pointer; a drag needs a fresh press and does not
        // begin from a repeat.
        if (offset > b->thumbEnd) {
          first += b->rows - 1;
        } else if (offset < b->thumbStart) {
          first -= b->rows - 1;
        } else if (e->code == DIALOGUE_EVENT_PRESS) {
          SetItemState(STATE_DRAGGING);
          PointerCaptured = true;
          b->dragOffset = ClampS16(offset);
        }
      } else if (e->code == DIALOGUE_EVENT_MOVE && (e->buttons & 1) != 0 && TestItemState(STATE_DRAGGING) != 0) {
        // Positions beyond the track's ends are ignored and leave dragOffset as it was, so the
        // next move inside is measured from the last accepted position.
        if (offset >= 0 && offset <= trackLength) {
          first += (std::int64_t{offset} - b->dragOffset) * (std::int64_t{range.high} - range.low + 1) / trackLength;
          b->dragOffset = ClampS16(offset);
        }
      } else if (e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK) {
        EndDrag();
      }
      break;
    }
    default:
      break;
  }
  // The largest top line leaves the last page full: the range 1 to 40 with 10 rows gives 30. A
  // list shorter than its view stays at 0.
  first = std::clamp<std::int64_t>(first, 0, std::max<std::int64_t>(0, std::int64_t{range.high} - b->rows - range.low + 1));
  const bool viewChanged = first != b->first;
  const bool lookChanged = TestItemState(STATE_UP_ARROW_HELD | STATE_DOWN_ARROW_HELD) != pressedBefore;
  if (next == value && !viewChanged && !lookChanged) return 0;
  // The top line and the value must be stored before RedrawItem, since ListDraw reads both.
  b->first = ClampS16(first);
  if (next != value) SetItemAttrInt(m->itemRecord, ATTR_VALUE, next);
  RedrawItem();
  // Scrolling alone also answers ITEM_VALUE_CHANGED; a mere change of an arrow's look redraws and
  // answers 0.
  return next != value || viewChanged ? ITEM_VALUE_CHANGED : 0;
}

// ---- Scrolling panel ------------------------------------------------------------------

#pragma pack(push, 1)
struct PanelBuffer {
  std::int16_t trackTop, trackBottom;  // from the item's y0
  std::int16_t thumbStart, thumbEnd;   // from the item's y0
  std::int16_t dataRows;
  // PanelDraw compares these with the attributes to notice a change made outside PanelEvent, and
  // then shifts the children again.
  std::int32_t value, minimum, maximum;  // as last applied
};
#pragma pack(pop)
// Five 16-bit and three 32-bit fields without padding: 10 + 12 = 22.
static_assert(sizeof(PanelBuffer) == 22);

struct PanelValues {
  std::int32_t value, minimum, maximum, step;
};
PanelValues ReadPanel(const ItemMessage* m) {
  PanelValues v{ItemAttr(m, ATTR_VALUE), ItemAttr(m, 12), ItemAttr(m, 13), ItemAttr(m, 14)};
  return v;
}

// The minimum may be greater than the maximum, while std::clamp needs ordered bounds; hence the
// sorting of the two ends.
std::int32_t Limit(std::int32_t v, const PanelValues& p) {
  return std::clamp(v, std::min(p.minimum, p.maximum), std::max(p.minimum, p.maximum));
}

// Gives the panel's children the value as their variable offset and hides
// the rows that would lie past the end of the data: the number of data rows.
std::int32_t ApplyPanelValue(const ItemMessage* m, const PanelValues& p) {
  OpenItem& self = DialogueIndex[m->dialogue].items[m->item];
  // The panel's own offset is put back after the call, so the shift does not carry over to the
  // panel's own variables.
  const std::uint32_t own = self.variableOffset;
  SetItemVariableOffset(static_cast<std::uint32_t>(p.value));
  self.variableOffset = own;
  // Attribute 18 is the number of leading children that are not data rows; they count towards the
  // visible ones but not in the result.
  const std::int32_t leading = ItemAttr(m, 18);
  std::int64_t k = INT32_MAX;
  // With one leading child, maximum 20, value 18 and step 1, k is 1 + 2 = 3. Children 1 to 4 stay
  // visible, the leading one and the rows for 18, 19 and 20, and later ones are hidden. A zero
  // step leaves k at its huge start value, so no row is hidden.
  if (p.step != 0) k = std::int64_t{leading} + (std::int64_t{p.maximum} - p.value) / p.step;
  const DialogueEntry& e = DialogueIndex[m->dialogue];
  std::int32_t count = 0;
  std::uint16_t child = ItemField(m->itemRecord, ITEM_FIELD_FIRST_CHILD);
  // The step count bounds the walk, so a sibling chain that loops back on itself still ends.
  for (std::uint16_t steps = 0; child != NO_DIALOGUE_ITEM && steps < e.itemCount; ++steps) {
    if (child >= e.itemCount || e.items[child].record == nullptr) break;
    std::uint8_t* record = e.items[child].record;
    ++count;
    const auto flags = static_cast<std::uint32_t>(GetItemAttrInt(record, ATTR_FLAGS));
    // Works in both directions: rows that have data again are shown. The record is written just
    // when the bit differs.
    const std::uint32_t want = count <= k + 1 ? flags & ~ITEM_FLAG_HIDDEN : flags | ITEM_FLAG_HIDDEN;
    if (want != flags) SetItemAttrInt(record, ATTR_FLAGS, static_cast<std::int32_t>(want));
    child = ItemField(record, ITEM_FIELD_NEXT_SIBLING);
  }
  return count - leading;
}

void Remember(PanelBuffer* b, const PanelValues& p, std::int32_t rows) {
  b->value = p.value;
  b->minimum = p.minimum;
  b->maximum = p.maximum;
  b->dataRows = ClampS16(rows);
}

// Repeats the growth of DrawScrollingFrame without drawing, judging by the frame flags, so that
// the hit parts lie where the bar is drawn.
FrameRequest PanelRect(const ItemMessage* m) {
  FrameRequest r = ItemFrameRequest(m);
  InsetFrameRect(&r);
  if ((r.flags & (FRAME_INSET | FRAME_STYLE_BEVEL)) != 0) {
    r.x0 = ClampS16(r.x0 - 1);
    r.y0 = ClampS16(r.y0 - 1);
    r.x1 = ClampS16(r.x1 + 1);
    r.y1 = ClampS16(r.y1 + 1);
  }
  return r;
}

// The value is brought into the limits before the children are shifted, so they do not start on
// rows outside the data. A panel that is not interactive keeps its buffer, which PanelDraw uses,
// but gets no hit parts.
std::int32_t PanelOpen(ItemMessage* m) {
  PanelValues p = ReadPanel(m);
  const std::int32_t limited = Limit(p.value, p);
  if (limited != p.value) {
    SetItemAttrInt(m->itemRecord, ATTR_VALUE, limited);
    p.value = limited;
  }
  const std::int32_t rows = ApplyPanelValue(m, p);
  auto* b = static_cast<PanelBuffer*>(AllocateItemBuffer(sizeof(PanelBuffer)));
  if (b == nullptr) return 1;
  std::memset(b, 0, sizeof *b);
  Remember(b, p, rows);
  if ((ItemFlagsOf(m) & ITEM_FLAG_INTERACTIVE) == 0) return 0;
  const FrameRequest r = PanelRect(m);
  const int a = ScrollArrowSize();
  b->trackTop = ClampS16(r.y0 + a - m->y0);
  b->trackBottom = ClampS16(r.y1 - a - m->y0);
  AddBarParts(r, a);
  return 0;
}

std::int32_t PanelDraw(ItemMessage* m) {
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return 0;
  auto* b = static_cast<PanelBuffer*>(GetItemBuffer());
  const PanelValues p = ReadPanel(m);
  // Must come before the thumb is computed, because ApplyPanelValue may change dataRows as well as
  // the children.
  if (b != nullptr && (p.value != b->value || p.minimum != b->minimum || p.maximum != b->maximum)) {
    Remember(b, p, ApplyPanelValue(m, p));
  }
  FrameRequest r = DrawScrollingFrame(m);
  const int a = ScrollArrowSize();
  DrawVerticalScrollArrows(&r);
  ScrollBarRequest track = Track(r, a);
  const int length = track.y1 - track.y0;
  const std::int64_t n = b != nullptr ? b->dataRows : 1;
  const std::int64_t span = std::int64_t{p.maximum} - p.minimum + p.step;
  std::int64_t start = 0, end = length;
  // When all rows fit, the thumb fills the track. Otherwise, with minimum 0, maximum 19, step 1, 5
  // rows, extent 5 and a track of 100, t = 100 * 5 / 20 = 25 and the divisor is 19 - 4 = 15. Value
  // 0 starts the thumb at 0, and value 15, the last full page, at 76, which ends it at 100.
  if (std::int64_t{p.step} * n < span) {
    const std::int64_t extent = ItemAttr(m, 15);
    // Attribute 16 is the least thumb length in pixels; the clamp below keeps it within the track.
    std::int64_t t = std::max<std::int64_t>(ItemAttr(m, 16), span != 0 ? std::int64_t{length} * extent / span : length);
    t = std::clamp<std::int64_t>(t, 0, length);
    const std::int64_t divisor = (1 - n) * p.step - p.minimum + p.maximum;
    start = divisor != 0 ? (length - t + 1) * (std::int64_t{p.value} - p.minimum) / divisor : 0;
    end = start + t - 1;
  }
  DrawVerticalScrollBar(&track, static_cast<int>(start), static_cast<int>(end));
  if (b != nullptr) {
    // Turned from track offsets into offsets from the item's y0, the origin that PanelEvent uses
    // for the pointer.
    b->thumbStart = ClampS16(track.y0 + start - m->y0);
    b->thumbEnd = ClampS16(track.y0 + end - m->y0);
  }
  return 0;
}

std::int32_t PanelEvent(ItemMessage* m) {
  const DialogueEvent* e = m->parameter.event;
  auto* b = static_cast<PanelBuffer*>(GetItemBuffer());
  if (b == nullptr) return 1;
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_DISABLED) != 0 || e->code == DIALOGUE_EVENT_KEY) {
    if (e->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
    return 0;
  }
  PanelValues p = ReadPanel(m);
  // Changes are measured against the limited value, so an attribute outside the limits does not by
  // itself count as a move.
  const std::int32_t old = Limit(p.value, p);
  std::int64_t v = old;
  // The page is an amount of the value, not a number of rows.
  const std::int32_t page = ItemAttr(m, 17);
  const std::int16_t pressedBefore = TestItemState(STATE_UP_ARROW_HELD | STATE_DOWN_ARROW_HELD);
  const bool act = (e->code == DIALOGUE_EVENT_PRESS || e->code == DIALOGUE_EVENT_REPEAT) && FirstButton(e);
  const bool ends = e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK ||
                    e->code == DIALOGUE_EVENT_LEAVE;
  const int y = e->y - m->y0;
  switch (e->part) {
    case PART_UP:
    case PART_DOWN: {
      const std::uint32_t state = e->part == PART_UP ? STATE_UP_ARROW_HELD : STATE_DOWN_ARROW_HELD;
      if (act) {
        // Widened to 64 bits, so a step near the ends of the 32-bit range cannot overflow before
        // the clamp.
        v += e->part == PART_UP ? -std::int64_t{p.step} : p.step;
        SetItemState(state);
      } else if (ends) {
        ClearItemState(state);
      }
      break;
    }
    case PART_TRACK:
      if (act && TestItemState(STATE_DRAGGING) == 0) {
        if (y > b->thumbEnd) {
          v += page;
        } else if (y < b->thumbStart) {
          v -= page;
        } else if (e->code == DIALOGUE_EVENT_PRESS) {
          SetItemState(STATE_DRAGGING);
          PointerCaptured = true;
        }
      } else if (e->code == DIALOGUE_EVENT_MOVE && (e->buttons & 1) != 0 && TestItemState(STATE_DRAGGING) != 0) {
        const int length = std::max(b->trackBottom - b->trackTop, 1);
        // No grab point is kept: the thumb's centre is drawn towards the pointer, in whole steps.
        // With a track of 100, the range 0 to 19, step 1, a thumb from 10 to 34 and the pointer at
        // 72, moved is 50 / 100 * 19 = 9.5 and the value rises by 9.
        const double centre = (b->thumbStart + b->thumbEnd) / 2.0;
        const double moved = (y - centre) / length * (std::int64_t{p.maximum} - p.minimum);
        if (p.step != 0) v += static_cast<std::int64_t>(moved / p.step) * p.step;
      } else if (e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK) {
        EndDrag();
      }
      break;
    default:
      break;
  }
  if (v != old) {
    const std::int64_t n = b->dataRows;
    // Keeps the last page full: with maximum 19, step 1 and 5 rows, v = 17 would leave 3 rows and
    // is set back to 15. If there are fewer data than rows this falls below the minimum, which the
    // clamp then restores.
    if (p.step != 0 && (std::int64_t{p.maximum} - v) / p.step + 1 < n) v = p.maximum - (n - 1) * p.step;
    v = std::clamp<std::int64_t>(v, std::min(p.minimum, p.maximum), std::max(p.minimum, p.maximum));
  }
  // Tested again because the limits may have brought v back to the old value, as with the down
  // arrow on the last page; then just the arrow's look can need a redraw.
  if (v != old) {
    p.value = static_cast<std::int32_t>(v);
    SetItemAttrInt(m->itemRecord, ATTR_VALUE, p.value);
    // Shifts the children before the redraw and records the values, so that PanelDraw does not
    // find a difference and apply them a second time.
    Remember(b, p, ApplyPanelValue(m, p));
    ActionOnRelease(flags);
    RedrawItem();
    return ITEM_VALUE_CHANGED;
  }
  if (TestItemState(STATE_UP_ARROW_HELD | STATE_DOWN_ARROW_HELD) != pressedBefore) RedrawItem();
  return 0;
}

// Lists and scroll panels answer the same messages; a drag of the thumb ends
// when the item loses the focus.
std::int32_t ScrollingHandler(ItemMessage* m, std::int32_t (*draw)(ItemMessage*),
                              std::int32_t (*open)(ItemMessage*), std::int32_t (*event)(ItemMessage*)) {
  // Opening has to come before events, since both event functions answer 1 without the buffer
  // allocated there. Messages not listed answer 0.
  switch (m->code) {
    case ITEM_MSG_DRAW:
      return draw(m);
    case ITEM_MSG_OPEN:
      return open(m);
    case ITEM_MSG_EVENT:
      return event(m);
    case ITEM_MSG_FOCUS:
      if (m->parameter.focus.direction == FOCUS_LOSE) EndDrag();
      return 0;
    default:
      return 0;
  }
}

}  // namespace

std::int32_t ListHandler(ItemMessage* m) { return ScrollingHandler(m, ListDraw, ListOpen, ListEvent); }

std::int32_t ScrollPanelHandler(ItemMessage* m) { return ScrollingHandler(m, PanelDraw, PanelOpen, PanelEvent); }
