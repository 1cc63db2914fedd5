// Buttons, toggles, frames and choice items: the group frame, the push
// button, the two-value toggle, the cycler, the radio button and check box,
// and the notebook pair of page and tab; and the dialogue records' own frame.
#include <algorithm>

#include "dialogue/colour_filters.h"
#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_frames.h"
#include "dialogue/item_kinds.h"
#include "dialogue/item_labels.h"
#include "display_list.h"
#include "engine/engine_settings.h"
#include "render/draw_2d.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

namespace {

using I16 = std::int16_t;

// Draws and runs the clickable dialogue items. A handler receives each message and switches on its
// code: open registers a hit rectangle, event changes the record, draw paints from it. State lives
// in the item's record, as the flags and ATTR_VALUE, so a change is written there first and
// RedrawItem is called after it. For toggles, markers, tabs and pages, ATTR_VALUE is compared with
// attribute 12 to decide whether the item is on; toggles and markers then copy the answer into the
// selected flag. Outside the records, the only state kept here is the two double-press filters.
constexpr std::uint32_t PAGE_HIDDEN_BITS = ITEM_FLAG_HIDDEN | ITEM_FLAG_CLOSED_GROUP;
constexpr std::uint32_t KEEP_COLOURS = 0x4;
constexpr std::uint16_t BUTTON_MASK_PRESS_ONLY = DIALOGUE_EVENT_PRESS;
constexpr std::uint16_t BUTTON_MASK = 574;
constexpr std::uint16_t TOGGLE_MASK_FOLLOWING = 542;
constexpr std::uint16_t TOGGLE_MASK = 536;
constexpr std::uint16_t CHOICE_MASK = 520;
// Placement bits that MarkerDraw puts into the marker's request in place of the item's own.
constexpr std::uint32_t MARKER_PLACEMENT = 0xD00000;
constexpr int MARKER_GAP = 4;

// Writes the record only. A FrameRequest built earlier still holds the old flags, so callers write
// first and build the request, or redraw, afterwards.
void SetFlags(ItemMessage* m, std::uint32_t flags) {
  SetItemAttrInt(m->itemRecord, ATTR_FLAGS, static_cast<std::int32_t>(flags));
}

// Leaves the record alone when the bit already has the wanted value, which lets the draw paths
// call it every time.
void SetSelected(ItemMessage* m, bool on) {
  std::uint32_t flags = ItemFlagsOf(m);
  std::uint32_t want = on ? (flags | ITEM_FLAG_SELECTED) : (flags & ~ITEM_FLAG_SELECTED);
  if (want != flags) SetFlags(m, want);
}

// A selected look: the colours exchanged unless the flags have 4, and the
// inset look inverted on a framed item.
void SelectedLook(FrameRequest* r) {
  if ((r->flags & KEEP_COLOURS) == 0) std::swap(r->textColour, r->fillColour);
  // Only for a nonzero style: with style 0, turning the inset bit on would make DrawItemFrame draw
  // its inset border around an item that has none.
  if ((r->flags & FRAME_STYLE_MASK) != 0) r->flags ^= FRAME_INSET;
}

// The order matters: DrawItemFrame shrinks the request to the content rectangle, and the label is
// then placed inside that.
void DrawFramedLabel(ItemMessage* m, FrameRequest* r) {
  DrawItemFrame(r);
  DrawItemLabel(r, m->itemRecord, ATTR_NAME);
}

// Disabled items take no event; their keys go back to the world.
bool Disabled(std::uint32_t flags, const DialogueEvent* e) {
  if ((flags & ITEM_FLAG_DISABLED) == 0) return false;
  if (e->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
  return true;
}

// One filter serves all items of kind 6 and the next all items of kind 7, so the time is measured
// between presses on the kind, not on a single item.
DoublePressFilter g_button_presses;
DoublePressFilter g_toggle_presses;

// ---- Kind 5 ------------------------------------------------------------------

void Band(int x0, int y0, int x1, int y1, std::uint16_t colour, std::int16_t kind) {
  // Corners are inclusive, so a band with x0 equal to x1 is one pixel wide. Coordinates are
  // clamped to 16 bits, and only the low byte of the colour is used.
  QueueRectangle(ClampS16(x0), ClampS16(y0), ClampS16(x1), ClampS16(y1), static_cast<std::uint8_t>(colour), kind);
}

void GroupFrameDraw(ItemMessage* m) {
  // Paints the inside, then a border ATTR_VALUE pixels thick, then the title over the top edge, so
  // that the title's background covers the border behind it.
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return;
  FrameRequest r = ItemFrameRequest(m);
  int x0 = m->x0, y0 = m->y0, x1 = m->x1, y1 = m->y1;
  int t = ItemAttr(m, ATTR_VALUE);
  // The border can't be thicker than half the frame. A 10 by 6 frame asking for 8 gets min(8, 5,
  // 3) = 3.
  t = std::min({t, (x1 - x0 + 1) >> 1, (y1 - y0 + 1) >> 1});
  const std::int16_t kind = (flags & FRAME_PLAIN_PALETTE) != 0 ? DRAW_RECTANGLES_PLAIN : DRAW_RECTANGLES;
  const int inner = std::max(t, 0);
  Band(x0 + inner, y0 + inner, x1 - inner, y1 - inner, r.fillColour, kind);
  // Without a border there is no title either.
  if (t < 1) return;
  const std::uint32_t style = flags & FRAME_STYLE_MASK;
  const bool inset = (flags & FRAME_INSET) != 0;
  if (style == 0 && inset) {
    if (x1 - x0 + 1 >= 2 && y1 - y0 + 1 >= 2) {
      // Fixed palette indexes, not passed through MapColourIndex as the bevel's colours are.
      constexpr std::uint16_t dark = 8, light = 15;
      Band(x0, y0, x1, y0, dark, DRAW_RECTANGLES);
      Band(x0, y0 + 1, x0, y1, dark, DRAW_RECTANGLES);
      Band(x0 + 1, y1, x1, y1, light, DRAW_RECTANGLES);
      Band(x1, y0 + 1, x1, y1 - 1, light, DRAW_RECTANGLES);
      // Distance of the inner ring from the edge: 1 for a thickness of 1 or 2, and 3 for 4. The
      // outer ring is dark at top and left and light at bottom and right; the inner one is the
      // other way round. Rows between the two are left unpainted.
      const int u = t == 1 ? 1 : t - 1;
      Band(x1 - u, y0 + u + 1, x1 - u, y1 - u, dark, DRAW_RECTANGLES);
      Band(x0 + u + 1, y1 - u, x1 - u, y1 - u, dark, DRAW_RECTANGLES);
      Band(x0 + u, y0 + u, x1 - u, y0 + u, light, DRAW_RECTANGLES);
      Band(x0 + u, y0 + u, x0 + u, y1 - u, light, DRAW_RECTANGLES);
    }
  } else if (style == FRAME_STYLE_BEVEL) {
    const std::uint16_t light = MapColourIndex(inset ? COLOUR_INSET_LIGHT : COLOUR_BEVEL_LIGHT);
    const std::uint16_t dark = MapColourIndex(inset ? COLOUR_INSET_DARK : COLOUR_BEVEL_DARK);
    int bx0 = x0, by0 = y0, bx1 = x1, by1 = y1;
    // Each pass draws one ring and moves one pixel inwards. The four bands share no pixel: the
    // left one takes both its corners, and the right one stops short of top and bottom.
    for (int ring = 0; ring < t; ++ring) {
      Band(bx0, by0, bx0, by1, light, DRAW_RECTANGLES);
      Band(bx0 + 1, by0, bx1, by0, light, DRAW_RECTANGLES);
      Band(bx0 + 1, by1, bx1, by1, dark, DRAW_RECTANGLES);
      Band(bx1, by0 + 1, bx1, by1 - 1, dark, DRAW_RECTANGLES);
      --bx1;
      --by1;
      if (bx1 <= bx0 + 1 || by1 <= by0 + 1) break;
      ++bx0;
      ++by0;
    }
  } else {
    // The remaining styles, and style 0 without inset, get a flat border in the text colour.
    Band(x0, y0, x1, y0 + t - 1, r.textColour, kind);
    Band(x0, y1 - t + 1, x1, y1, r.textColour, kind);
    Band(x0, y0 + t - 1, x0 + t - 1, y1 - t + 1, r.textColour, kind);
    Band(x1 - t + 1, y0 + t - 1, x1, y1 - t + 1, r.textColour, kind);
  }
  const char* title = GetItemAttrString(m->itemRecord, ATTR_NAME);
  if (title == nullptr) return;
  int w = 0, h = 0;
  GetFontMetrics(ItemFont(m), &w, &h);
  // The title starts one character in from the left and is centred on the top edge. With a 6 by 8
  // font, x0 = 10 and y0 = 20 it starts at 16, 16. Four characters then need a patch from 13 to
  // 43, half a character wider on both sides.
  const int x = x0 + w, y = y0 - (h >> 1);
  // Counts shown characters, so a hot-key mark doesn't widen the patch.
  const int n = TextCharCount(title);
  Band(x - (w >> 1), y, x + w * n + (w >> 1), y + h, r.fillColour, kind);
  DrawTextLine(ClampS16(x), ClampS16(y), ItemFont(m), static_cast<std::uint8_t>(r.textColour), LABEL_LINE_LIMIT, title,
               true);
}

// ---- Kind 6 ------------------------------------------------------------------------

std::int32_t ButtonEvent(ItemMessage* m) {
  // Works out the new flags in `next` and writes them once at the end. The result is
  // ITEM_VALUE_CHANGED when the selected bit changed or the button was activated by a release or a
  // hot key.
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  // Tested before the filter, so a press on a disabled button isn't remembered as the first of a
  // pair.
  if (Disabled(flags, e)) return 0;
  if (FilterDoublePress(&g_button_presses, flags, e)) return 0;
  const std::uint32_t effect = flags & EFFECT_MASK;
  std::uint32_t next = flags;
  std::int32_t result = 0;
  const bool leftHeld = (e->buttons & 1) != 0;
  if ((e->code == DIALOGUE_EVENT_PRESS || e->code == DIALOGUE_EVENT_REPEAT) && FirstButton(e)) {
    // This effect asks for the action on the press itself, and again on each repeat, and never
    // touches the selected look.
    if (effect == ITEM_FLAG_EFFECT_PRESS) {
      RequestDialogueAction();
      return 0;
    }
    // With all effect bits set the button latches and a press flips it; otherwise a press only
    // selects it, and release or leave clears it again.
    next = effect == EFFECT_MASK ? next ^ ITEM_FLAG_SELECTED : next | ITEM_FLAG_SELECTED;
  } else if (e->code == DIALOGUE_EVENT_ENTER) {
    // Either the button lights up whenever the pointer enters, or only when the pointer comes in
    // with the left button already held.
    if ((flags & ITEM_FLAG_FOCUS_ON_ANY_EVENT) != 0 ||
        ((flags & ITEM_FLAG_FOCUS_ON_FIRST_BUTTON) != 0 && leftHeld)) {
      next |= ITEM_FLAG_SELECTED;
    }
  } else if (e->code == DIALOGUE_EVENT_LEAVE) {
    next &= ~ITEM_FLAG_SELECTED;
  } else if (LeftRelease(e)) {
    // A button that follows the pointer stays lit after the release, since the pointer is still
    // over it; leaving clears it.
    if ((flags & ITEM_FLAG_FOCUS_ON_ANY_EVENT) == 0) next &= ~ITEM_FLAG_SELECTED;
    result = ITEM_VALUE_CHANGED;
    ActionOnRelease(flags);
  } else if (HotKeyActivation(e)) {
    if (effect == ITEM_FLAG_EFFECT_PRESS) {
      RequestDialogueAction();
      return 0;
    }
    if ((flags & ITEM_FLAG_SELECTED) == 0) {
      // The press shows for a moment before the action runs.
      SetFlags(m, flags | ITEM_FLAG_SELECTED);
      RedrawItem();
      // Sends out the pressed look before the flags are restored; otherwise the second redraw
      // would follow with nothing shown between. As the old flags are back, `next` still equals
      // `flags` and the write at the end is skipped.
      FlushDialogueDrawing();
      SetFlags(m, flags);
      RedrawItem();
    }
    result = ITEM_VALUE_CHANGED;
    ActionOnRelease(flags);
  } else if (e->code == DIALOGUE_EVENT_KEY) {
    // A hot-key activation was taken by the branch above, so only ordinary keys get here.
    ReturnKeyToWorld();
  }
  if (next != flags) {
    SetFlags(m, next);
    RedrawItem();
    return ITEM_VALUE_CHANGED;
  }
  return result;
}

// ---- Kind 7 -------------------------------------------------------------------

std::int32_t ToggleEvent(ItemMessage* m) {
  // The change of value and the action are separate steps: a press or hot key changes the value,
  // while the action waits for the release. That is why this doesn't end in ValueChanged, which
  // would do both together.
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  if (Disabled(flags, e)) return 0;
  if (FilterDoublePress(&g_toggle_presses, flags, e)) return 0;
  const std::int32_t on = ItemAttr(m, 12), off = ItemAttr(m, 13), value = ItemAttr(m, ATTR_VALUE);
  std::int32_t next = value;
  // In this mode the value follows the pointer, on while it is over the item and off when it
  // leaves, and presses don't flip it.
  if ((flags & ITEM_FLAG_FOCUS_ON_ANY_EVENT) != 0) {
    if (e->code == DIALOGUE_EVENT_ENTER) next = on;
    if (e->code == DIALOGUE_EVENT_LEAVE) next = off;
  } else if (LeftPress(e) || HotKeyActivation(e)) {
    // Any value other than `on` goes to `on`: with on = 1, off = 0 and a stored 7, a press gives
    // 1.
    next = value == on ? off : on;
  }
  if (LeftRelease(e)) ActionOnRelease(flags);
  if (OtherKey(e)) ReturnKeyToWorld();
  if (next == value) return 0;
  SetItemAttrInt(m->itemRecord, ATTR_VALUE, next);
  SetSelected(m, next == on);
  RedrawItem();
  return ITEM_VALUE_CHANGED;
}

// ---- Kind 14 ------------------------------------------------------------------

std::int32_t CyclerDraw(ItemMessage* m) {
  // The name holds one line of text per value; the line shown is the value's distance from
  // attribute 12, counted from 0.
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return 0;
  FrameRequest r = ItemFrameRequest(m);
  DrawItemFrame(&r);
  const char* text = GetItemAttrString(m->itemRecord, ATTR_NAME);
  if (text == nullptr) return 1;
  const std::int32_t lo = ItemAttr(m, 12), hi = ItemAttr(m, 13);
  // The value is clamped for drawing only. With lo = 1, hi = 3 and a value of 5 the index is 2,
  // the third line. The difference is taken in 64 bits because hi - lo may not fit in 32. If hi is
  // below lo the index is negative and the first line is shown.
  const std::int64_t index = std::int64_t{std::min(hi, std::max(ItemAttr(m, ATTR_VALUE), lo))} - lo;
  const char* p = text;
  for (std::int64_t i = 0; i < index; ++i) {
    while (*p != 0 && *p != LINE_BREAK) ++p;
    if (*p == 0) return 0;  // no such line: nothing beyond the text is read
    ++p;
  }
  char line[256];
  // Cuts a longer line to 255 characters and a terminator.
  CopyTextLine(p, line, sizeof line);
  DrawItemText(&r, line, ItemFont(m));
  return 0;
}

std::int32_t CyclerEvent(ItemMessage* m) {
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0 || Disabled(flags, e) || !LeftPress(e)) return 0;
  const std::int32_t lo = ItemAttr(m, 12), hi = ItemAttr(m, 13), value = ItemAttr(m, ATTR_VALUE);
  // Added in 64 bits, so a step near the end of the 32-bit range can't overflow before the limits
  // are tested.
  std::int64_t next = std::int64_t{value} + ItemAttr(m, 14);
  // Passing one end lands exactly on the other; the excess isn't carried over. From 8 in 0 to 9, a
  // step of 5 gives 0, not 3. A negative step from the lowest value gives the highest.
  if (next < lo) next = hi;
  if (next > hi) next = lo;
  // True for a step of 0 or a range of one value: no redraw and no action.
  if (next == value) return 0;
  SetItemAttrInt(m->itemRecord, ATTR_VALUE, static_cast<std::int32_t>(next));
  return ValueChanged(flags);
}

// ---- Kinds 19 and 20 ---------------------------------------------------------------

std::int32_t MarkerDraw(ItemMessage* m, bool radio) {
  if ((ItemFlagsOf(m) & ITEM_FLAG_HIDDEN) != 0) return 0;
  // Worked out anew at each draw, so a value set elsewhere also shows. SetSelected comes before
  // ItemFrameRequest so that the request carries the new bit.
  const bool on = ItemAttr(m, ATTR_VALUE) == ItemAttr(m, 12);
  SetSelected(m, on);
  FrameRequest r = ItemFrameRequest(m);
  DrawItemFrame(&r);
  const int sprite = radio ? (on ? SPRITE_RADIO_ON : SPRITE_RADIO_OFF) : (on ? SPRITE_CHECK_ON : SPRITE_CHECK_OFF);
  // A copy, because the label drawn afterwards needs the item's own placement flags. Clearing
  // PLACE_SCALED keeps DrawItemSprite from stretching the marker over the item.
  FrameRequest marker = r;
  marker.flags = (r.flags & ~PLACE_SCALED) | MARKER_PLACEMENT;
  DrawItemSprite(&marker, sprite);
  int w = 0, h = 0;
  GetSpriteSize(sprite, &w, &h);
  // The label starts after the marker: content from 10 and a sprite 12 wide give 10 + 12 + 4 = 26.
  // If the sprite isn't found, w stays 0 and only the gap is added.
  r.x0 = ClampS16(r.x0 + w + MARKER_GAP);
  DrawItemLabel(&r, m->itemRecord, ATTR_NAME);
  return 0;
}

std::int32_t MarkerEvent(ItemMessage* m, bool radio) {
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  if (Disabled(flags, e)) return 0;
  if (OtherKey(e)) ReturnKeyToWorld();
  if (!LeftPress(e) && !HotKeyActivation(e)) return 0;
  const std::int32_t own = ItemAttr(m, 12), value = ItemAttr(m, ATTR_VALUE);
  std::int32_t next = value;
  // A radio button can only choose its own value, so pressing the chosen one does nothing. A check
  // box goes back and forth between attributes 12 and 13, and any third value goes to 12.
  if (radio) {
    next = own;
  } else {
    next = value == own ? ItemAttr(m, 13) : own;
  }
  if (next == value) return 0;
  SetItemAttrInt(m->itemRecord, ATTR_VALUE, next);
  SetSelected(m, next == own);
  return ValueChanged(flags);
}

// ---- Kinds 26 and 27 ------------------------------------------------------------

void ApplyPageVisibility(ItemMessage* m) {
  // Both hidden bits are derived from the value alone, set or cleared together, so a hidden bit
  // put on a page by other means doesn't last past this call.
  std::uint32_t flags = ItemFlagsOf(m) & ~PAGE_HIDDEN_BITS;
  if (ItemAttr(m, ATTR_VALUE) != ItemAttr(m, 12)) flags |= PAGE_HIDDEN_BITS;
  if (flags != ItemFlagsOf(m)) SetFlags(m, flags);
}

void TabDraw(ItemMessage* m) {
  std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return;
  FrameRequest r = ItemFrameRequest(m);
  r.flags &= ~(FRAME_INSET | FRAME_STYLE_BEVEL);
  std::uint16_t highlight = MapColourIndex(COLOUR_TAB_HIGHLIGHT);
  std::uint16_t shadow = MapColourIndex(COLOUR_TAB_SHADOW);
  std::uint16_t outline = MapColourIndex(COLOUR_OUTLINE);
  // A disabled tab's highlight vanishes into its fill, and its shadow takes the text colour.
  if ((flags & ITEM_FLAG_DISABLED) != 0) {
    highlight = r.fillColour;
    shadow = r.textColour;
    outline = MapColourIndex(COLOUR_DISABLED);
  }
  // The current tab reaches further down. With y1 = 20 its fill ends at 20 and its side shading at
  // 19, while for other tabs both end at 18.
  const int s = ItemAttr(m, ATTR_VALUE) == ItemAttr(m, 12) ? 1 : 0;
  const int x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1, b = y1 - 2;
  Band(x0 + 2, y0 + 2, x1 - 2, b + 2 * s, r.fillColour, DRAW_RECTANGLES);
  Band(x0, y0 + 2, x0, b, outline, DRAW_RECTANGLES);
  Band(x0 + 2, y0, x1 - 2, y0, outline, DRAW_RECTANGLES);
  Band(x1, y0 + 2, x1, b, outline, DRAW_RECTANGLES);
  // The outline's straight lines stop two pixels short of the upper corners; this pixel and the
  // next one join them into cut corners.
  Band(x0 + 1, y0 + 1, x0 + 1, y0 + 1, outline, DRAW_RECTANGLES);
  Band(x1 - 1, y0 + 1, x1 - 1, y0 + 1, outline, DRAW_RECTANGLES);
  Band(x0 + 1, y0 + 2, x0 + 1, b + s, highlight, DRAW_RECTANGLES);
  Band(x0 + 2, y0 + 1, x1 - 2, y0 + 1, highlight, DRAW_RECTANGLES);
  Band(x1 - 1, y0 + 2, x1 - 1, b + s, shadow, DRAW_RECTANGLES);
  r.flags = (r.flags & ~PLACE_HORIZONTAL_MASK) | PLACE_LEFT;
  DrawItemLabel(&r, m->itemRecord, ATTR_NAME);
}

std::int32_t TabEvent(ItemMessage* m) {
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  if (Disabled(flags, e)) return 0;
  if (OtherKey(e)) ReturnKeyToWorld();
  if (!LeftPress(e) && !HotKeyActivation(e)) return 0;
  const std::int32_t own = ItemAttr(m, 12);
  // The current tab can't be switched off by pressing it; another value has to be set for that.
  if (ItemAttr(m, ATTR_VALUE) == own) return 0;
  SetItemAttrInt(m->itemRecord, ATTR_VALUE, own);
  return ValueChanged(flags);
}

}  // namespace

