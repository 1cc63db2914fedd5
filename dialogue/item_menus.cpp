// Menu entries: the bar title that drops a menu below itself, the sub-menu
// entry that opens a child menu to its right, and the command, radio and
// check entries. A child menu is a dialogue opened as the child of the
// entry's dialogue by the run's activation of the entry; the arrow keys walk
// across the bar and up and down the menus by moving the focus and handing
// the same key on to the entry that holds the focus next.
#include <algorithm>

#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_frames.h"
#include "dialogue/item_kinds.h"
#include "dialogue/item_labels.h"
#include "dialogue/text_field.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

namespace {

using I16 = std::int16_t;

// Set when the entry gains the focus and cleared when it loses it. While it is set, DrawEntry
// swaps the text and fill colours.
constexpr std::uint32_t STATE_HIGHLIGHTED = 0x10000;
// Set by OpenChildMenu and cleared by a focus message. While it is set the event handlers do not
// ask for the child menu a second time.
constexpr std::uint32_t STATE_CHILD_REQUESTED = 0x20000;
constexpr std::uint16_t MENU_MASK = 542;
constexpr std::uint16_t KEY_ENTER = 13;
constexpr std::uint16_t KEY_TAB = 9;
// Pseudo scan codes that PassUp writes into the event record. They let a parent entry tell a move
// handed up by its child from a real arrow key: Right opens a sub-menu, while KEY_MENU_RIGHT
// closes it and travels on.
constexpr std::uint16_t KEY_MENU_LEFT = 65533;
constexpr std::uint16_t KEY_MENU_RIGHT = 65534;
// An entry with either flag has an action that is not a key, so DrawEntry prints no key name for
// it.
constexpr std::uint32_t ACTION_OPENS_DIALOGUE = ITEM_FLAG_OPENS_CHILD | ITEM_FLAG_REPLACES_DIALOGUE;
constexpr char SUBMENU_ARROW[] = "\x10";
constexpr int BAR_TITLE_INDENT = 8;

int Kind(const ItemMessage* m) { return static_cast<std::int16_t>(ItemKind(m->itemRecord)); }

DialogueEntry& Entry(const ItemMessage* m) { return DialogueIndex[m->dialogue]; }

// Answers a number that is fit to index DialogueIndex, or NO_DIALOGUE. A child number of 0 or one
// above DialogueCount counts as no child.
std::uint16_t OpenChild(const ItemMessage* m) {
  std::uint16_t child = Entry(m).child;
  return child >= 1 && child <= static_cast<std::uint16_t>(DialogueCount) ? child : NO_DIALOGUE;
}

// The dialogue's child menu is open and was opened by this entry.
bool OwnChildOpen(const ItemMessage* m) {
  // The child's savedFocusItem names the item that opened it, so a menu opened by a neighbouring
  // entry of the same dialogue does not count as this one's.
  std::uint16_t child = OpenChild(m);
  return child != NO_DIALOGUE && DialogueIndex[child].savedFocusItem == m->item;
}

// A parent of 0 means there is no menu above to hand a key to.
bool HasParent(const ItemMessage* m) { return Entry(m).parent != 0; }

void CloseChildChain(const ItemMessage* m) {
  std::uint16_t child = OpenChild(m);
  if (child != NO_DIALOGUE) CloseDialogueChain(static_cast<std::int16_t>(child));
}

bool Highlighted() { return TestItemState(STATE_HIGHLIGHTED) != 0; }

// Asks the run to open the entry's child menu at `x`, `y`.
void OpenChildMenu(int x, int y) {
  // Nothing opens here: the flag, the position and the request are left for the run to act on.
  // Callers test STATE_CHILD_REQUESTED first, so one press does not place the request twice.
  SetItemState(STATE_HIGHLIGHTED | STATE_CHILD_REQUESTED);
  SetNextOpenPosition(ClampS16(x), ClampS16(y));
  RequestDialogueAction();
  RedrawItem();
}

// The search starts from this entry; -1 looks backwards through the items and 1 forwards.
void FocusStep(const ItemMessage* m, std::int16_t direction) {
  auto d = static_cast<std::int16_t>(m->dialogue);
  SetFocusItem(d, FindFocusableItem(d, m->item, direction));
}

// ---- Drawing ----------------------------------------------------------------------

void DrawEntry(ItemMessage* m) {
  // Draws the frame first, then moves the left edge of `r` past the mark column for the label, and
  // last sets the arrow or key name against the right edge.
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_HIDDEN) != 0) return;
  const int kind = Kind(m);
  FrameRequest r = ItemFrameRequest(m);
  // A title loses STATE_HIGHLIGHTED as soon as the focus moves into its menu, so an open child of
  // its own also keeps the colours swapped.
  bool exchange = Highlighted();
  if ((kind == ITEM_KIND_SUBMENU_ENTRY || kind == ITEM_KIND_MENU_TITLE) && OwnChildOpen(m)) exchange = true;
  if (exchange) std::swap(r.textColour, r.fillColour);
  DrawItemFrame(&r);
  // Copied before the left edge moves, so the right-hand text is placed against the whole entry
  // and not against the label's part.
  const FrameRequest area = r;
  int w = 0, h = 0;
  if (kind == ITEM_KIND_MENU_TITLE) {
    r.x0 = ClampS16(r.x0 + BAR_TITLE_INDENT);
    r.flags = (r.flags & ~PLACE_HORIZONTAL_MASK) | PLACE_LEFT;
  } else if (kind == ITEM_KIND_SUBMENU_ENTRY || kind == ITEM_KIND_MENU_COMMAND) {
    // These entries have no mark but leave room for one. With a radio mark 8 wide the label starts
    // at x0 + 10, the same as a radio entry's 1 + 8 + 1.
    GetSpriteSize(SPRITE_MENU_RADIO, &w, &h);
    r.x0 = ClampS16(r.x0 + w + 2);
  } else {
    r.x0 = ClampS16(r.x0 + 1);
    const int mark = kind == ITEM_KIND_MENU_RADIO ? SPRITE_MENU_RADIO : SPRITE_MENU_CHECK;
    // The mark shows when the current value equals attribute 12, the value that choosing the entry
    // stores.
    if (ItemAttr(m, ATTR_VALUE) == ItemAttr(m, 12)) {
      FrameRequest place = r;
      place.flags = (r.flags & ~PLACE_SCALED) | PLACE_LEFT;
      DrawItemSprite(&place, mark);
    }
    GetSpriteSize(mark, &w, &h);
    r.x0 = ClampS16(r.x0 + w + 1);
  }
  // A drop-down entry's label starts after its mark column, whatever the
  // item's own placement says: the labels of a menu line up.
  if (kind != ITEM_KIND_MENU_TITLE) r.flags = (r.flags & ~PLACE_HORIZONTAL_MASK) | PLACE_LEFT;
  DrawItemLabel(&r, m->itemRecord, ATTR_NAME);
  FrameRequest right = area;
  right.flags = (area.flags & ~PLACE_HORIZONTAL_MASK) | PLACE_RIGHT;
  if (kind == ITEM_KIND_SUBMENU_ENTRY) {
    DrawItemText(&right, SUBMENU_ARROW, ItemFont(m));
  } else if (kind != ITEM_KIND_MENU_TITLE && (flags & ACTION_OPENS_DIALOGUE) == 0) {
    // The action number is read as a key code and its name shown as the shortcut; a null or empty
    // name draws nothing.
    const char* keys = FormatKeyName(static_cast<std::uint32_t>(ItemAttr(m, ATTR_ACTION)));
    if (keys != nullptr && keys[0] != 0) DrawItemText(&right, keys, ItemFont(m));
  }
}

