// Opening a dialogue with its layout, closing it, and the renumbering that
// keeps the table of open dialogues without gaps.
#include "dialogue/dialogue_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_events.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/text_caret.h"
#include "dialogue/item_messages.h"
#include "engine/base/open_dialogue_name.h"
#include "little_endian.h"
#include "render/draw_2d.h"
#include "world/memory_blocks.h"
#include "engine/base/alert_box.h"

// Opens dialogues from their records, lays out their items, and closes, reorders and moves them
// while keeping the entry numbers without gaps. Opening checks the record, builds the item array
// and only then takes an entry and sends the open messages; closing gives up the focus, sends the
// close messages, repairs the screen, frees the memory and removes the entry. Whatever changes the
// numbering must also correct the parent and child links, the focus, the cursor owner and the last
// pointer state. The position set for the next dialogue serves one layout and is then cleared.
std::int16_t NextOpenX = -1;
std::int16_t NextOpenY = -1;
bool OpenAsChildFlag = false;

namespace {

// The background root's record: kind 0, no name, attributes 1-4 0, 0, 10000,
// 10000 and its Escape result 0x58000002.
std::uint8_t* RootRecord() {
  // Built once in static storage. Fields that are not written stay zero, so the link field names
  // item 0, the root itself.
  static std::uint8_t record[DIALOGUE_RECORD_HEAD + 8 * 6];
  static bool built = false;
  if (!built) {
    built = true;
    WriteU16LE(record + ITEM_FIELD_SIZE, sizeof record);
    for (std::size_t f : {ITEM_FIELD_FIRST_CHILD, ITEM_FIELD_NEXT_SIBLING, ITEM_FIELD_NEXT_TAB,
                          ITEM_FIELD_PREVIOUS_TAB}) {
      WriteU16LE(record + f, NO_DIALOGUE_ITEM);
    }
    const std::uint32_t values[8] = {0, 0, 10000, 10000, 0, 0, 0, static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL)};
    for (int n = 1; n <= 8; ++n) {
      // Each attribute takes 6 bytes, a 2-byte source and type word and a 4-byte value: attribute
      // 1 starts at 18 and attribute 8 at 60.
      WriteU16LE(record + 12 + 6 * n, ATTR_SOURCE_LITERAL | ATTR_TYPE_INTEGER);
      WriteU32LE(record + 14 + 6 * n, values[n - 1]);
    }
  }
  return record;
}

// The root's item and rect are static, not allocated. CloseDialogue refuses entry 0, so they never
// reach FreeMemory.
OpenItem g_root_item;
ItemHitRect g_root_rect;

// Tells attribute reads which variable block applies. During a dispatch it is the block of that
// dialogue with the item's own offset; otherwise it is the pushed block with offset 0.
// ResetDialogueManager installs it as the source.
VariableContext CurrentVariableContext() {
  std::uint16_t d = CurrentDispatch.dialogue;
  if (d != NO_DIALOGUE && d <= DialogueCount) {
    const DialogueEntry& e = DialogueIndex[d];
    std::uint32_t offset = 0;
    if (CurrentDispatch.item < e.itemCount) offset = e.items[CurrentDispatch.item].variableOffset;
    return {e.variableBlock, offset, e.variableBlockSize, &e.loans};
  }
  return {DialogueVariableBlock, 0, DialogueVariableBlockSize, &DialogueVariableLoans};
}

// A link of the run is well formed: 0xFFFF, or an item number of the array
// with a record (from `lowest` up).
bool LinkOk(const OpenItem* items, std::uint16_t n, std::uint16_t link, std::uint16_t lowest) {
  // The end mark is accepted before the range test, which it would fail.
  if (link == NO_DIALOGUE_ITEM) return true;
  return link >= lowest && link < n && items[link].record != nullptr;
}

// Every link of every record names an item the dialogue has (the link field
// its own or another existing item): checked before anything follows them.
bool LinksOk(const OpenItem* items, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::uint8_t* r = items[i].record;
    if (r == nullptr) continue;
    // Child and sibling links start from 1, because item 0 is the root of the tree and must not
    // hang below another item. Tab links may name item 0.
    if (!LinkOk(items, n, ItemField(r, ITEM_FIELD_FIRST_CHILD), 1) ||
        !LinkOk(items, n, ItemField(r, ITEM_FIELD_NEXT_SIBLING), 1) ||
        !LinkOk(items, n, ItemField(r, ITEM_FIELD_NEXT_TAB), 0) ||
        !LinkOk(items, n, ItemField(r, ITEM_FIELD_PREVIOUS_TAB), 0) ||
        ItemField(r, ITEM_FIELD_LINK) >= n || items[ItemField(r, ITEM_FIELD_LINK)].record == nullptr)
      return false;
  }
  return true;
}