// ---- Shared by the kinds ------------------------------------------------------------

std::int32_t ValueChanged(std::uint32_t flags) {
  RedrawItem();
  ActionOnRelease(flags);
  return ITEM_VALUE_CHANGED;
}

void ActionOnRelease(std::uint32_t flags) {
  // The effect is compared as a whole field, so a latching button, which has all its bits set,
  // doesn't ask for the action.
  if ((flags & EFFECT_MASK) == ITEM_FLAG_EFFECT_ACTION) RequestDialogueAction();
}

void EndDrag(std::uint32_t dragBits) {
  // Tested first so that PointerCaptured stays set when the item wasn't in one of these drags.
  if (TestItemState(dragBits) == 0) return;
  ClearItemState(dragBits);
  PointerCaptured = false;
}

bool FilterDoublePress(DoublePressFilter* f, std::uint32_t flags, const DialogueEvent* e) {
  if ((flags & ITEM_FLAG_DOUBLE_CLICK_DEFAULT) == 0) return false;
  if (e->code == DIALOGUE_EVENT_PRESS) {
    // A lastPress of 0 means no earlier press. With a double-click time of 500, presses at 1000
    // and 1300 are 300 apart and the second is dropped. lastPress stays at 1000, so the time keeps
    // running from the press that was let through.
    if (f->lastPress != 0 && e->time - f->lastPress < DialogueTimings.doubleClickTime) {
      f->swallow = true;
      return true;
    }
    f->lastPress = e->time;
    f->swallow = false;
    return false;
  }
  // The release belonging to a dropped press is dropped too, or it would count as a second
  // activation. Clearing lastPress lets the next press through however soon it comes.
  if ((e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK) && f->swallow) {
    f->swallow = false;
    f->lastPress = 0;
    return true;
  }
  return false;
}