// ---- Focus -------------------------------------------------------------------------

void EntryFocus(ItemMessage* m) {
  // Keeps the highlight and DIALOGUE_EDITING in step with the focus. A relation of 1 is special
  // for a sub-menu entry: its child stays open and it is not redrawn. With any other relation,
  // losing the focus closes the child and the menus below it.
  const int kind = Kind(m);
  const std::int16_t relation = m->parameter.focus.relation;
  if (m->parameter.focus.direction == FOCUS_GAIN) {
    SetItemState(STATE_HIGHLIGHTED);
    SetDialogueFlags(DIALOGUE_EDITING);
    if (!(kind == ITEM_KIND_SUBMENU_ENTRY && relation == 1)) RedrawItem();
  } else if (Highlighted()) {
    ClearItemState(STATE_HIGHLIGHTED);
    ClearDialogueFlags(DIALOGUE_EDITING);
    if (kind != ITEM_KIND_SUBMENU_ENTRY) {
      RedrawItem();
    } else if (relation != 1) {
      CloseChildChain(m);
      RedrawItem();
    }
  }
  // Done on gain and loss alike, so after a focus change the entry is free to ask for its child
  // again.
  ClearItemState(STATE_CHILD_REQUESTED);
}

// ---- Events ----------------------------------------------------------------------