// The item tree from item 0 reaches every item at most once: no child or
// sibling link leads back into it. The links are known to name items.
bool TreeHasNoLoop(const OpenItem* items, std::uint16_t n) {
  // Needs item 0 to have a record, which LayoutDialogue tests first. Items are marked when they
  // are pushed, so two links to the same item fail as well: if 1 and 2 both name 3, the second one
  // finds it seen.
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint16_t> stack{0};
  seen[0] = 1;
  while (!stack.empty()) {
    std::uint16_t i = stack.back();
    stack.pop_back();
    for (std::size_t f : {ITEM_FIELD_FIRST_CHILD, ITEM_FIELD_NEXT_SIBLING}) {
      // The layout ignores a sibling of item 0 too, so it is no part of the tree.
      if (i == 0 && f == ITEM_FIELD_NEXT_SIBLING) continue;
      std::uint16_t next = ItemField(items[i].record, f);
      if (next == NO_DIALOGUE_ITEM) continue;
      // A link to a number without a record breaks the tree as a loop does.
      if (next >= n || items[next].record == nullptr || seen[next] != 0) return false;
      seen[next] = 1;
      stack.push_back(next);
    }
  }
  return true;
}

void FreeItems(OpenItem* items, std::uint16_t n) {
  if (items == nullptr) return;
  // `n` is the length of the array with its gaps, not the number of records. The buffers go first,
  // since the array holds their pointers.
  for (std::uint16_t i = 0; i < n; ++i) FreeMemory(items[i].buffer);
  FreeMemory(items);
}

}  // namespace

void SizeBackgroundRoot() {
  std::int32_t w = 0, h = 0;
  CurrentDisplaySize(&w, &h);
  // The edges are inclusive, and the root never gets smaller than 1280 by 1024: a width of 1920
  // gives 1919, a width of 800 gives 1280.
  const auto x1 = static_cast<std::int16_t>(std::clamp<std::int32_t>(w - 1, 1280, 32767));
  const auto y1 = static_cast<std::int16_t>(std::clamp<std::int32_t>(h - 1, 1024, 32767));
  g_root_item.x1 = x1;
  g_root_item.y1 = y1;
  g_root_rect.x1 = x1;
  g_root_rect.y1 = y1;
}

// Puts the table, the shared focus, cursor and pointer-drawing state and the dispatch context back
// to the start, with just the background in entry 0. The entries are overwritten without close
// messages.
void ResetDialogueManager() {
  for (DialogueEntry& e : DialogueIndex) e = DialogueEntry{};
  g_root_item = OpenItem{RootRecord(), NO_ITEM, 0, 0, 1280, 1024, 0, 1, 0, 0, nullptr};
  g_root_rect = ItemHitRect{0, 0, 1280, 1024, 0, 0xFFFF, 0xFFFE};
  DialogueEntry& root = DialogueIndex[0];
  root.record = RootRecord();
  root.items = &g_root_item;
  root.hitRects = &g_root_rect;
  root.itemCount = 1;
  root.hitRectsUsed = 1;
  root.hitRectCapacity = 1;
  // The root keeps child 0: OpenDialogue records a child only under a parent other than 0, so
  // dialogues on the background leave no link here.
  root.child = 0;
  root.flags = DIALOGUE_OPTION_MODELESS;
  DialogueCount = 0;
  FocusDialogue = 0;
  FocusItem = 0;
  CursorDialogue = 0;
  CursorItem = 0;
  CursorX = -1;
  CursorY = -1;
  DialogueGroup = 0;
  DialogueDrawingPending = 0;
  NextOpenX = -1;
  NextOpenY = -1;
  OpenAsChildFlag = false;
  CurrentDispatch = DispatchContext{};
  MessageNestingDepth = 0;
  ForgetPushedVariableBlock();
  SetVariableContextSource(CurrentVariableContext);
  // Comes last, because it replaces the provisional 1280 by 1024 with the size of the display.
  SizeBackgroundRoot();
}

namespace {
struct ManagerStart {
  // A static object's constructor runs the reset during program start-up.
  ManagerStart() { ResetDialogueManager(); }
} g_manager_start;
}  // namespace

// ---- Layout ---------------------------------------------------------------------