// ---- The handlers ---------------------------------------------------------------------

void DrawDialogueRecord(ItemMessage* m) {
  FrameRequest r = ItemFrameRequest(m);
  DrawItemFrame(&r);
}

std::int32_t GroupFrameHandler(ItemMessage* m) {
  // No hit rectangle is added on opening; the frame is decoration only.
  if (m->code == ITEM_MSG_DRAW) GroupFrameDraw(m);
  return 0;
}

std::int32_t ButtonHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW: {
      const std::uint32_t flags = ItemFlagsOf(m);
      if ((flags & ITEM_FLAG_HIDDEN) != 0) return 0;
      FrameRequest r = ItemFrameRequest(m);
      // Changes the request only, never the colours or flags in the record.
      if ((flags & ITEM_FLAG_SELECTED) != 0) SelectedLook(&r);
      DrawFramedLabel(m, &r);
      return 0;
    }
    case ITEM_MSG_OPEN: {
      std::uint32_t flags = ItemFlagsOf(m);
      // Only a button that is selected and marked for reset needs its record written.
      if ((flags & (ITEM_FLAG_SELECTED | ITEM_FLAG_RESET_ON_OPEN)) == (ITEM_FLAG_SELECTED | ITEM_FLAG_RESET_ON_OPEN)) {
        flags &= ~ITEM_FLAG_SELECTED;
        SetFlags(m, flags);
      }
      // Latching buttons ask for presses alone, because ButtonEvent would clear the selected bit
      // again on a release or leave.
      const bool pressOnly = (flags & ITEM_FLAG_DRAGS_DIALOGUE) != 0 || (flags & EFFECT_MASK) == EFFECT_MASK;
      AddItemHitRect(m, POINTER_KEEP, pressOnly ? BUTTON_MASK_PRESS_ONLY : BUTTON_MASK);
      return 0;
    }
    case ITEM_MSG_EVENT:
      return ButtonEvent(m);
    default:
      return 0;
  }
}

