// The colour grid (a rows-by-columns grid of palette colours with a selected
// cell or range) and the horizontal and vertical sliders (a floating value
// between a minimum and a maximum shown as a thumb on a track).
#include <algorithm>
#include <cmath>

#include "dialogue/colour_filters.h"
#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_frames.h"
#include "dialogue/item_kinds.h"
#include "dialogue/item_labels.h"
#include "display_list.h"
#include "world/palette_bank.h"
#include "render/draw_2d.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

// Draws colour grids and sliders and turns pointer events on them into new attribute values.
// Opening adds the hit rectangle, drawing reads the attributes afresh, and an event that changes
// the value stores it, asks for a redraw and answers ITEM_VALUE_CHANGED. The grid keeps nothing
// else between messages, while a slider drag lives in STATE_DRAGGING and PointerCaptured from the
// press until the release or the loss of focus. A nonzero value in this switch adds markers to
// grids drawn without GRID_PLAIN_PALETTE.
std::uint8_t ColourGridMarkerSwitch = 0;

namespace {

using I16 = std::int16_t;

constexpr std::uint16_t GRID_MASK = 280;
constexpr std::uint16_t SLIDER_MASK = 312;
constexpr std::uint8_t MARKER_COLOUR = 15;
// Larger grids than this are refused: no cell of them could show.
constexpr std::int32_t GRID_LIMIT = 1024;
// Limits the product as well as the sides: 1024 by 64 is just allowed, 1024 by 65 is not.
constexpr std::int32_t GRID_CELL_LIMIT = 65536;

double AttrF(const ItemMessage* m, int n) { return GetItemAttrFloat(m->itemRecord, n); }

// ---- Colour grid ------------------------------------------------------------------

struct Grid {
  int x0, y0, w, h;
  std::int32_t columns, rows;
  void Cell(std::int32_t i, int* cx0, int* cy0, int* cx1, int* cy1) const {
    // Edges come from the whole width, so the rounding is spread and neighbours meet without gaps:
    // 100 pixels in 3 columns give 0-32, 33-65 and 66-99. With more columns than pixels some cells
    // end before they start. The 64-bit type keeps the products from overflowing; columns and rows
    // must be at least 1.
    const std::int64_t c = i % columns, r = i / columns;
    *cx0 = x0 + static_cast<int>(c * w / columns);
    *cx1 = x0 + static_cast<int>((c + 1) * w / columns) - 1;
    *cy0 = y0 + static_cast<int>(r * h / rows);
    *cy1 = y0 + static_cast<int>((r + 1) * h / rows) - 1;
  }
};

bool GridSize(const ItemMessage* m, std::int32_t* columns, std::int32_t* rows) {
  *columns = ItemAttr(m, 12);
  *rows = ItemAttr(m, 13);
  // The sides are tested before the product, which keeps the multiplication within 32 bits.
  return *columns >= 1 && *rows >= 1 && *columns <= GRID_LIMIT && *rows <= GRID_LIMIT &&
         *columns * *rows <= GRID_CELL_LIMIT;
}

void Line(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  QueueLine(ClampS16(x0), ClampS16(y0), ClampS16(x1), ClampS16(y1), colour);
}

// A grid may have far more than 256 cells, so the index is checked before the table is read.
bool Marked(std::int32_t i) { return LightShadeTable != nullptr && i < 256 && LightShadeTable[i] > 0; }

// Draws each run of marked cells as a double-headed arrow. With 3 to 5 marked, cell 3 gets the
// left head, 4 and 5 a line across, and 6, the first unmarked cell, the right head. `inRun`
// carries over from one row to the next.
void DrawMarkers(const Grid& g) {
  bool inRun = false;
  for (std::int32_t i = 0; i < g.columns * g.rows; ++i) {
    int cx0, cy0, cx1, cy1;
    g.Cell(i, &cx0, &cy0, &cx1, &cy1);
    const int cx = (cx0 + cx1) / 2, cy = (cy0 + cy1) / 2;
    const int qw = (cx1 - cx0 + 1) / 4, qh = (cy1 - cy0 + 1) / 4;
    if (Marked(i)) {
      if (!inRun) {
        Line(cx, cy, cx + qw, cy - qh, MARKER_COLOUR);
        Line(cx, cy, cx + qw, cy + qh, MARKER_COLOUR);
        Line(cx, cy, cx1, cy, MARKER_COLOUR);
      } else {
        Line(cx0, cy, cx1, cy, MARKER_COLOUR);
      }
      inRun = true;
    } else if (inRun) {
      Line(cx0, cy, cx, cy, MARKER_COLOUR);
      Line(cx, cy, cx - qw, cy - qh, MARKER_COLOUR);
      Line(cx, cy, cx - qw, cy + qh, MARKER_COLOUR);
      inRun = false;
    }
  }
}

void Edge(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  QueueRectangle(ClampS16(x0), ClampS16(y0), ClampS16(x1), ClampS16(y1), colour, DRAW_RECTANGLES);
}

// False when the range lies outside the grid (no outline then).
bool DrawRangeOutline(const Grid& g, std::int32_t value, std::int32_t end, std::uint8_t colour) {
  // An end of -1 means a single cell is selected, not a range.
  if (end == -1) end = value;
  // The range may have been dragged backwards, so the two ends are put in order first.
  const std::int32_t lo = std::min(value, end), hi = std::max(value, end);
  if (lo < 0 || hi >= g.columns * g.rows) return false;
  const std::int32_t loRow = lo / g.columns, loCol = lo % g.columns;
  const std::int32_t hiRow = hi / g.columns, hiCol = hi % g.columns;
  for (std::int32_t i = lo; i <= hi; ++i) {
    int cx0, cy0, cx1, cy1;
    g.Cell(i, &cx0, &cy0, &cx1, &cy1);
    const std::int32_t col = i % g.columns, row = i / g.columns;
    // The outline lies one pixel outside the cells. The left side is drawn at the first cell and
    // at each row start, the right side at the last cell and at each row end.
    if (i == lo || col == 0) Edge(cx0 - 1, cy0 - 1, cx0 - 1, cy1 + 1, colour);
    if (i == hi || col == g.columns - 1) Edge(cx1 + 1, cy0 - 1, cx1 + 1, cy1 + 1, colour);
    // Cells in the second row left of the start column have no selected cell above them, so they
    // need a top edge too. With 8 columns and a range of 5 to 18, cells 5-7 and 8-12 get one.
    if (row == loRow || (row == loRow + 1 && col < loCol)) Edge(cx0 - 1, cy0 - 1, cx1, cy0 - 1, colour);
    if (row == hiRow) Edge(cx0 - 1, cy1 + 1, cx1, cy1 + 1, colour);
    // The mirror case at the bottom: in the same example cells 16-18 close the last row, and 11-15
    // in the row above have nothing selected below them.
    if (row == hiRow - 1 && col > hiCol) Edge(cx0, cy1 + 1, cx1 + 1, cy1 + 1, colour);
  }
  return true;
}

std::int32_t GridDraw(ItemMessage* m) {
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return 0;
  FrameRequest r = ItemFrameRequest(m);
  DrawItemFrame(&r);
  Grid g{r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, 0, 0};
  // The frame is already drawn by now; a refused grid size leaves it empty and answers 1.
  if (!GridSize(m, &g.columns, &g.rows) || g.w < 1 || g.h < 1) return 1;
  const std::int16_t kind = (flags & GRID_PLAIN_PALETTE) != 0 ? DRAW_RECTANGLES_PLAIN : DRAW_RECTANGLES;
  // Each cell shows its palette colour itself, not what the world's colour
  // table makes of that number (the table's 224 and 225 are patterns).
  for (std::int32_t i = 0; i < g.columns * g.rows; ++i) {
    int cx0, cy0, cx1, cy1;
    g.Cell(i, &cx0, &cy0, &cx1, &cy1);
    // Skips cells squeezed to nothing, as happens to every second column when 200 share 100
    // pixels. The colour is the low byte of the index, so cell 256 shows colour 0 again.
    if (cx1 >= cx0 && cy1 >= cy0) {
      QueueRectangle(ClampS16(cx0), ClampS16(cy0), ClampS16(cx1), ClampS16(cy1), static_cast<std::uint8_t>(i),
                     DRAW_RECTANGLES_PLAIN);
    }
  }
  int cx0, cy0, cx1, cy1;
  g.Cell(0, &cx0, &cy0, &cx1, &cy1);
  // Cell 0 is painted over with the fill colour and crossed, so it does not show palette colour 0.
  QueueRectangle(ClampS16(cx0), ClampS16(cy0), ClampS16(cx1), ClampS16(cy1), static_cast<std::uint8_t>(r.fillColour),
                 kind);
  QueueCross(ClampS16(cx0), ClampS16(cy0), ClampS16(cx1), ClampS16(cy1), r.textColour);
  if (kind == DRAW_RECTANGLES && ColourGridMarkerSwitch != 0) DrawMarkers(g);
  // Drawn last so that it lies over the cells; a selection outside the grid answers 1.
  return DrawRangeOutline(g, ItemAttr(m, ATTR_VALUE), ItemAttr(m, 14), static_cast<std::uint8_t>(r.textColour)) ? 0 : 1;
}

std::int32_t GridEvent(ItemMessage* m) {
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_DISABLED) != 0) {
    if (e->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
    return 0;
  }
  std::int32_t columns = 0, rows = 0;
  if (!GridSize(m, &columns, &rows)) return 1;
  if (e->code == DIALOGUE_EVENT_KEY) {
    ReturnKeyToWorld();
    return 0;
  }
  // The value was stored on the press or the drag, so the release only deals with the action.
  if (LeftRelease(e)) {
    ActionOnRelease(flags);
    return 0;
  }
  const double cellW = static_cast<double>(m->x1 - m->x0) / columns;
  const double cellH = static_cast<double>(m->y1 - m->y0) / rows;
  // A side without extent gives -1, which the range test below rejects, and avoids a division by
  // zero.
  const double fc = cellW != 0 ? std::trunc((e->x - m->x0) / cellW) : -1;
  const double fr = cellH != 0 ? std::trunc((e->y - m->y0) / cellH) : -1;
  if (!(fc >= 0 && fc < columns && fr >= 0 && fr < rows)) return 0;
  // Cells are numbered row by row: row 2, column 3 of 8 columns is 19.
  const std::int32_t index = static_cast<std::int32_t>(fr) * columns + static_cast<std::int32_t>(fc);
  const std::int32_t value = ItemAttr(m, ATTR_VALUE), end = ItemAttr(m, 14);
  std::int32_t nextValue = value, nextEnd = end;
  // In range mode a press collapses the range to the pressed cell, and dragging then moves only
  // the end while the start stays put. In single mode a drag moves the selection itself.
  if (e->code == DIALOGUE_EVENT_PRESS) {
    nextValue = index;
    if (end != -1) nextEnd = index;
  } else if (e->code == DIALOGUE_EVENT_MOVE && (e->buttons & 1) != 0) {
    if (end != -1) {
      nextEnd = index;
    } else {
      nextValue = index;
    }
  }
  // Moving within the same cell changes nothing, so it causes no redraw and no report.
  if (nextValue == value && nextEnd == end) return 0;
  SetItemAttrInt(m->itemRecord, ATTR_VALUE, nextValue);
  SetItemAttrInt(m->itemRecord, 14, nextEnd);
  RedrawItem();
  return ITEM_VALUE_CHANGED;
}