namespace {

// Turns the position and size attributes of one item into screen coordinates, then does the same
// for its children inside the result. Siblings are placed within the same parent rectangle.
void LayoutItemTreeAt(OpenItem* items, std::uint16_t parentNo, std::uint16_t itemNo, std::uint16_t count,
                      std::int32_t px0, std::int32_t py0, std::int32_t px1, std::int32_t py1, int depth) {
  // Sibling steps count towards the depth as well as child steps. Items past the limit keep the
  // empty area that LayoutDialogue gave them.
  if (depth > LAYOUT_DEPTH_LIMIT || itemNo >= count || items[itemNo].record == nullptr) return;
  OpenItem& it = items[itemNo];
  std::uint16_t sibling = ItemField(it.record, ITEM_FIELD_NEXT_SIBLING);
  if (itemNo != 0 && sibling != NO_DIALOGUE_ITEM) {
    LayoutItemTreeAt(items, parentNo, sibling, count, px0, py0, px1, py1, depth + 1);
  }
  // Both edges belong to the rectangle, hence the 1.
  std::int32_t pw = px1 - px0 + 1;
  std::int32_t ph = py1 - py0 + 1;
  // Resolves one axis. In a parent of 100, position -32768 centres, so size 20 starts at 39;
  // another negative position counts from the far edge, so -20 becomes 79. From position 10, size
  // 0 reaches the far edge with 90 and size -5 stops 5 short with 85. A negative position with a
  // size below 1 first gets half the parent, 50.
  auto place = [](std::int32_t& pos, std::int32_t& size, std::int32_t parent) {
    if (pos < 0 && size < 1) size = parent / 2;
    if (pos == -32768) {
      pos = (parent - size - 1) >> 1;
    } else if (pos < 0) {
      pos = pos + parent - 1;
    } else if (size < 1) {
      size = size - pos + parent;
    }
  };
  std::int32_t x = GetItemAttrInt(it.record, ATTR_X);
  std::int32_t w = GetItemAttrInt(it.record, ATTR_WIDTH);
  std::int32_t y = GetItemAttrInt(it.record, ATTR_Y);
  std::int32_t h = GetItemAttrInt(it.record, ATTR_HEIGHT);
  // Values from a world file: keep the sums within 32 bits.
  auto clampv = [](std::int32_t v) { return v < -1000000 ? -1000000 : (v > 1000000 ? 1000000 : v); };
  x = x == -32768 ? x : clampv(x);
  y = y == -32768 ? y : clampv(y);
  w = clampv(w);
  h = clampv(h);
  place(x, w, pw);
  place(y, h, ph);
  std::int32_t left = px0 + x;
  std::int32_t top = py0 + y;
  // Only the dialogue itself is fitted into its rectangle. A size larger than the display becomes
  // 0, which leaves x1 below x0 and makes OpenDialogue refuse it; one that merely sticks out is
  // pushed back inside.
  if (itemNo == 0) {
    if (w < 0 || w > pw) w = 0;
    if (h < 0 || h > ph) h = 0;
    if (left + w - 1 > px1) left = px1 - w + 1;
    if (top + h - 1 > py1) top = py1 - h + 1;
    if (left < px0) left = px0;
    if (top < py0) top = py0;
  }
  // Limits the value instead of letting it wrap, so a far-off item cannot reappear on the opposite
  // side.
  auto i16 = [](std::int32_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  };
  it.x0 = i16(left);
  it.y0 = i16(top);
  it.x1 = i16(left + w - 1);
  it.y1 = i16(top + h - 1);
  // This is the link IsItemActive climbs to find hidden or closed ancestors.
  it.parent = parentNo;
  std::uint16_t child = ItemField(it.record, ITEM_FIELD_FIRST_CHILD);
  // Children of an item without area are not placed; they keep no area and no parent.
  if (child != NO_DIALOGUE_ITEM && w >= 1 && h >= 1) {
    LayoutItemTreeAt(items, itemNo, child, count, left, top, left + w - 1, top + h - 1, depth + 1);
  }
}

}  // namespace

void LayoutItemTree(OpenItem* items, std::uint16_t parentNo, std::uint16_t itemNo, std::uint16_t count,
                    std::int32_t px0, std::int32_t py0, std::int32_t px1, std::int32_t py1) {
  LayoutItemTreeAt(items, parentNo, itemNo, count, px0, py0, px1, py1, 0);
}

