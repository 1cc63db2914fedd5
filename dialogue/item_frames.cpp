// Item frames and bevels.
#include "dialogue/item_frames.h"

#include "dialogue/colour_filters.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/item_messages.h"
#include "display_list.h"
#include "render/draw_2d.h"
#include "render/display_lists.h"

namespace {

using I16 = std::int16_t;

// Paints an item's background and border as rectangles in display list 0 and works out the room
// left inside. DrawItemFrame fills first, lays the edges of the chosen style over the fill, then
// shrinks the caller's request. BorderWidth is the single source for that shrinking and for
// growing a rectangle back, so it has to stay in step with the edges drawn for each style.
// Requests usually come from ItemFrameRequest, which reads the rectangle from the message and the
// colours and flags from the record.
I16 Add(I16 v, int d) { return static_cast<I16>(v + d); }

std::uint8_t Palette(std::int32_t colour) { return static_cast<std::uint8_t>(MapColourIndex(colour)); }

// One-pixel lines of a frame are rectangles of list 0.
void Edge(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  QueueRectangle(static_cast<I16>(x0), static_cast<I16>(y0), static_cast<I16>(x1), static_cast<I16>(y1), colour,
                 DRAW_RECTANGLES);
}

int BorderWidth(std::uint32_t flags) {
  // One pixel more than the edges take, so that fill shows between border and content: the bevel
  // draws one ring and counts 2, the others draw two rings and count 3. Style 0 has a width only
  // when inset.
  switch (flags & FRAME_STYLE_MASK) {
    case FRAME_STYLE_BEVEL:
      return 2;
    case FRAME_STYLE_OUTLINED:
    case FRAME_STYLE_DOUBLE:
      return 3;
    default:
      return (flags & FRAME_INSET) != 0 ? 3 : 0;
  }
}

// A negative `by` grows the rectangle. Nothing stops the sides from crossing: 0 to 2 shrunk by 3
// becomes 3 to -1, so users of the result must cope with x1 < x0.
void Shrink(FrameRequest* r, int by) {
  r->x0 = Add(r->x0, by);
  r->y0 = Add(r->y0, by);
  r->x1 = Add(r->x1, -by);
  r->y1 = Add(r->y1, -by);
}

}  // namespace

void QueueFrameFill(I16 x0, I16 y0, I16 x1, I16 y1, std::uint16_t colour, std::uint32_t flags) {
  QueueRectangle(x0, y0, x1, y1, static_cast<std::uint8_t>(colour),
                 (flags & FRAME_PLAIN_PALETTE) != 0 ? DRAW_RECTANGLES_PLAIN : DRAW_RECTANGLES);
}

void QueueLine(I16 x0, I16 y0, I16 x1, I16 y1, std::uint8_t colour) {
  QueueLineRecord(x0, y0, x1, y1, colour, FRAME_LIST);
}

void QueueCross(I16 x0, I16 y0, I16 x1, I16 y1, std::int32_t colour) {
  std::uint8_t c = Palette(colour);
  QueueLine(x0, y0, x1, y1, c);
  QueueLine(x1, y0, x0, y1, c);
}

std::int16_t InsetFrameRect(FrameRequest* r) {
  int w = BorderWidth(r->flags);
  Shrink(r, w);
  return w != 0 ? 1 : 0;
}

std::int16_t OutsetFrameRect(FrameRequest* r) {
  // Exactly undoes InsetFrameRect while the flags stay the same; DrawFieldLabel relies on this to
  // draw a frame around a field it has already measured.
  int w = BorderWidth(r->flags);
  Shrink(r, -w);
  return w != 0 ? 1 : 0;
}

void FillFrame(const FrameRequest* r) {
  // Fill colour 0 paints nothing, and what was drawn below stays visible, unless the flags ask for
  // the crossed panel.
  if (r->fillColour != 0) {
    QueueFrameFill(r->x0, r->y0, r->x1, r->y1, r->fillColour, r->flags);
  } else if ((r->flags & FRAME_EMPTY_CROSSED) != 0) {
    QueueFrameFill(r->x0, r->y0, r->x1, r->y1, MapColourIndex(COLOUR_EMPTY_FILL), r->flags);
    QueueCross(r->x0, r->y0, r->x1, r->y1, COLOUR_EMPTY_CROSS);
  }
}

