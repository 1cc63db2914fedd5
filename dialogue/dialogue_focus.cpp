// The keyboard focus and its negotiated moves, the TAB and default-item
// searches, the text cursor and the services for the current item.
#include "dialogue/dialogue_focus.h"

#include <cstring>
#include <vector>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/text_caret.h"
#include "world/memory_blocks.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/item_messages.h"

namespace {

// Moves the keyboard focus between items by negotiation, works out which items can take it, and
// gives a running handler access to its own open item. A move first asks the item that holds the
// focus and can be refused. Moves across dialogues go through messages to the focused dialogue,
// pass by pass, until the focus arrives or stops moving. FocusDialogue and FocusItem hold the
// outcome. The item services near the end find their target through CurrentDispatch, so outside a
// dispatch on an open dialogue they change nothing or return null or 0.
constexpr int FOCUS_SWITCH_PASSES = 10;

// The current item's open entry, or null outside a dispatch on an open item.
OpenItem* CurrentOpenItem() {
  // The background's number 0 fails ValidOpen, so a dispatch on the root gives null here although
  // the root has an entry and an item.
  auto d = static_cast<std::int16_t>(CurrentDispatch.dialogue);
  if (CurrentDispatch.dialogue == NO_DIALOGUE || !ValidOpen(d)) return nullptr;
  DialogueEntry& e = DialogueIndex[d];
  if (CurrentDispatch.item >= e.itemCount || e.items[CurrentDispatch.item].record == nullptr) return nullptr;
  return &e.items[CurrentDispatch.item];
}

DialogueEntry* CurrentEntry() {
  // Makes the same dialogue checks as CurrentOpenItem, so a caller that already holds a non-null
  // item can dereference this result without a test.
  auto d = static_cast<std::int16_t>(CurrentDispatch.dialogue);
  if (CurrentDispatch.dialogue == NO_DIALOGUE || !ValidOpen(d)) return nullptr;
  return &DialogueIndex[d];
}

std::int32_t SendFocus(std::int16_t d, std::uint16_t item, std::uint16_t direction, std::int16_t relation,
                       bool* prepared) {
  ItemMessage m;
  *prepared = PrepareItemMessage(&m, d, item, ITEM_MSG_FOCUS, ITEM_MSG_LENGTH_PARAMETER) != 0;
  // A returned 0 can be the handler's answer or an item that could not be addressed; `prepared`
  // tells the two apart.
  if (!*prepared) return 0;
  m.parameter.focus.direction = direction;
  m.parameter.focus.relation = relation;
  return SendItemMessage(&m);
}

}  // namespace

std::uint32_t ItemFlags(std::int16_t d, std::uint16_t item) {
  if (d < 0 || d > DialogueCount || item >= DialogueIndex[d].itemCount) return 0;
  const OpenItem& it = DialogueIndex[d].items[item];
  if (it.record == nullptr) return 0;
  // Read as an open item, so a flag attribute taken from variables resolves against that item's
  // own block and offset, not those of the handler now running.
  return static_cast<std::uint32_t>(GetOpenItemAttrInt(d, item, ATTR_FLAGS));
}

// The relation is seen from the focus: 0 is the focused item, 2 another item of its dialogue, 1 a
// dialogue further down its child chain or any other target while the background has the focus,
// and -1 the rest. With child links 1 to 2 to 3 and the focus in 1, a target in 3 gives 1 on the
// second step; with the focus in 3, a target in 1 gives -1.
std::int16_t FocusRelation(std::int16_t d, std::uint16_t item) {
  if (static_cast<std::uint16_t>(d) == FocusDialogue && item == FocusItem) return 0;
  if (FocusDialogue == 0) {
    if (FocusItem != 0) DialogueFatal("Invalid background focus item");
    return 1;
  }
  if (static_cast<std::uint16_t>(d) == FocusDialogue) return 2;
  std::uint16_t c = DialogueIndex[FocusDialogue].child;
  for (int steps = 0; steps < MAX_OPEN_DIALOGUES && c != NO_DIALOGUE && c <= DialogueCount; ++steps) {
    if (c == static_cast<std::uint16_t>(d)) return 1;
    c = DialogueIndex[c].child;
  }
  return -1;
}