// Gives the length of the item array, which is the highest item number plus 1, or -1 with a null
// array. Records 0, 2 and 5 give 6, with 1, 3 and 4 as gaps. On success the array belongs to the
// caller.
std::int16_t LayoutDialogue(OpenItem** out, std::uint8_t* record) {
  *out = nullptr;
  std::uint32_t size = static_cast<std::uint32_t>(GetItemAttrInt(record, ATTR_VALUE));
  // Must come before the loops below, which step from record to record up to the end word with no
  // bound of their own.
  if (CheckDialogueRun(record, size) == 0) return -1;
  std::uint32_t records = 0;
  std::uint32_t largest = 0;
  for (std::uint32_t at = 0; ReadU16LE(record + at) != DIALOGUE_END_WORD; at += ItemSize(record + at)) {
    // Only the first record may be a dialogue; one nested in the run is refused.
    if (at != 0 && (static_cast<std::uint32_t>(GetItemAttrInt(record + at, ATTR_FLAGS)) & ITEM_FLAG_DIALOGUE) != 0) {
      return -1;
    }
    if (ItemId(record + at) > largest) largest = ItemId(record + at);
    ++records;
  }
  std::uint32_t n = largest + 1;
  // More records than numbers means that a number is repeated: 0, 1 and 1 make three records for
  // two slots.
  if (n < records || n > 0xFFFE) return -1;
  auto* items = static_cast<OpenItem*>(AllocateMemory(static_cast<std::int32_t>(n * sizeof(OpenItem))));
  if (items == nullptr) return -1;
  // x1 and y1 of -1 lie below x0 and y0, so an item the layout never reaches has no area.
  for (std::uint32_t i = 0; i < n; ++i) items[i] = OpenItem{nullptr, NO_ITEM, 0, 0, -1, -1, NO_HIT_RECT, 0, 0, 0, nullptr};
  for (std::uint32_t at = 0; ReadU16LE(record + at) != DIALOGUE_END_WORD; at += ItemSize(record + at)) {
    items[ItemId(record + at)].record = record + at;
  }
  // The first record must be item 0. The order matters: the tree walk reads item 0 and follows
  // links, so both must have been checked.
  if (items[0].record != record || !LinksOk(items, static_cast<std::uint16_t>(n)) ||
      !TreeHasNoLoop(items, static_cast<std::uint16_t>(n))) {
    FreeMemory(items);
    return -1;
  }
  std::int32_t W = 0;
  std::int32_t H = 0;
  CurrentDisplaySize(&W, &H);
  std::int32_t oldX = GetItemAttrInt(record, ATTR_X);
  std::int32_t oldY = GetItemAttrInt(record, ATTR_Y);
  // A requested position is written into the record just for this layout, and the old value is put
  // back afterwards, so that later openings find their own. Each axis stands alone and is ignored
  // when it lies off the display.
  bool setX = NextOpenX >= 0 && NextOpenX < W && SetItemAttrInt(record, ATTR_X, NextOpenX) != 0;
  bool setY = NextOpenY >= 0 && NextOpenY < H && SetItemAttrInt(record, ATTR_Y, NextOpenY) != 0;
  LayoutItemTree(items, NO_ITEM, 0, static_cast<std::uint16_t>(n), 0, 0, W - 1, H - 1);
  if (setX) SetItemAttrInt(record, ATTR_X, oldX);
  if (setY) SetItemAttrInt(record, ATTR_Y, oldY);
  // The request is used up, so the next dialogue opens where its record says.
  NextOpenX = -1;
  NextOpenY = -1;
  *out = items;
  return static_cast<std::int16_t>(n);
}

// ---- Open -------------------------------------------------------------------------