// ---- Sliders --------------------------------------------------------------------

struct Slider {
  bool vertical;
  double value, minimum, maximum, step, extent, page;
  std::int32_t least;
  double Range() const { return maximum - minimum; }
  double Lower() const { return std::min(minimum, maximum); }
  double Upper() const { return std::max(minimum, maximum); }
  // The thumb's length on an axis of `length` pixels.
  int Thumb(int length) const {
    // The thumb takes the share of the track that `extent` takes of the range: 10 of 100 on 200
    // pixels gives 20. A smaller result is raised to `least`, and the 1e6 cap keeps the conversion
    // to int in range.
    const double range = Range();
    double t = range != 0 ? std::fabs(extent * length / range) : 0;
    if (!std::isfinite(t)) t = 0;
    return static_cast<int>(std::max<double>(std::trunc(std::min(t, 1e6)), least));
  }
};

Slider ReadSlider(const ItemMessage* m) {
  // The initialisers follow the order of the struct's fields, not of the attribute numbers, so a
  // new field needs its place in both lists.
  Slider s{ItemKind(m->itemRecord) == ITEM_KIND_VSLIDER,
           AttrF(m, ATTR_VALUE),
           AttrF(m, 12),
           AttrF(m, 13),
           std::fabs(AttrF(m, 14)),
           AttrF(m, 15),
           std::fabs(AttrF(m, 17)),
           ItemAttr(m, 16)};
  // With no page size given, a press beside the thumb moves by one step.
  if (s.page == 0) s.page = s.step;
  s.least = std::clamp<std::int32_t>(s.least, 0, 32767);
  return s;
}