std::int16_t SetFocusItem(std::int16_t d, std::uint16_t item) {
  if (static_cast<std::uint16_t>(d) == FocusDialogue && item == FocusItem) return 1;
  ItemMessage probe;
  // Checked before the present holder is disturbed: a target that does not exist must not cost the
  // old item its focus.
  if (PrepareItemMessage(&probe, d, item, ITEM_MSG_FOCUS, ITEM_MSG_LENGTH_PARAMETER) == 0) return 0;
  std::int16_t r = FocusRelation(d, item);
  bool prepared = false;
  // A nonzero answer to the lose message is a refusal and leaves the focus where it was.
  if (SendFocus(static_cast<std::int16_t>(FocusDialogue), FocusItem, FOCUS_LOSE, r, &prepared) != 0) return 0;
  // The background holds the focus while the gain message runs; the new item is entered only
  // afterwards.
  FocusDialogue = 0;
  FocusItem = 0;
  // The gaining item sees the move from its own side, so 1 and -1 change places, while 2 stays 2.
  std::int16_t gained = r == 1 ? -1 : (r == -1 ? 1 : r);
  SendFocus(d, item, FOCUS_GAIN, gained, &prepared);
  // The target can be gone once the lose message has run. The old item has already let go, so the
  // focus stays on the background and the call still returns 1.
  if (!prepared) return 1;
  FocusDialogue = static_cast<std::uint16_t>(d);
  FocusItem = item;
  return 1;
}

// Works in passes because a move to another dialogue is put to the focused dialogue's own item 0
// and can take several hops. It returns 1 once FocusRelation gives 0, and 0 when a pass leaves the
// focus unchanged.
std::int16_t SwitchFocusToItem(std::int16_t d, std::uint16_t item, std::uint16_t reason) {
  for (int pass = 0; pass <= FOCUS_SWITCH_PASSES; ++pass) {
    if (pass == FOCUS_SWITCH_PASSES) DialogueFatal("Focus switch makes no progress", 0);
    std::int16_t r = FocusRelation(d, item);
    if (r == 0) return 1;
    std::uint16_t beforeD = FocusDialogue;
    std::uint16_t beforeI = FocusItem;
    auto focused = static_cast<std::int16_t>(FocusDialogue);
    // Old requests are dropped first, so a close request found after the message was made during
    // this pass.
    DialogueIndex[focused].flags &= ~DIALOGUE_REQUEST_MASK;
    if (r == 2) {
      SetFocusItem(d, item);
    } else {
      ItemMessage m;
      if (PrepareItemMessage(&m, focused, 0, ITEM_MSG_EXTERNAL, ITEM_MSG_LENGTH_EXTERNAL) == 0) return 0;
      m.parameter.external.subCode = reason;
      m.parameter.external.relation = r;
      m.parameter.external.targetDialogue = static_cast<std::uint16_t>(d);
      m.parameter.external.targetItem = item;
      SendItemMessage(&m);
      // The handler may have closed or renumbered dialogues: find it again.
      if (focused <= DialogueCount && (DialogueIndex[focused].flags & DIALOGUE_CLOSE_REQUESTED) != 0 &&
          focused >= 1) {
        DialogueIndex[focused].flags &= ~DIALOGUE_CLOSE_REQUESTED;
        // Closing renumbers the entries above: when 2 closes, a target in 4 is found in 3.
        if (CloseDialogue(focused, 0) != 0 && d > focused) --d;
      }
    }
    if (FocusDialogue == beforeD && FocusItem == beforeI) return 0;
  }
  return 0;
}

std::int16_t FocusToParent() {
  if (FocusDialogue == 0) return 0;
  std::uint16_t parent = DialogueIndex[FocusDialogue].parent;
  // Takes up the item FocusToChild stored when the focus went down; the background has just item
  // 0.
  std::uint16_t item = parent == 0 ? 0 : DialogueIndex[parent].savedFocusItem;
  return SetFocusItem(static_cast<std::int16_t>(parent), item);
}

std::int16_t FocusToChild() {
  if (FocusDialogue == 0) return 0;
  std::uint16_t child = DialogueIndex[FocusDialogue].child;
  if (child == NO_DIALOGUE || child < 1 || child > DialogueCount) return 0;
  // Stored before the move, because SetFocusItem overwrites FocusItem.
  DialogueIndex[FocusDialogue].savedFocusItem = FocusItem;
  auto c = static_cast<std::int16_t>(child);
  return SetFocusItem(c, FindFocusableItem(c, 0, 1));
}