std::int16_t OpenDialogue(std::uint8_t* record, std::int16_t parent, std::uint8_t* variableBlock,
                          std::uint32_t variableBlockSize, const DialogueLoans* loans) {
  if (record == nullptr || DialogueCount >= MAX_OPEN_DIALOGUES) return -1;
  DialogueLoans lent = loans != nullptr ? *loans : DialogueVariableLoans;
  // Loans count only for the block they were made with. Another block, or none, starts with an
  // empty list.
  if (lent.block != variableBlock || variableBlock == nullptr) lent = DialogueLoans{};
  lent.block = variableBlock;
  // Attribute reads before the entry exists need the new block. Each return after this point must
  // pop it again.
  PushVariableBlock(variableBlock, variableBlockSize);
  DialogueVariableLoans = lent;
  if (GetItemAttrString(record, ATTR_NAME) == nullptr ||
      (static_cast<std::uint32_t>(GetItemAttrInt(record, ATTR_FLAGS)) & ITEM_FLAG_DIALOGUE) == 0 ||
      parent < 0 || parent > DialogueCount) {
    PopVariableBlock();
    return -1;
  }
  OpenItem* items = nullptr;
  std::int16_t count = LayoutDialogue(&items, record);
  if (count < 0) {
    PopVariableBlock();
    return -1;
  }
  auto n = static_cast<std::uint16_t>(count);
  // A dialogue without area, for instance one larger than the display, is not opened.
  bool ok = items[0].x0 <= items[0].x1 && items[0].y0 <= items[0].y1;
  ItemHitRect* rects = nullptr;
  // Room for three rects per item number to begin with, 30 for 10 items; AddItemSubRect enlarges
  // the table when needed.
  std::uint32_t capacity = 3u * n;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  if (ok) {
    rects = static_cast<ItemHitRect*>(AllocateMemory(static_cast<std::int32_t>(capacity * sizeof(ItemHitRect))));
    ok = rects != nullptr;
  }
  if (!ok) {
    FreeItems(items, n);
    PopVariableBlock();
    return -1;
  }
  std::int16_t d = ++DialogueCount;
  DialogueEntry& e = DialogueIndex[d];
  // The block with its size, measured when the opener gave none: every
  // attribute of the dialogue stays inside it.
  variableBlockSize = MeasureVariableBlock(variableBlock, variableBlockSize);
  if (variableBlockSize == 0) variableBlock = nullptr;
  e = DialogueEntry{record, items, rects, nullptr, variableBlock, variableBlockSize, n, 0,
                    static_cast<std::uint16_t>(capacity), NO_DIALOGUE, 0, 0, 0, lent};
  e.loans.block = variableBlock;
  // A dialogue has at most one child. When the parent already has one, the new dialogue is opened
  // on the background instead.
  if (parent != 0 && DialogueIndex[parent].child == NO_DIALOGUE) {
    if (FocusDialogue == static_cast<std::uint16_t>(parent)) e.savedFocusItem = FocusItem;
    e.parent = static_cast<std::uint16_t>(parent);
    DialogueIndex[parent].child = static_cast<std::uint16_t>(d);
  }
  // Group 3 with options 0x021 gives 0x3021. The options are read before the block is popped,
  // since they may come from it.
  e.flags = (static_cast<std::uint32_t>(DialogueGroup & 15) << DIALOGUE_GROUP_SHIFT) |
            (static_cast<std::uint32_t>(GetItemAttrInt(record, ATTR_OPTIONS)) & 0xFFF);
  PopVariableBlock();
  for (std::uint16_t i = 0; i < n && d <= DialogueCount; ++i) {
    if (items[i].record != nullptr) SendToItem(d, i, ITEM_MSG_OPEN);
  }
  // savedBackground stays null with this option, which is how CloseDialogue knows there is no
  // image to put back.
  if ((e.flags & DIALOGUE_OPTION_NO_BACKGROUND) == 0) {
    e.savedBackground = SaveBackground(items[0].x0, items[0].y0, items[0].x1, items[0].y1);
  }
  SetOpenDialogueName(OpenDialogueNameOf(d));
  return d;
}

const char* OpenDialogueNameOf(std::int16_t d) {
  if (d < 0 || d > DialogueCount) return nullptr;
  // The name may be held in the dialogue's variables, so its block must be current during the
  // read.
  PushDialogueBlock(d);
  const char* name = GetItemAttrString(DialogueIndex[d].record, ATTR_NAME);
  PopVariableBlock();
  return name;
}

// ---- Close ------------------------------------------------------------------------

std::int16_t CloseDialogue(std::int16_t d, std::int16_t flush) {
  if (!ValidOpen(d)) return 0;
  if (FocusDialogue == static_cast<std::uint16_t>(d)) {
    std::uint16_t parent = DialogueIndex[d].parent;
    // The focus goes to the item the parent was left from, or to item 0 of the background. It has
    // to leave now, because RemoveDialogueIndexEntry ends the program when the entry still holds
    // it.
    std::uint16_t item = parent <= DialogueCount ? DialogueIndex[parent].savedFocusItem : 0;
    if (parent == 0) item = 0;
    if (SetFocusItem(static_cast<std::int16_t>(parent), item) == 0) return 0;
    ResetPointerState();
  }
  DialogueEntry& e = DialogueIndex[d];
  // Sent while the items, buffers and rects still exist, so handlers can use them a last time. An
  // item that owns the text cursor must release it by the end of this loop, or the removal below
  // is fatal.
  for (std::uint16_t i = 0; i < e.itemCount; ++i) {
    if (e.items[i].record != nullptr) SendToItem(d, i, ITEM_MSG_CLOSE);
  }
  if (e.savedBackground != nullptr) {
    OverlapList list;
    std::int16_t count = BuildOverlapList(&list, d);
    // Dialogues that overlap this one are lifted off first, so the old background goes back under
    // them and not over them.
    LiftOverlapping(&list, 0, count, false);
    RestoreBackground(e.savedBackground);
    e.savedBackground = nullptr;
    list.entries[0].onScreen = 1;
    // The list begins with the closing dialogue itself, so starting at 1 puts back the others
    // without it.
    RestoreLifted(&list, 1, count);
    DialogueDrawingPending = 1;
  }
  FreeItems(e.items, e.itemCount);
  e.items = nullptr;
  e.itemCount = 0;
  FreeMemory(e.hitRects);
  e.hitRects = nullptr;
  e.hitRectsUsed = 0;
  e.hitRectCapacity = 0;
  // With `flush` 0 the drawing stays pending, which lets CloseDialogueChain close several
  // dialogues before the screen is updated.
  if (flush != 0 && DialogueDrawingPending != 0) FlushDialogueDrawing();
  RemoveDialogueIndexEntry(d);
  return 1;
}