std::int32_t SliderDraw(ItemMessage* m) {
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return 0;
  FrameRequest r = ItemFrameRequest(m);
  if (DrawItemFrame(&r) != 0) {
    r.x0 = ClampS16(r.x0 - 1);
    r.y0 = ClampS16(r.y0 - 1);
    r.x1 = ClampS16(r.x1 + 1);
    r.y1 = ClampS16(r.y1 + 1);
  }
  const Slider s = ReadSlider(m);
  const int length = s.vertical ? r.y1 - r.y0 + 1 : r.x1 - r.x0 + 1;
  if (length < 1) return 0;
  const int thumb = std::min(s.Thumb(length), length);
  const double range = s.Range();
  const double value = std::clamp(s.value, s.Lower(), s.Upper());
  // The thumb travels over the track less its own length. For 25 in 0 to 100, length 200 and thumb
  // 20, the position is 45; with minimum 100 and maximum 0 it is 135.
  double p = range != 0 ? std::trunc((value - s.minimum) * (length - thumb) / range) : 0;
  if (!std::isfinite(p)) p = 0;
  const int position = static_cast<int>(std::clamp(p, 0.0, static_cast<double>(length)));
  // The band starts at zero, or at the lower bound when the whole range is positive. For -50 to 50
  // on 200 pixels `base` is 100; for -100 to -20 the zero lies off the track and is clamped to
  // 199.
  const double reference = s.Lower() > 0 ? std::trunc(s.Lower()) : 0;
  double b = range != 0 ? std::trunc((reference - s.minimum) / range * length) : 1;
  if (!std::isfinite(b)) b = 1;
  const int base = static_cast<int>(std::clamp(b, 1.0, std::max(1.0, static_cast<double>(length - 1))));
  ScrollBarRequest bar{r.x0, r.y0, r.x1, r.y1, MapColourIndex(COLOUR_SCROLL_THUMB), r.fillColour};
  if (s.vertical) {
    // Positions count up from the bottom while the bar's offsets count down from the top, hence
    // the flip: position 45 with thumb 20 on 200 pixels covers 135 to 154.
    DrawVerticalScrollBar(&bar, length - position - thumb, length - position - 1);
  } else {
    DrawHorizontalScrollBar(&bar, position, position + thumb - 1);
  }
  // The band from the reference point to the thumb, along the axis.
  int from = 0, to = -1;
  // When the reference point lies under the thumb neither case applies, and `to` stays below
  // `from`, so no band is drawn. With base 100, position 45 and thumb 20 the band runs from 65 to
  // 100.
  if (base < position) {
    from = base;
    to = position - 1;
  } else if (base > position + thumb - 1) {
    from = position + thumb;
    to = base;
  }
  if (to >= from) {
    const std::int16_t kind = (flags & GRID_PLAIN_PALETTE) != 0 ? DRAW_RECTANGLES_PLAIN : DRAW_RECTANGLES;
    if (s.vertical) {
      QueueRectangle(ClampS16(r.x0 + 1), ClampS16(r.y1 - to), ClampS16(r.x1 - 1), ClampS16(r.y1 - from),
                     static_cast<std::uint8_t>(r.textColour), kind);
    } else {
      QueueRectangle(ClampS16(r.x0 + from), ClampS16(r.y0 + 1), ClampS16(r.x0 + to), ClampS16(r.y1 - 1),
                     static_cast<std::uint8_t>(r.textColour), kind);
    }
  }
  return 0;
}