// An item counts as active when it is neither hidden nor disabled and no ancestor is hidden or a
// closed group; a disabled ancestor does not matter. The climb uses the parent numbers set by the
// layout.
std::int16_t IsItemActive(std::int16_t d, std::uint16_t item) {
  if (d < 0 || d > DialogueCount) return 0;
  const DialogueEntry& e = DialogueIndex[d];
  if (item >= e.itemCount || e.items[item].record == nullptr) return 0;
  if ((ItemFlags(d, item) & (ITEM_FLAG_HIDDEN | ITEM_FLAG_DISABLED)) != 0) return 0;
  std::uint16_t p = e.items[item].parent;
  for (std::uint32_t steps = 0; p != NO_ITEM && steps < e.itemCount; ++steps) {
    if (p >= e.itemCount || e.items[p].record == nullptr) break;
    if ((ItemFlags(d, p) & (ITEM_FLAG_HIDDEN | ITEM_FLAG_CLOSED_GROUP)) != 0) return 0;
    p = e.items[p].parent;
  }
  return 1;
}

// Follows the tab links, forwards for direction 1 and backwards for any other value, past items
// that cannot take the focus. `from` itself comes back when nothing fits.
std::uint16_t FindFocusableItem(std::int16_t d, std::uint16_t from, std::int16_t direction) {
  if (!ValidOpen(d)) return from;
  const DialogueEntry& e = DialogueIndex[d];
  if (from >= e.itemCount || e.items[from].record == nullptr) return from;
  std::size_t field = direction == 1 ? ITEM_FIELD_NEXT_TAB : ITEM_FIELD_PREVIOUS_TAB;
  std::uint16_t at = from;
  // The step limit ends a ring that never returns to `from`, such as 1 to 2 to 3 to 2.
  for (std::uint32_t step = 0; step < e.itemCount; ++step) {
    std::uint16_t next = ItemField(e.items[at].record, field);
    if (next == NO_DIALOGUE_ITEM || next == from || next >= e.itemCount || e.items[next].record == nullptr) {
      return from;
    }
    std::uint32_t flags = ItemFlags(d, next);
    if ((flags & ITEM_FLAG_INTERACTIVE) != 0 && (flags & (ITEM_FLAG_DISABLED | ITEM_FLAG_HIDDEN)) == 0 &&
        IsItemActive(d, next) != 0) {
      return next;
    }
    at = next;
  }
  return from;
}

std::uint16_t FindDefaultItem(std::int16_t d) {
  if (!ValidOpen(d)) return NO_ITEM;
  for (std::uint16_t i = 0; i < DialogueIndex[d].itemCount; ++i) {
    if (DialogueIndex[d].items[i].record == nullptr) continue;
    // The lowest item number wins when several active items carry the flag.
    if ((ItemFlags(d, i) & ITEM_FLAG_DEFAULT) != 0 && IsItemActive(d, i) != 0) return i;
  }
  return NO_ITEM;
}

// ---- Text cursor -------------------------------------------------------------------

void TakeTextCursor() {
  HideCaret();
  // One owner at a time: the previous item must have called ReleaseTextCursor first, or the
  // program ends.
  if (CursorDialogue != 0 || CursorItem != 0) DialogueFatal("Cursor not released");
  if (CurrentOpenItem() == nullptr) return;
  CursorDialogue = CurrentDispatch.dialogue;
  CursorItem = CurrentDispatch.item;
}

void ReleaseTextCursor() {
  HideCaret();
  if (CurrentDispatch.dialogue != CursorDialogue || CurrentDispatch.item != CursorItem ||
      (CursorDialogue == 0 && CursorItem == 0)) {
    DialogueFatal("Cursor not owned");
  }
  CursorDialogue = 0;
  CursorItem = 0;
  // -1 marks the position as unset, which MoveDialogue tests before it shifts the caret.
  CursorX = -1;
  CursorY = -1;
}

// ---- The current item ---------------------------------------------------------------

std::uint32_t GetItemVariableOffset() {
  OpenItem* it = CurrentOpenItem();
  return it != nullptr ? it->variableOffset : 0;
}

void SetItemVariableOffset(std::uint32_t offset) {
  OpenItem* it = CurrentOpenItem();
  if (it == nullptr) return;
  DialogueEntry& e = *CurrentEntry();
  it->variableOffset = offset;
  // The subtree: children, their children and their siblings, however many.
  // Each item is taken once, so the walk ends whatever the links say.
  std::vector<std::uint16_t> pending;
  std::vector<bool> taken(e.itemCount, false);
  auto take = [&](std::uint16_t i) {
    if (i >= e.itemCount || taken[i] || e.items[i].record == nullptr) return;
    taken[i] = true;
    pending.push_back(i);
  };
  // The walk starts at the first child, so the item's own siblings keep their offset. If 3 has
  // child 4, 4 has sibling 5 and 5 has child 6, then 4, 5 and 6 are changed along with 3.
  take(ItemField(it->record, ITEM_FIELD_FIRST_CHILD));
  while (!pending.empty()) {
    const std::uint16_t i = pending.back();
    pending.pop_back();
    e.items[i].variableOffset = offset;
    take(ItemField(e.items[i].record, ITEM_FIELD_FIRST_CHILD));
    take(ItemField(e.items[i].record, ITEM_FIELD_NEXT_SIBLING));
  }
}