// Takes the entry out of the chain and closes the gap in the numbering. With links 1 to 2 to 3,
// removing 2 first joins 1 and 3; then 3 is renumbered, so 1 has child 2 and the former entry 3
// stands in slot 2 with parent 1.
void RemoveDialogueIndexEntry(std::int16_t d) {
  if (!ValidOpen(d)) DialogueFatal("Invalid dialogue number");
  std::uint16_t parent = DialogueIndex[d].parent;
  if (parent > static_cast<std::uint16_t>(DialogueCount)) DialogueFatal("Corrupt dialogue link");
  for (std::int16_t i = 0; i <= DialogueCount; ++i) {
    // At most the recorded parent may name this dialogue as its child; a second link means the
    // table is broken.
    if (i != d && i != parent && DialogueIndex[i].child == static_cast<std::uint16_t>(d)) {
      DialogueFatal("Double link to dialogue");
    }
  }
  auto ud = static_cast<std::uint16_t>(d);
  std::uint16_t child = DialogueIndex[d].child;
  if (parent != 0 || DialogueIndex[0].child == ud) {
    DialogueIndex[parent].child = child;
  }
  if (child != NO_DIALOGUE && child >= 1 && child <= DialogueCount) DialogueIndex[child].parent = parent;
  for (std::int16_t i = 0; i <= DialogueCount; ++i) {
    DialogueEntry& o = DialogueIndex[i];
    // The mark for no child is 0xFFFF and would pass the comparison, so it is excluded before the
    // number is lowered.
    if (o.child != NO_DIALOGUE && o.child > ud) --o.child;
    if (o.parent > ud) --o.parent;
  }
  // Links are corrected before this shift, while each entry still stands under its old number.
  // Ownership of the memory moves with the copies, so the last slot is cleared and not freed.
  for (std::int16_t i = d; i < DialogueCount; ++i) DialogueIndex[i] = DialogueIndex[i + 1];
  DialogueIndex[DialogueCount] = DialogueEntry{};
  --DialogueCount;
  // The pointer may rest on any dialogue: one above follows the new numbers, and the removed one
  // is forgotten.
  if (LastPointerState.dialogue != NO_DIALOGUE) {
    if (LastPointerState.dialogue > ud) {
      --LastPointerState.dialogue;
    } else if (LastPointerState.dialogue == ud) {
      ResetPointerState();
    }
  }
  if (CursorDialogue == ud && !(CursorDialogue == 0 && CursorItem == 0)) {
    DialogueFatal("Removing dialogue index entry with cursor");
  }
  // Cursor and focus follow their dialogue down, so 4 becomes 3 when 2 is removed.
  if (CursorDialogue > ud) --CursorDialogue;
  if (FocusDialogue == ud) DialogueFatal("Removing dialogue index entry with focus");
  if (FocusDialogue > ud) --FocusDialogue;
}

// Each round follows the child links from `d` to the end and closes the dialogue found there, so
// children go before their parents: 3, 2, 1 for a chain 1 to 2 to 3. A refusal stops it with 0,
// and those already closed stay closed.
std::int16_t CloseDialogueChain(std::int16_t d) {
  if (!ValidOpen(d)) DialogueFatal("Invalid dialogue number passed to CloseDialogueChain");
  for (int guard = 0; guard <= MAX_OPEN_DIALOGUES; ++guard) {
    std::int16_t last = d;
    for (int steps = 0; steps < MAX_OPEN_DIALOGUES; ++steps) {
      std::uint16_t c = DialogueIndex[last].child;
      if (c == NO_DIALOGUE || c < 1 || c > DialogueCount) break;
      last = static_cast<std::int16_t>(c);
    }
    if (CloseDialogue(last, 0) == 0) return 0;
    if (last == d) break;
  }
  DialogueDrawingPending = 1;
  return 1;
}