std::int32_t SliderEvent(ItemMessage* m) {
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  // Sliders take no keys: enabled or not, they hand them back to the world.
  if ((flags & ITEM_FLAG_DISABLED) != 0 || e->code == DIALOGUE_EVENT_KEY) {
    if (e->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
    return 0;
  }
  const Slider s = ReadSlider(m);
  const double range = s.Range();
  const int span = s.vertical ? m->y1 - m->y0 : m->x1 - m->x0;
  const int thumb = s.Thumb(span);
  const int half = thumb >> 1;
  // The thumb's centre along the axis, so that presses can be compared with it. For 25 in 0 to
  // 100, span 200 and thumb 20, it is 45 + 10 = 55.
  double q = range != 0 ? std::trunc((s.value - s.minimum) / range * (span - thumb) + half) : half;
  if (!std::isfinite(q)) q = half;
  const double centre = s.vertical ? m->y1 - q : m->x0 + q;
  const int a = s.vertical ? e->y : e->x;
  const bool dragging = TestItemState(STATE_DRAGGING) != 0;
  double next = s.value;
  // Beside the thumb, a press or a repeat moves one page towards the pointer, so holding the
  // button pages on until the thumb arrives. On the thumb only a fresh press starts a drag; a
  // repeat there does nothing.
  if ((e->code == DIALOGUE_EVENT_PRESS || e->code == DIALOGUE_EVENT_REPEAT) && FirstButton(e) && !dragging) {
    double change = 0;
    if (a > centre + half) {
      change = s.vertical ? -s.page : s.page;
    } else if (a < centre - half) {
      change = s.vertical ? s.page : -s.page;
    } else if (e->code == DIALOGUE_EVENT_PRESS) {
      SetItemState(STATE_DRAGGING);
      PointerCaptured = true;
      RedrawItem();
    }
    // On a reversed slider, going towards the maximum means a smaller value, so the change is
    // subtracted.
    next = s.minimum < s.maximum ? s.value + change : s.value - change;
  } else if ((e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK) && dragging) {
    EndDrag();
    RedrawItem();
    ActionOnRelease(flags);
    return 0;
  } else if (e->code == DIALOGUE_EVENT_MOVE && (e->buttons & 1) != 0 && dragging) {
    // Where the thumb would start if its middle lay under the pointer.
    const double t = s.vertical ? m->y1 - a - half : a - half - m->x0;
    const double travel = span - thumb + 1;
    if (s.step != 0 && travel != 0) {
      // Snaps to whole steps counted from the minimum. With t = 90, travel 181, range 100 and step
      // 5, 9.94 is cut to 9 and the value becomes minimum + 45. A step of 0 leaves the value alone
      // during a drag.
      const double steps = std::trunc(t / travel * range / s.step);
      if (std::isfinite(steps)) next = steps * s.step + s.minimum;
    }
  }
  // This also pulls in a stored value that lay outside the bounds, which then counts as a change.
  next = std::clamp(next, s.Lower(), s.Upper());
  if (next == s.value) return 0;
  SetItemAttrFloat(m->itemRecord, ATTR_VALUE, static_cast<float>(next));
  // During a drag the action waits for the release; a page move has no such end and acts at once.
  if (TestItemState(STATE_DRAGGING) == 0) ActionOnRelease(flags);
  RedrawItem();
  return ITEM_VALUE_CHANGED;
}

}  // namespace

std::int32_t ColourGridHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      return GridDraw(m);
    case ITEM_MSG_OPEN:
      AddItemHitRect(m, POINTER_KEEP, GRID_MASK);
      return 0;
    case ITEM_MSG_EVENT:
      return GridEvent(m);
    default:
      return 0;
  }
}

std::int32_t SliderHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      return SliderDraw(m);
    case ITEM_MSG_OPEN:
      AddItemHitRect(m, POINTER_KEEP, SLIDER_MASK);
      return 0;
    case ITEM_MSG_EVENT:
      return SliderEvent(m);
    case ITEM_MSG_FOCUS:
      // Losing the focus in mid-drag ends the drag just as a release does, but without the action.
      if (m->parameter.focus.direction == FOCUS_LOSE) EndDrag();
      return 0;
    default:
      return 0;
  }
}