std::int32_t ToggleHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW: {
      if ((ItemFlagsOf(m) & ITEM_FLAG_HIDDEN) != 0) return 0;
      const bool on = ItemAttr(m, ATTR_VALUE) == ItemAttr(m, 12);
      SetSelected(m, on);
      FrameRequest r = ItemFrameRequest(m);
      if (on) SelectedLook(&r);
      DrawFramedLabel(m, &r);
      return 0;
    }
    case ITEM_MSG_OPEN: {
      const std::uint32_t flags = ItemFlagsOf(m);
      if ((flags & ITEM_FLAG_RESET_ON_OPEN) != 0) {
        // Value and selected bit are reset together, as the draw takes the look from the value.
        SetItemAttrInt(m->itemRecord, ATTR_VALUE, ItemAttr(m, 13));
        SetSelected(m, false);
      }
      AddItemHitRect(m, POINTER_KEEP, (flags & ITEM_FLAG_FOCUS_ON_ANY_EVENT) != 0 ? TOGGLE_MASK_FOLLOWING : TOGGLE_MASK);
      return 0;
    }
    case ITEM_MSG_EVENT:
      return ToggleEvent(m);
    default:
      return 0;
  }
}

std::int32_t CyclerHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      return CyclerDraw(m);
    case ITEM_MSG_OPEN:
      AddItemHitRect(m, POINTER_KEEP, DIALOGUE_EVENT_PRESS);
      return 0;
    case ITEM_MSG_EVENT:
      return CyclerEvent(m);
    default:
      return 0;
  }
}