void CloseFocusedChain() {
  if (FocusDialogue == 0) return;
  auto d = static_cast<std::int16_t>(FocusDialogue);
  // Moves the focus to the dialogue's own item first, so the focused item can refuse before
  // anything is closed.
  if (SetFocusItem(d, 0) == 0) return;
  CloseDialogueChain(d);
  SetNextOpenPosition(-1, -1);
}

std::int16_t CloseDialogueByName(const char* name) {
  std::uint8_t* record = FindDialogueRecord(name);
  if (record == nullptr) return 0;
  for (std::int16_t d = 1; d <= DialogueCount; ++d) {
    // Compares record addresses, not names, and closes the lowest entry opened from that record.
    if (DialogueIndex[d].record == record) return CloseDialogue(d, DialogueLoopEnabled);
  }
  return 0;
}

// ---- Front and move -------------------------------------------------------------------

std::int16_t BringDialogueToFront(std::int16_t d) {
  // The top dialogue, or a number outside the table, is returned unchanged.
  if (d < 1 || d >= DialogueCount) return d;
  OverlapList list;
  std::int16_t count = BuildOverlapList(&list, d);
  LiftOverlapping(&list, 0, count, true);
  for (int j = 1; j < count; ++j) LiftOverlapping(&list, j, count, true);
  auto top = static_cast<std::uint16_t>(DialogueCount);
  auto ud = static_cast<std::uint16_t>(d);
  // With four dialogues and `d` 2, 2 becomes 4, 3 becomes 2, 4 becomes 3 and 1 stays. Links,
  // pointer, cursor and focus all go through this one mapping, so they agree with the rotated
  // table.
  auto renumber = [&](std::uint16_t v) -> std::uint16_t {
    if (v == NO_DIALOGUE) return v;
    if (v == ud) return top;
    if (v > ud) return static_cast<std::uint16_t>(v - 1);
    return v;
  };
  DialogueEntry moved = DialogueIndex[d];
  OverlapEntry movedImage = list.entries[0];
  for (std::int16_t i = d; i < DialogueCount; ++i) DialogueIndex[i] = DialogueIndex[i + 1];
  DialogueIndex[top] = moved;
  // The overlap list is rotated like the table: the moved dialogue goes from first to last before
  // the images are put back.
  for (int i = 0; i + 1 < count; ++i) list.entries[i] = list.entries[i + 1];
  list.entries[count - 1] = movedImage;
  for (std::int16_t i = 0; i <= DialogueCount; ++i) {
    DialogueIndex[i].child = renumber(DialogueIndex[i].child);
    if (i != 0) DialogueIndex[i].parent = renumber(DialogueIndex[i].parent);
  }
  if (LastPointerState.dialogue != NO_DIALOGUE && LastPointerState.dialogue != 0) {
    LastPointerState.dialogue = renumber(LastPointerState.dialogue);
  }
  if (CursorDialogue != 0) CursorDialogue = renumber(CursorDialogue);
  if (FocusDialogue != 0) FocusDialogue = renumber(FocusDialogue);
  RestoreLifted(&list, 0, count);
  return static_cast<std::int16_t>(top);
}

// Applies to one layout. A negative value leaves that axis to the record, so -1, -1 cancels an
// earlier request.
std::int16_t SetNextOpenPosition(std::int16_t x, std::int16_t y) {
  NextOpenX = x;
  NextOpenY = y;
  return x;
}

void OpenNextAsChild() { OpenAsChildFlag = true; }