bool Key(const DialogueEvent* e, std::uint16_t scan) {
  // The character must be 0, so a key that also yields a character is not taken for an arrow key.
  return e->code == DIALOGUE_EVENT_KEY && e->character == 0 && e->scanCode == scan;
}
bool EnterKey(const DialogueEvent* e) { return e->code == DIALOGUE_EVENT_KEY && e->character == KEY_ENTER; }
bool Right(const DialogueEvent* e) { return Key(e, SCAN_RIGHT_EXTENDED) || Key(e, SCAN_RIGHT); }
bool Left(const DialogueEvent* e) { return Key(e, SCAN_LEFT_EXTENDED) || Key(e, SCAN_LEFT); }
bool Up(const DialogueEvent* e) { return Key(e, SCAN_UP_EXTENDED) || Key(e, SCAN_UP); }
bool Down(const DialogueEvent* e) { return Key(e, SCAN_DOWN_EXTENDED) || Key(e, SCAN_DOWN); }
bool MenuLeft(const DialogueEvent* e) { return e->code == DIALOGUE_EVENT_KEY && e->scanCode == KEY_MENU_LEFT; }
bool MenuRight(const DialogueEvent* e) { return e->code == DIALOGUE_EVENT_KEY && e->scanCode == KEY_MENU_RIGHT; }

// Hands a horizontal move up to the parent menu's entry.
void PassUp(ItemMessage* m, std::uint16_t pseudoKey) {
  // Without a parent that takes the focus the event stays as it was. The focus has to move before
  // the redispatch, because the rewritten key is meant for the entry that now holds it.
  if (FocusToParent() == 0) return;
  DialogueEvent* e = m->parameter.event;
  e->character = 0;
  e->scanCode = pseudoKey;
  RedispatchEvent();
  RedrawItem();
}

// Opens the child at the entry's right edge, 2 pixels above its top: with x1 = 120 and y0 = 50 it
// is asked for at 120, 48.
void SubmenuEvent(ItemMessage* m) {
  DialogueEvent* e = m->parameter.event;
  const int cx = m->x1, cy = m->y0 - 2;
  const bool requested = TestItemState(STATE_CHILD_REQUESTED) != 0;
  // Entering with a button held counts as a press, so dragging down a menu opens the sub-menus it
  // passes.
  if (e->code == DIALOGUE_EVENT_PRESS || (e->code == DIALOGUE_EVENT_ENTER && e->buttons != 0)) {
    if (!requested) OpenChildMenu(cx, cy);
  } else if (e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK) {
    FocusToChild();
  } else if (EnterKey(e) || HotKeyActivation(e) || Right(e)) {
    // The same key does both steps. The first time it requests the child and is redispatched; when
    // it comes back with the child open, it moves the focus inside.
    if (OwnChildOpen(m)) {
      FocusToChild();
    } else if (!requested) {
      OpenChildMenu(cx, cy);
      RedispatchEvent();
    }
  } else if (Up(e) || Down(e)) {
    // The child belongs to this entry, so it is closed before the focus moves to a neighbour.
    CloseChildChain(m);
    FocusStep(m, Up(e) ? -1 : 1);
  } else if (Left(e) || MenuLeft(e)) {
    if (!HasParent(m)) return;
    // A Left handed up from the child ends here: the child closes and the focus stays on this
    // entry. One key press thus goes back one level, and only with no child open does the move go
    // further up.
    if (OpenChild(m) != NO_DIALOGUE) {
      CloseChildChain(m);
      return;
    }
    PassUp(m, KEY_MENU_LEFT);
  } else if (MenuRight(e)) {
    // A right move that started in a child menu has nowhere to go at this level, so the child
    // closes and the move climbs on towards the bar title.
    if (!HasParent(m)) return;
    CloseChildChain(m);
    PassUp(m, KEY_MENU_RIGHT);
  } else if (e->code == DIALOGUE_EVENT_KEY) {
    ReturnKeyToWorld();
  }
}

// Opens the menu just under the title and 4 pixels to its left, but not beyond the screen's left
// edge: x0 = 40 gives 36, and x0 = 2 gives 0.
void TitleEvent(ItemMessage* m) {
  DialogueEvent* e = m->parameter.event;
  const int cx = std::max<int>(m->x0 - 4, 0), cy = m->y1 + 1;
  const bool requested = TestItemState(STATE_CHILD_REQUESTED) != 0;
  if (e->code == DIALOGUE_EVENT_PRESS || (e->code == DIALOGUE_EVENT_ENTER && e->buttons != 0)) {
    if (!requested) OpenChildMenu(cx, cy);
  } else if (e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK) {
    FocusToChild();
  } else if (EnterKey(e) || HotKeyActivation(e) || Down(e)) {
    if (OpenChild(m) != NO_DIALOGUE) {
      FocusToChild();
    } else if (!requested) {
      OpenChildMenu(cx, cy);
      RedispatchEvent();
    }
  } else if (Right(e) || MenuRight(e) || Left(e) || MenuLeft(e)) {
    const bool right = Right(e) || MenuRight(e);
    // With no menu open, a horizontal move becomes Tab, or Tab with a shift flag for leftwards,
    // and goes round again as an ordinary focus step.
    if (OpenChild(m) == NO_DIALOGUE) {
      e->character = KEY_TAB;
      e->scanCode = SCAN_TAB_KEY;
      e->shiftFlags = right ? 0 : DIALOGUE_SHIFT_RIGHT;
    } else {
      // With a menu open, the neighbouring title should open its own. The focus steps first, then
      // the key becomes Enter and is redispatched: the next title requests its menu, and the Enter
      // comes round again to enter it.
      CloseChildChain(m);
      FocusStep(m, right ? 1 : -1);
      e->character = KEY_ENTER;
      e->scanCode = 0;
    }
    RedispatchEvent();
  } else if (e->code == DIALOGUE_EVENT_KEY) {
    ReturnKeyToWorld();
  }
}