void* AllocateItemBuffer(std::int32_t size) {
  OpenItem* it = CurrentOpenItem();
  // An item has one buffer for as long as its dialogue is open. A second request gives null, not
  // the existing buffer, which GetItemBuffer returns; closing the dialogue frees it.
  if (it == nullptr || it->buffer != nullptr) return nullptr;
  it->buffer = AllocateMemory(size);
  return it->buffer;
}

void* GetItemBuffer() {
  OpenItem* it = CurrentOpenItem();
  return it != nullptr ? it->buffer : nullptr;
}

void AddItemSubRect(const ItemHitRect& rect) {
  OpenItem* it = CurrentOpenItem();
  if (it == nullptr) return;
  DialogueEntry& e = *CurrentEntry();
  if (e.hitRectsUsed >= e.hitRectCapacity) {
    std::uint32_t capacity = e.hitRectCapacity + HIT_RECT_GROWTH;
    // The capacity is kept in 16 bits, so a table that would grow past 65535 drops the rect
    // instead.
    if (capacity > 0xFFFF) return;
    auto* grown = static_cast<ItemHitRect*>(AllocateMemory(static_cast<std::int32_t>(capacity * sizeof(ItemHitRect))));
    if (grown == nullptr) return;
    if (e.hitRects != nullptr) std::memcpy(grown, e.hitRects, e.hitRectsUsed * sizeof(ItemHitRect));
    FreeMemory(e.hitRects);
    e.hitRects = grown;
    e.hitRectCapacity = static_cast<std::uint16_t>(capacity);
  }
  if (it->hitRectCount == 0) it->firstHitRect = e.hitRectsUsed;
  // An item's rects must form one run. If it holds 5 and 6 and another item then takes 7, its next
  // rect would land at 8 while 5 + 2 is 7, so it is dropped.
  if (it->firstHitRect + it->hitRectCount != e.hitRectsUsed) return;
  e.hitRects[e.hitRectsUsed] = rect;
  ++it->hitRectCount;
  ++e.hitRectsUsed;
}

// The pointer leads into the dialogue's rect table, so it must not be kept across AddItemSubRect,
// which can move the table.
ItemHitRect* FindItemSubRect(std::uint16_t part) {
  OpenItem* it = CurrentOpenItem();
  if (it == nullptr || it->firstHitRect == NO_HIT_RECT) return nullptr;
  DialogueEntry& e = *CurrentEntry();
  for (std::uint16_t r = 0; r < it->hitRectCount; ++r) {
    std::uint32_t at = it->firstHitRect + r;
    if (at < e.hitRectsUsed && e.hitRects[at].part == part) return &e.hitRects[at];
  }
  return nullptr;
}

void AddItemHitRect(const ItemMessage* m, std::uint16_t pointerImage, std::uint16_t mask) {
  if ((static_cast<std::uint32_t>(GetItemAttrInt(m->itemRecord, ATTR_FLAGS)) & ITEM_FLAG_INTERACTIVE) == 0) return;
  // The message supplies the rectangle, but the rect is added to the item of the current dispatch.
  AddItemSubRect(ItemHitRect{m->x0, m->y0, m->x1, m->y1, 1, pointerImage, mask});
}

// Sets a bit and closes nothing itself, so the handler can finish on a dialogue that still exists.
// SwitchFocusToItem is one place that acts on it.
void RequestDialogueClose() { SetDialogueFlags(DIALOGUE_CLOSE_REQUESTED); }
void RequestDialogueAction() { SetDialogueFlags(DIALOGUE_ACTION_REQUESTED); }

void SetDialogueFlags(std::uint32_t bits) {
  if (DialogueEntry* e = CurrentEntry()) e->flags |= bits;
}
void ClearDialogueFlags(std::uint32_t bits) {
  if (DialogueEntry* e = CurrentEntry()) e->flags &= ~bits;
}
void SetItemState(std::uint32_t bits) {
  if (OpenItem* it = CurrentOpenItem()) it->state |= bits;
}
void ClearItemState(std::uint32_t bits) {
  if (OpenItem* it = CurrentOpenItem()) it->state &= ~bits;
}
std::int16_t TestItemState(std::uint32_t bits) {
  OpenItem* it = CurrentOpenItem();
  // One matching bit is enough; the bits need not all be set.
  return it != nullptr && (it->state & bits) != 0 ? 1 : 0;
}