void MoveDialogue(std::int16_t d) {
  if (!ValidOpen(d)) return;
  DialogueEntry& e = DialogueIndex[d];
  std::int16_t rect[4] = {e.items[0].x0, e.items[0].y0, e.items[0].x1, e.items[0].y1};
  // The caret stays off the screen while the outline moves, and comes back
  // with its dialogue.
  std::int16_t caretShown = HideCaret();
  if (DragDialogueOutline(rect) != 0) {
    // The distance is taken before the shift, because item 0, from which it is measured, moves
    // with the others.
    std::int16_t dx = static_cast<std::int16_t>(rect[0] - e.items[0].x0);
    std::int16_t dy = static_cast<std::int16_t>(rect[1] - e.items[0].y0);
    auto shift = [dx, dy](auto& r) {
      r.x0 = static_cast<std::int16_t>(r.x0 + dx);
      r.x1 = static_cast<std::int16_t>(r.x1 + dx);
      r.y0 = static_cast<std::int16_t>(r.y0 + dy);
      r.y1 = static_cast<std::int16_t>(r.y1 + dy);
    };
    for (std::uint16_t i = 0; i < e.itemCount; ++i) shift(e.items[i]);
    // The hit rects hold screen coordinates of their own; left behind, they would still answer at
    // the old place.
    for (std::uint16_t r = 0; r < e.hitRectsUsed; ++r) shift(e.hitRects[r]);
    PushDialogueBlock(d);
    // The record keeps the new position, so a later layout starts from it. The block is pushed
    // because the attribute may live in a variable.
    SetItemAttrInt(e.record, ATTR_X, e.items[0].x0);
    SetItemAttrInt(e.record, ATTR_Y, e.items[0].y0);
    PopVariableBlock();
    if ((e.flags & DIALOGUE_OPTION_NO_BACKGROUND) == 0) {
      // The old area is put back before the new one is saved, or the saved image could contain the
      // dialogue itself where the two overlap.
      if (e.savedBackground != nullptr) RestoreBackground(e.savedBackground);
      e.savedBackground = SaveBackground(e.items[0].x0, e.items[0].y0, e.items[0].x1, e.items[0].y1);
    }
    // A CursorX of -1 means no position is set, and nothing is shifted. The caret has its own copy
    // of the position, which must follow.
    if (CursorDialogue == static_cast<std::uint16_t>(d) && CursorX >= 0) {
      CursorX = static_cast<std::int16_t>(CursorX + dx);
      CursorY = static_cast<std::int16_t>(CursorY + dy);
      Caret.x = CursorX;
      Caret.y = CursorY;
    }
    DrawDialogue(d, 0);
  }
  // Shown again only if it was visible before the move.
  if (caretShown != 0) ShowCaret();
  FlushDialogueDrawing();
}

// ---- Messages -------------------------------------------------------------------

std::int16_t PrepareItemMessage(ItemMessage* m, std::int16_t d, std::uint16_t item, std::uint16_t code,
                                std::uint16_t length) {
  if (d < 0 || d > DialogueCount) {
    SetDialogueError(DIALOGUE_ERROR_DIALOGUE_NUMBER);
    return 0;
  }
  const DialogueEntry& e = DialogueIndex[d];
  if (item >= e.itemCount || e.items[item].record == nullptr) {
    SetDialogueError(DIALOGUE_ERROR_ITEM_NUMBER);
    return 0;
  }
  // Clears the parameters too, so a sender has to set only the fields its code uses.
  std::memset(m, 0, sizeof *m);
  const OpenItem& it = e.items[item];
  m->code = code;
  m->length = length;
  m->dialogueRecord = e.record;
  m->dialogue = static_cast<std::uint16_t>(d);
  m->item = item;
  m->itemRecord = it.record;
  m->x0 = it.x0;
  m->y0 = it.y0;
  m->x1 = it.x1;
  m->y1 = it.y1;
  return 1;
}

std::int32_t SendToItem(std::int16_t d, std::uint16_t item, std::uint16_t code) {
  ItemMessage m;
  // The 0 returned for a missing item looks the same as a handler's 0; a sender that must tell
  // them apart calls PrepareItemMessage itself.
  if (PrepareItemMessage(&m, d, item, code, ITEM_MSG_LENGTH_HEAD) == 0) return 0;
  return SendItemMessage(&m);
}

// ---- Reading an open item ------------------------------------------------------------

namespace {

// Reads attribute n of an open item with its dialogue's block and the item's
// variable offset current, as its own handler would.
template <typename Read, typename Value>
Value ReadOpenItem(std::int16_t d, std::uint16_t item, int n, Read read, Value none) {
  if (d < 0 || d > DialogueCount || item >= DialogueIndex[d].itemCount) return none;
  DispatchContext saved = CurrentDispatch;
  // CurrentVariableContext takes the block and offset from the dispatch, so switching it is enough
  // to redirect the read. The old context goes back afterwards, which lets a handler read other
  // items in the middle of its own message.
  CurrentDispatch = {DialogueIndex[d].record, DialogueIndex[d].items[item].record, static_cast<std::uint16_t>(d), item};
  Value v = read(DialogueIndex[d].items[item].record, n);
  CurrentDispatch = saved;
  return v;
}

}  // namespace

std::int32_t GetOpenItemAttrInt(std::int16_t d, std::uint16_t item, int n) {
  // An invalid dialogue or item number reads as 0.
  return ReadOpenItem(d, item, n, GetItemAttrInt, std::int32_t{0});
}

const char* GetOpenItemAttrString(std::int16_t d, std::uint16_t item, int n) {
  return ReadOpenItem(d, item, n, GetItemAttrString, static_cast<const char*>(nullptr));
}