void LeafEvent(ItemMessage* m) {
  DialogueEvent* e = m->parameter.event;
  const int kind = Kind(m);
  // Letting the button go counts as choosing, so a press on the title, a drag and a release on an
  // entry work as one gesture.
  const bool activate = EnterKey(e) || HotKeyActivation(e) || e->code == DIALOGUE_EVENT_RELEASE ||
                        e->code == DIALOGUE_EVENT_CLICK;
  if (e->code == DIALOGUE_EVENT_KEY && !activate) {
    if (Down(e) || Up(e)) {
      FocusStep(m, Up(e) ? -1 : 1);
    } else if (Right(e) || MenuRight(e) || Left(e) || MenuLeft(e)) {
      // In a menu without a parent the horizontal keys are swallowed and do not reach the world.
      if (HasParent(m)) PassUp(m, Right(e) || MenuRight(e) ? KEY_MENU_RIGHT : KEY_MENU_LEFT);
    } else {
      ReturnKeyToWorld();
    }
    return;
  }
  // A check entry shows the highlight at the press, without waiting for a focus message.
  if (kind == ITEM_KIND_MENU_CHECK && e->code == DIALOGUE_EVENT_PRESS && !Highlighted()) {
    SetItemState(STATE_HIGHLIGHTED);
    RedrawItem();
  }
  if (!activate) return;
  if (kind == ITEM_KIND_MENU_RADIO) {
    SetItemAttrInt(m->itemRecord, ATTR_VALUE, ItemAttr(m, 12));
    RedrawItem();
  } else if (kind == ITEM_KIND_MENU_CHECK) {
    const std::int32_t on = ItemAttr(m, 12);
    // Any value other than attribute 12 turns the entry on. With 1 in attribute 12 and 0 in 13, a
    // value of 1 becomes 0, 0 becomes 1, and a stray 7 becomes 1.
    SetItemAttrInt(m->itemRecord, ATTR_VALUE, ItemAttr(m, ATTR_VALUE) != on ? on : ItemAttr(m, 13));
    RedrawItem();
  }
  // Asked for after the new value is stored, so the action can read it.
  RequestDialogueAction();
}

}  // namespace

// Serves all five menu kinds and answers 0 in each case; a changed radio or check value is
// announced through the requested action and not by ITEM_VALUE_CHANGED.
std::int32_t MenuEntryHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      DrawEntry(m);
      return 0;
    case ITEM_MSG_OPEN: {
      const std::uint32_t flags = ItemFlagsOf(m);
      // A non-interactive entry gets no hit rectangle and keeps its flags, so it is only drawn.
      if ((flags & ITEM_FLAG_INTERACTIVE) == 0) return 0;
      SetItemAttrInt(m->itemRecord, ATTR_FLAGS,
                     static_cast<std::int32_t>((flags & ~(FRAME_INSET | FRAME_STYLE_BEVEL)) |
                                               ITEM_FLAG_FOCUS_ON_FIRST_BUTTON));
      AddItemHitRect(m, POINTER_KEEP, MENU_MASK);
      SetItemState(STATE_HOT_KEY_PLAIN);
      return 0;
    }
    case ITEM_MSG_FOCUS:
      EntryFocus(m);
      return 0;
    case ITEM_MSG_EVENT: {
      DialogueEvent* e = m->parameter.event;
      // A disabled entry ignores the pointer but passes keys on, so it does not block the
      // keyboard.
      if ((ItemFlagsOf(m) & ITEM_FLAG_DISABLED) != 0) {
        if (e->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
        return 0;
      }
      switch (Kind(m)) {
        case ITEM_KIND_SUBMENU_ENTRY:
          SubmenuEvent(m);
          break;
        case ITEM_KIND_MENU_TITLE:
          TitleEvent(m);
          break;
        default:
          LeafEvent(m);
          break;
      }
      return 0;
    }
    default:
      return 0;
  }
}
