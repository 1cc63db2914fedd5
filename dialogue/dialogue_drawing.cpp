// Drawing the open dialogues and keeping the screen under each of them.
#include "dialogue/dialogue_drawing.h"

#include <cstring>

#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/text_caret.h"
#include "driver_records.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/draw_2d.h"
#include "world/memory_blocks.h"
#include "render/display_lists.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/item_messages.h"

// Draws open dialogues and swaps saved screen areas so that one can be redrawn beneath others. A
// drawing call takes a short-lived OverlapList of a dialogue and those above it, lifts the
// overlapping ones off the screen from the top down, draws, and puts them back from the bottom up.
// The list's images mirror savedBackground in DialogueIndex, so both must change together. Drawing
// only queues work; FlushDialogueDrawing presents it and clears this flag, which DrawDialogue and
// RedrawItem set.
std::uint8_t DialogueDrawingPending = 0;

namespace {

constexpr std::size_t SAVE_RECORD_HEAD = 10;
constexpr std::uint16_t SPRITE_MODE_SAVE_ONLY = 2;

#pragma pack(push, 1)
// Packed because the layout is fixed at 22 bytes: natural alignment would move saveRecord from
// offset 14 to 16 and make the size 24.
struct SpriteRequest {
  std::int16_t x, y;
  std::uint16_t width, height;
  std::int16_t hotX, hotY;
  std::uint16_t mode;
  std::uint32_t saveRecord;
  std::uint32_t image;
};
#pragma pack(pop)
static_assert(sizeof(SpriteRequest) == 22);

// Bytes per pixel of the current display (at least one).
std::uint32_t PixelBytes() {
  // Without a mode record 8 bits are assumed. Depths round up to whole bytes: 4 gives 1, 15 gives
  // 2, 24 gives 3.
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  std::uint32_t bits = mode != nullptr ? mode->bitsPerPixel : 8;
  return bits <= 8 ? 1 : (bits + 7) / 8;
}

// Edges are inclusive, so rectangles that share a single column or row count as overlapping.
bool Overlap(const OverlapEntry& a, const OverlapEntry& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

void Order(std::int16_t& a, std::int16_t& b) {
  if (a > b) {
    std::int16_t t = a;
    a = b;
    b = t;
  }
}

void Flush() { AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST); }

}  // namespace

// ---- Saved screen areas ---------------------------------------------------------

void* SaveBackground(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1) {
  // Corners may come in either order, and both belong to the area: 10 to 19 is 10 pixels wide. The
  // caller owns the returned block.
  Order(x0, x1);
  Order(y0, y1);
  std::uint32_t w = static_cast<std::uint32_t>(x1 - x0 + 1);
  std::uint32_t h = static_cast<std::uint32_t>(y1 - y0 + 1);
  // The head of the driver's save record comes before the pixels.
  std::uint64_t size = SAVE_RECORD_HEAD + std::uint64_t{w} * h * PixelBytes();
  // The size is computed in 64 bits and checked before it is narrowed to the allocator's signed
  // 32-bit argument.
  if (size > 0x7FFFFF00u) return nullptr;
  void* image = AllocateMemory(static_cast<std::int32_t>(size));
  if (image == nullptr) return nullptr;
  std::memset(image, 0, SAVE_RECORD_HEAD);
  GrabScreenArea(image, x0, y0, x1, y1);
  return image;
}

// Overwrites an existing save record in place, so the block must already be large enough for this
// area. An image whose address does not fit 32 bits is left untouched.
void GrabScreenArea(void* image, std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1) {
  if (image == nullptr) return;
  Order(x0, x1);
  Order(y0, y1);
  std::uint32_t save = 0;
  if (!TryAddress32(image, &save)) return;
  SpriteRequest r{x0, y0, static_cast<std::uint16_t>(x1 - x0 + 1), static_cast<std::uint16_t>(y1 - y0 + 1),
                  0, 0, SPRITE_MODE_SAVE_ONLY, save, 0};
  CallCurrentDisplay(DISPLAY_SLOT_DRAW_SPRITE, &r);
}