namespace {
// Kinds 19 and 20 differ only in the sprites and in what a press does to the value, hence one
// handler with a switch.
std::int32_t MarkerHandler(ItemMessage* m, bool radio) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      return MarkerDraw(m, radio);
    case ITEM_MSG_OPEN:
      AddItemHitRect(m, POINTER_KEEP, CHOICE_MASK);
      return 0;
    case ITEM_MSG_EVENT:
      return MarkerEvent(m, radio);
    default:
      return 0;
  }
}
}  // namespace

std::int32_t RadioButtonHandler(ItemMessage* m) { return MarkerHandler(m, true); }
std::int32_t CheckBoxHandler(ItemMessage* m) { return MarkerHandler(m, false); }

std::int32_t PageHandler(ItemMessage* m) {
  if (m->code != ITEM_MSG_DRAW && m->code != ITEM_MSG_OPEN) return 0;
  // Runs before the hidden test below, which reads the flags again and so sees the state that fits
  // the current value.
  ApplyPageVisibility(m);
  if (m->code == ITEM_MSG_DRAW && (ItemFlagsOf(m) & ITEM_FLAG_HIDDEN) == 0) {
    FrameRequest r = ItemFrameRequest(m);
    DrawItemFrame(&r);
  }
  return 0;
}

std::int32_t TabHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      TabDraw(m);
      return 0;
    case ITEM_MSG_OPEN:
      AddItemHitRect(m, POINTER_KEEP, CHOICE_MASK);
      return 0;
    case ITEM_MSG_EVENT:
      return TabEvent(m);
    default:
      return 0;
  }
}