std::int16_t DrawItemFrame(FrameRequest* r) {
  const int x0 = r->x0, y0 = r->y0, x1 = r->x1, y1 = r->y1;
  const std::uint32_t flags = r->flags;
  // This ring lies one pixel outside the rectangle, with its corner pixels left out, and is drawn
  // for every style, plain items included.
  if ((flags & ITEM_FLAG_DEFAULT) != 0) {
    Edge(x0, y0 - 1, x1, y0 - 1, 1);
    Edge(x1 + 1, y0, x1 + 1, y1, 1);
    Edge(x0, y1 + 1, x1, y1 + 1, 1);
    Edge(x0 - 1, y0, x0 - 1, y1, 1);
  }
  const std::uint32_t style = flags & FRAME_STYLE_MASK;
  const bool inset = (flags & FRAME_INSET) != 0;
  const bool disabled = (flags & ITEM_FLAG_DISABLED) != 0;
  // A plain item is filled even with colour 0, unlike in FillFrame, and its rectangle is left as
  // it was.
  if (style == 0 && !inset) {
    QueueFrameFill(r->x0, r->y0, r->x1, r->y1, r->fillColour, flags);
    return 0;
  }
  FillFrame(r);
  switch (style) {
    case FRAME_STYLE_BEVEL: {
      std::uint8_t light = Palette(disabled ? COLOUR_DISABLED : inset ? COLOUR_INSET_LIGHT : COLOUR_BEVEL_LIGHT);
      std::uint8_t dark = Palette(disabled ? COLOUR_DISABLED : inset ? COLOUR_INSET_DARK : COLOUR_BEVEL_DARK);
      // The two forms differ in the top right pixel: the raised form's dark edge covers it, while
      // the inset form's dark edge starts a row lower and leaves it light.
      if (!inset) {
        Edge(x0, y0, x1, y0, light);
        Edge(x0, y0, x0, y1, light);
        Edge(x0, y1, x1, y1, dark);
        Edge(x1, y0, x1, y1, dark);
      } else {
        Edge(x0, y0, x1, y0, light);
        Edge(x0, y0, x0, y1 - 1, light);
        Edge(x0, y1, x1, y1, dark);
        Edge(x1, y0 + 1, x1, y1, dark);
      }
      break;
    }
    case FRAME_STYLE_OUTLINED: {
      std::uint8_t outline = Palette(disabled ? COLOUR_DISABLED : inset ? 266 : COLOUR_OUTLINE);
      // When disabled, the inner ring takes the fill colour and disappears, leaving only the
      // outline.
      std::uint8_t light = disabled ? static_cast<std::uint8_t>(r->fillColour) : Palette(inset ? 264 : 261);
      std::uint8_t dark = disabled ? static_cast<std::uint8_t>(r->fillColour) : Palette(inset ? 265 : 262);
      Edge(x0, y0, x1, y0, outline);
      Edge(x0, y1, x1, y1, outline);
      Edge(x0, y0, x0, y1, outline);
      Edge(x1, y0, x1, y1, outline);
      Edge(x0 + 1, y0 + 1, x1 - 1, y0 + 1, light);
      Edge(x0 + 1, y0 + 1, x0 + 1, y1 - 1, light);
      Edge(x0 + 1, y1 - 1, x1 - 1, y1 - 1, dark);
      Edge(x1 - 1, y0 + 1, x1 - 1, y1 - 1, dark);
      break;
    }
    case FRAME_STYLE_DOUBLE:
      // This style looks at neither the inset nor the disabled flag; its four colours are fixed.
      Edge(x0, y0, x1, y0, Palette(267));
      Edge(x0, y0, x0, y1, Palette(267));
      Edge(x0 + 1, y0 + 1, x1 - 1, y0 + 1, Palette(269));
      Edge(x0 + 1, y0 + 1, x0 + 1, y1 - 1, Palette(269));
      Edge(x0 + 1, y1, x1, y1, Palette(268));
      Edge(x1, y0 + 1, x1, y1, Palette(268));
      Edge(x0 + 2, y1 - 1, x1 - 1, y1 - 1, Palette(270));
      Edge(x1 - 1, y0 + 2, x1 - 1, y1 - 2, Palette(270));
      break;
    default:  // style 0, inset
      // Two outlines, the second shifted one pixel right and down, drawn in order so that the
      // later lines cover the earlier where they meet. Style 0 without inset has already returned
      // above.
      Edge(x0, y0, x1, y0, Palette(275));
      Edge(x0, y0, x0, y1 - 1, Palette(275));
      Edge(x0, y1 - 1, x1 - 1, y1 - 1, Palette(277));
      Edge(x1 - 1, y0 + 2, x1 - 1, y1 - 1, Palette(277));
      Edge(x0 + 1, y0 + 1, x1, y0 + 1, Palette(276));
      Edge(x0 + 1, y0 + 1, x0 + 1, y1 - 2, Palette(276));
      Edge(x0, y1, x1, y1, Palette(276));
      Edge(x1, y0 + 1, x1, y1, Palette(276));
      break;
  }
  // The edges above used the copies taken at the start; from here on the request holds the content
  // rectangle.
  InsetFrameRect(r);
  return 1;
}

void QueueOutline(const FrameRequest& r, std::uint8_t colour) {
  Edge(r.x0, r.y0, r.x1, r.y0, colour);
  Edge(r.x0, r.y1, r.x1, r.y1, colour);
  Edge(r.x0, r.y0, r.x0, r.y1, colour);
  Edge(r.x1, r.y0, r.x1, r.y1, colour);
}

FrameRequest ItemFrameRequest(const ItemMessage* m) {
  // A snapshot: later changes to the record's flags don't reach it, so callers that update the
  // selected bit do so before asking for it.
  return FrameRequest{m->x0,
                      m->y0,
                      m->x1,
                      m->y1,
                      MapColourIndex(GetItemAttrInt(m->itemRecord, ATTR_TEXT_COLOUR)),
                      MapColourIndex(GetItemAttrInt(m->itemRecord, ATTR_FILL_COLOUR)),
                      static_cast<std::uint32_t>(GetItemAttrInt(m->itemRecord, ATTR_FLAGS))};
}