// Leaves the image allocated, so it can be grabbed into again; RestoreBackground is the form that
// also frees it.
void PutBackImage(void* image) {
  if (image != nullptr) CallCurrentDisplay(DISPLAY_SLOT_RESTORE_SPRITE, image);
}

void FreeScreenImage(void* image) { FreeMemory(image); }

void RestoreBackground(void* image) {
  PutBackImage(image);
  FreeMemory(image);
}

// ---- Overlapping dialogues -----------------------------------------------------------

std::int16_t BuildOverlapList(OverlapList* list, std::int16_t d) {
  list->first = d;
  std::int16_t n = 0;
  // Entry n stands for dialogue d + n: with d = 3 and five open, the entries are 3, 4 and 5.
  // Stopping at the first dialogue without items keeps that numbering free of gaps; six entries is
  // the limit.
  for (std::int16_t i = d; i >= 1 && i <= DialogueCount && n < 6; ++i, ++n) {
    const DialogueEntry& e = DialogueIndex[i];
    if (e.items == nullptr) break;
    const OpenItem& root = e.items[0];
    list->entries[n] = OverlapEntry{root.x0, root.y0, root.x1, root.y1, e.savedBackground, 1,
                                    static_cast<std::uint8_t>((e.flags & DIALOGUE_OPTION_NO_BACKGROUND) == 0)};
  }
  return n;
}

// Before entry i is lifted, the recursion lifts what overlaps it from above, so its pixels are
// grabbed uncovered. If 1 overlaps 0 and 2 overlaps only 1, lifting for 0 takes off 2, then 1.
// With liftSelf false, entry i itself stays.
void LiftOverlapping(OverlapList* list, int i, int n, bool liftSelf) {
  for (int j = i + 1; j < n; ++j) {
    if (list->entries[j].onScreen != 0 && Overlap(list->entries[i], list->entries[j])) {
      LiftOverlapping(list, j, n, true);
    }
  }
  OverlapEntry& e = list->entries[i];
  if (!liftSelf || e.onScreen == 0) return;
  // Its own pixels must be grabbed first, since putting the background back overwrites them.
  void* grabbed = SaveBackground(e.x0, e.y0, e.x1, e.y1);
  if (e.hasBackground != 0 && e.image != nullptr) {
    RestoreBackground(e.image);
    std::int16_t d = static_cast<std::int16_t>(list->first + i);
    // RestoreBackground has just freed this block, so the index must not keep the pointer.
    if (ValidOpen(d)) DialogueIndex[d].savedBackground = nullptr;
  }
  // From here image holds the dialogue's own pixels instead of the screen beneath it, until
  // RestoreLifted swaps them again.
  e.image = grabbed;
  e.onScreen = 0;
}

// Goes upwards, so each new background includes the lower dialogues already put back. Entries with
// a nonzero onScreen are skipped.
void RestoreLifted(OverlapList* list, int a, int b) {
  for (int i = a; i < b; ++i) {
    OverlapEntry& e = list->entries[i];
    if (e.onScreen != 0) continue;
    void* background = nullptr;
    // The screen beneath is saved before the dialogue's pixels cover it.
    if (e.hasBackground != 0) background = SaveBackground(e.x0, e.y0, e.x1, e.y1);
    std::int16_t d = static_cast<std::int16_t>(list->first + i);
    if (ValidOpen(d) && e.hasBackground != 0) DialogueIndex[d].savedBackground = background;
    RestoreBackground(e.image);
    e.image = background;
    e.onScreen = 1;
  }
}

// ---- Drawing ----------------------------------------------------------------------------

namespace {

// Sends the draw message to a parent before its children, so children land on top. The step count
// ends a sibling chain that loops, and the depth limit ends a child chain that does.
void DrawTreeAt(ItemMessage* message, OpenItem* items, std::uint16_t count, std::uint16_t item, bool top,
                int depth) {
  if (depth > LAYOUT_DEPTH_LIMIT) return;
  for (std::uint32_t steps = 0; item != NO_ITEM && steps < count; ++steps) {
    if (item >= count || items[item].record == nullptr) return;
    OpenItem& it = items[item];
    // Each item gets a fresh copy, so changes made while handling one message do not reach the
    // next item.
    ItemMessage m = *message;
    m.itemRecord = it.record;
    m.item = item;
    m.x0 = it.x0;
    m.y0 = it.y0;
    m.x1 = it.x1;
    m.y1 = it.y1;
    SendItemMessage(&m);
    std::uint32_t flags = static_cast<std::uint32_t>(GetItemAttrInt(it.record, ATTR_FLAGS));
    std::uint16_t child = ItemField(it.record, ITEM_FIELD_FIRST_CHILD);
    // A hidden item or closed group still receives its own draw message; only its children are
    // passed over.
    if ((flags & (ITEM_FLAG_HIDDEN | ITEM_FLAG_CLOSED_GROUP)) == 0 && child != NO_DIALOGUE_ITEM) {
      DrawTreeAt(message, items, count, child, false, depth + 1);
    }
    // The starting item's siblings are not part of the requested subtree.
    if (top || item == 0) return;
    item = ItemField(it.record, ITEM_FIELD_NEXT_SIBLING);
  }
}

}  // namespace

void DrawItemTree(ItemMessage* message, OpenItem* items, std::uint16_t item) {
  auto d = static_cast<std::int16_t>(message->dialogue);
  if (d < 0 || d > DialogueCount) return;
  DrawTreeAt(message, items, DialogueIndex[d].itemCount, item, true, 0);
}

void DrawDialogueItems(std::int16_t d) {
  if (!ValidOpen(d)) return;
  ItemMessage m;
  if (PrepareItemMessage(&m, d, 0, ITEM_MSG_DRAW, ITEM_MSG_LENGTH_HEAD) == 0) return;
  // The push comes after the last early return, so it is matched by the pop below.
  PushDialogueBlock(d);
  DrawItemTree(&m, DialogueIndex[d].items, 0);
  PopVariableBlock();
  Flush();
}

// Entry 0 of the list is d itself and stays on screen while what overlaps it is lifted, hence the
// restore from entry 1. A zero flush leaves the result pending.
void DrawDialogue(std::int16_t d, std::int16_t flush) {
  if (!ValidOpen(d)) return;
  OverlapList list;
  std::int16_t n = BuildOverlapList(&list, d);
  LiftOverlapping(&list, 0, n, false);
  DrawDialogueItems(d);
  RestoreLifted(&list, 1, n);
  DialogueDrawingPending = 1;
  if (flush != 0) FlushDialogueDrawing();
}

void FlushDialogueDrawing() {
  Flush();
  // The two caret calls must bracket the present.
  CaretBeforePresent();
  PresentFrame();
  CaretAfterPresent();
  DialogueDrawingPending = 0;
}

void RedrawItem() {
  auto d = static_cast<std::int16_t>(CurrentDispatch.dialogue);
  // NO_DIALOGUE is compared with the dispatch's own value, before the narrowing to 16 bits can
  // alter it.
  if (CurrentDispatch.dialogue == NO_DIALOGUE || !ValidOpen(d) ||
      CurrentDispatch.item >= DialogueIndex[d].itemCount) {
    DialogueFatal("Redraw request from invalid dialogue/item");
  }
  DialogueEntry& e = DialogueIndex[d];
  ItemMessage m;
  if (PrepareItemMessage(&m, d, 0, ITEM_MSG_DRAW, ITEM_MSG_LENGTH_HEAD) == 0) return;
  OverlapList list;
  std::int16_t n = BuildOverlapList(&list, d);
  LiftOverlapping(&list, 0, n, false);
  std::uint16_t link = ItemField(e.items[CurrentDispatch.item].record, ITEM_FIELD_LINK);
  // A link outside the dialogue's items means there is no other subtree to draw, so the item draws
  // itself.
  if (link >= e.itemCount) link = CurrentDispatch.item;
  DrawItemTree(&m, e.items, link);
  RestoreLifted(&list, 1, n);
  Flush();
  DialogueDrawingPending = 1;
}

// ---- Around each run ------------------------------------------------------------------------

std::int16_t RefreshDialoguesForRun(std::int16_t flush) {
  std::int16_t lowest = 0;
  for (std::int16_t d = 1; d <= DialogueCount; ++d) {
    // Only a dialogue with the redraw flag starts a refresh; those below the lowest such one are
    // left alone.
    if ((DialogueIndex[d].flags & DIALOGUE_OPTION_REDRAW_EACH_RUN) != 0) {
      lowest = d;
      break;
    }
  }
  if (lowest == 0) return 0;
  OverlapList list;
  std::int16_t n = BuildOverlapList(&list, lowest);
  constexpr std::uint32_t fresh = DIALOGUE_OPTION_REDRAW_EACH_RUN | DIALOGUE_OPTION_RESAVE_EACH_RUN;
  for (int i = 0; i < n; ++i) {
    // Marked as already off the screen, so lifting does not grab their old pixels; they are drawn
    // anew below.
    if ((DialogueIndex[lowest + i].flags & fresh) != 0) list.entries[i].onScreen = 0;
  }
  LiftOverlapping(&list, 0, n, true);
  for (int i = 0; i < n; ++i) {
    auto d = static_cast<std::int16_t>(lowest + i);
    DialogueEntry& e = DialogueIndex[d];
    OverlapEntry& o = list.entries[i];
    if ((e.flags & DIALOGUE_OPTION_RESAVE_EACH_RUN) != 0 && e.savedBackground != nullptr) {
      // Reuses the saved block, and must run before the dialogue is drawn or it would capture the
      // dialogue itself.
      GrabScreenArea(e.savedBackground, o.x0, o.y0, o.x1, o.y1);
    }
    if ((e.flags & fresh) != 0) {
      // A marked entry normally still points at the live background, which must survive; only a
      // separate image is freed.
      if (o.image != nullptr && o.image != e.savedBackground) FreeScreenImage(o.image);
      o.image = e.savedBackground;
      DrawDialogueItems(d);
      o.onScreen = 1;
    } else {
      RestoreLifted(&list, i, i + 1);
    }
  }
  if (flush != 0) {
    FlushDialogueDrawing();
    return 0;
  }
  Flush();
  // Tells the caller that drawing is queued but not yet presented; 0 means nothing is left to
  // present.
  return 1;
}

void TakeDownModelessDialogues(std::int16_t flush) {
  std::int16_t lowest = 0;
  for (std::int16_t d = 1; d <= DialogueCount; ++d) {
    if ((DialogueIndex[d].flags & DIALOGUE_OPTION_MODELESS) != 0) {
      lowest = d;
      break;
    }
  }
  if (lowest == 0) return;
  OverlapList list;
  std::int16_t n = BuildOverlapList(&list, lowest);
  bool any = false;
  for (int i = n - 1; i >= 0; --i) {
    DialogueEntry& e = DialogueIndex[lowest + i];
    // The comparison needs modeless and resave both set and no-background clear; a modeless
    // dialogue without resave stays on screen.
    if ((e.flags & (DIALOGUE_OPTION_MODELESS | DIALOGUE_OPTION_RESAVE_EACH_RUN | DIALOGUE_OPTION_NO_BACKGROUND)) !=
        (DIALOGUE_OPTION_MODELESS | DIALOGUE_OPTION_RESAVE_EACH_RUN)) {
      continue;
    }
    if (i != n - 1) LiftOverlapping(&list, i, n, false);
    // The block is kept, not freed, so that RefreshDialoguesForRun can grab the screen into it
    // again.
    PutBackImage(e.savedBackground);
    list.entries[i].onScreen = 2;  // off the screen, kept off below
    any = true;
  }
  if (any) {
    // Lower dialogues return first, so the backgrounds saved for higher ones include them.
    for (int i = 0; i < n; ++i) {
      if (list.entries[i].onScreen == 2) continue;
      RestoreLifted(&list, i, i + 1);
    }
  }
  if (flush != 0) FlushDialogueDrawing();
}
