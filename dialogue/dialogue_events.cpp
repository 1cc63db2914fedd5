// One turn of event acquisition for the dialogues: the pointer and the
// keyboard are polled, the pointer is hit-tested, and what changed becomes
// one event.
#include "dialogue/dialogue_events.h"

#include <cstring>

#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/input_poll.h"
#include "platform/input_state.h"

// Turns each poll of pointer and keyboard into one event by comparing the new reading with
// LastPointerState. PollDialogueEvent takes a waiting key first; without one it hit-tests the
// dialogues from the highest number down and tells either a change of area or what happened on the
// same area. Changes that do not fit into one event are kept in g_held and told by later polls.
// The press, click and repeat records carry the timing from poll to poll, and ResetDialogueEvents
// puts all this state back to "no target".
PointerState LastPointerState;
// While this is set, hit-testing keeps answering with the last target wherever the pointer goes.
bool PointerCaptured = false;
bool KeyWasRead = false;
std::uint8_t SavedKeyStates[256];
DialogueKey CurrentDialogueKey;
std::int32_t BackgroundPointerImage = -1;

namespace {

constexpr PointerState NO_TARGET_STATE{0, 0, 0, 0, NO_DIALOGUE, NO_ITEM, 0xFFFF, 0xFFFF, 0};

// The state at the latest press. A click narrows its buttons to those released, so it also tells
// which buttons were clicked.
PointerState g_press;
// The press behind the latest single click, against which a second click is measured.
PointerState g_click;
PointerState g_repeat;
// Repeats sent since the buttons last changed; 0 selects the longer first wait's setting,
// repeatDelay, and more than 0 repeatInterval.
std::uint32_t g_repeat_count = 0;

bool SameTarget(const PointerState& a, const PointerState& b) {
  return a.dialogue == b.dialogue && a.item == b.item && a.part == b.part;
}

std::int16_t Group(std::uint16_t d) { return InDialogueGroup(static_cast<std::int16_t>(d)); }

// Tells whether `state` ends a click begun at `ref`, and on success narrows ref.buttons to the
// buttons both share. With buttons 3 pressed and 1 released first, the click leaves 1 in `ref`, so
// releasing 2 afterwards finds nothing in common and is a plain release.
bool IsClickOf(PointerState& ref, const PointerState& state, std::uint32_t maxTime, std::uint32_t maxDistance) {
  std::uint16_t common = ref.buttons & state.buttons;
  if (common == 0 || ref.part != state.part) return false;
  // Both times are unsigned, so the difference stays right when the tick counter wraps.
  if (state.time - ref.time > maxTime) return false;
  std::int32_t dx = state.x - ref.x;
  std::int32_t dy = state.y - ref.y;
  // The limit is compared with the squared distance: 3 across and 4 down counts as 25, not 5.
  if (static_cast<std::uint32_t>(dx * dx + dy * dy) > maxDistance) return false;
  ref.buttons = common;
  return true;
}

std::uint16_t ButtonChangeEvent(const PointerState& last, PointerState& state, DialogueKey& key) {
  std::uint16_t now = state.buttons;
  std::uint16_t pressed = now & ~last.buttons;
  std::uint16_t released = last.buttons & ~now;
  if (pressed != 0) {
    // A press is told before a release seen in the same reading. From buttons 1 to 2 the state
    // becomes 3 with a press of 2; as 3 differs from the reading, the poll holds it and the
    // release of 1 follows next time.
    state.buttons = last.buttons | pressed;
    key.character = pressed;
    g_press = state;
    return DIALOGUE_EVENT_PRESS;
  }
  if (released == 0) return DIALOGUE_EVENT_NONE;
  PointerState asReleased = state;
  asReleased.buttons = released;
  bool click = IsClickOf(g_press, asReleased, DialogueTimings.clickTime, DialogueTimings.clickDistance);
  // The time runs from the press of the first click to the release of the second. The first click
  // has been told as a click of its own by then.
  bool doubleClick =
      click && IsClickOf(g_click, asReleased, DialogueTimings.doubleClickTime, DialogueTimings.doubleClickDistance);
  if (click) {
    // Only the clicked buttons are taken off; a button released in the same reading but not part
    // of the click stays set and is told by a later poll.
    state.buttons = last.buttons & ~g_press.buttons;
    key.character = g_press.buttons;
    if (doubleClick) return DIALOGUE_EVENT_DOUBLE_CLICK;
    g_click = g_press;
    return DIALOGUE_EVENT_CLICK;
  }
  state.buttons = last.buttons & ~released;
  key.character = released;
  return DIALOGUE_EVENT_RELEASE;
}

// Counts from the first poll that sees the new buttons, not from the press event. Held from tick
// 100 with a delay of 30 and an interval of 5, and polled at every tick, it repeats at 131 and
// then at 137, as the wait must be exceeded.
std::uint16_t AutoRepeatEvent(const PointerState& state, DialogueKey& key) {
  if (state.buttons != g_repeat.buttons) {
    g_repeat = state;
    g_repeat_count = 0;
    return DIALOGUE_EVENT_NONE;
  }
  // Moving off the area pauses the repeat without restarting it, since the record is renewed only
  // when the buttons change.
  if (!SameTarget(state, g_repeat) || state.buttons == 0) return DIALOGUE_EVENT_NONE;
  std::uint32_t delay = g_repeat_count == 0 ? DialogueTimings.repeatDelay : DialogueTimings.repeatInterval;
  if (state.time - g_repeat.time > delay) {
    g_repeat.time = state.time;
    ++g_repeat_count;
    key.character = state.buttons;
    return DIALOGUE_EVENT_REPEAT;
  }
  return DIALOGUE_EVENT_NONE;
}

std::uint16_t PointerTargetChanged(const PointerState& last, PointerState& state) {
  // Going from one area to another takes two events. The leave comes first and is given the old
  // area's data, so it reaches the item being left; the poll then stores "no target", and the
  // enter can follow.
  if (last.part == 0xFFFF) return state.part != 0xFFFF ? DIALOGUE_EVENT_ENTER : DIALOGUE_EVENT_NONE;
  state.dialogue = last.dialogue;
  state.item = last.item;
  state.part = last.part;
  state.pointerImage = last.pointerImage;
  state.eventMask = last.eventMask;
  return DIALOGUE_EVENT_LEAVE;
}

std::uint32_t Now() { return ReadTickCounter(); }

// A pointer reading whose button change no event has told yet (the pointer
// came onto another area with it, or a key went first): the next poll takes
// it again instead of reading the driver, so the press or release still
// comes, on the area where it was made.
struct HeldReading {
  bool held = false;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t buttons = 0;
};
HeldReading g_held;

}  // namespace

// The driver has one bit for both shift keys, so either one is reported as left: 0x50, shift and
// alt, becomes 0xA.
std::uint16_t DialogueShiftFlags(std::uint8_t driverFlags) {
  std::uint16_t f = 0;
  if ((driverFlags & KEY_RECORD_SHIFT) != 0) f |= DIALOGUE_SHIFT_LEFT;
  if ((driverFlags & KEY_RECORD_CONTROL) != 0) f |= DIALOGUE_SHIFT_CONTROL;
  if ((driverFlags & KEY_RECORD_ALT) != 0) f |= DIALOGUE_SHIFT_ALT;
  return f;
}

std::uint16_t HeldShiftFlags() {
  constexpr int SHIFT = 0x10, CONTROL = 0x11, ALT = 0x12, LEFT_CONTROL = 0xA2, RIGHT_CONTROL = 0xA3,
                LEFT_ALT = 0xA4, RIGHT_ALT = 0xA5;
  std::uint16_t f = 0;
  if (IsKeyDown(KEY_LEFT_SHIFT)) f |= DIALOGUE_SHIFT_LEFT;
  if (IsKeyDown(KEY_RIGHT_SHIFT)) f |= DIALOGUE_SHIFT_RIGHT;
  // The general shift code counts only when neither side was found. This has to stand before
  // control and alt are added, because it tests for an empty result.
  if (f == 0 && IsKeyDown(SHIFT)) f |= DIALOGUE_SHIFT_LEFT;
  if (IsKeyDown(CONTROL) || IsKeyDown(LEFT_CONTROL) || IsKeyDown(RIGHT_CONTROL)) f |= DIALOGUE_SHIFT_CONTROL;
  if (IsKeyDown(ALT) || IsKeyDown(LEFT_ALT) || IsKeyDown(RIGHT_ALT)) f |= DIALOGUE_SHIFT_ALT;
  return f;
}

bool KeyboardKeyWaiting() {
  std::uint8_t key = 0;
  // The driver gets the address of `key` as its argument word and answers through it; if it writes
  // nothing, no key is waiting.
  CallDriverSlot(DRIVER_CLASS_KEYBOARD, CurrentDriverIndex[DRIVER_CLASS_KEYBOARD], KEYBOARD_SLOT_TEST_KEY,
                 reinterpret_cast<DriverWord>(&key));
  return key != 0;
}

DriverKey ReadDriverKey() {
  DriverWord w = CallDriverSlot(DRIVER_CLASS_KEYBOARD, CurrentDriverIndex[DRIVER_CLASS_KEYBOARD],
                                KEYBOARD_SLOT_READ_KEY, 0);
  DriverKey k{0, 0, 0};
  // No keyboard answers with the argument itself: no record.
  if (w == 0) return k;
  // The answer is the address of the driver's record, whose first three bytes are copied out.
  const auto* r = reinterpret_cast<const std::uint8_t*>(w);
  k.character = r[0];
  k.scanCode = r[1];
  k.flags = r[2];
  return k;
}

void ForgetEarlierDialogueInput() {
  ForgetEarlierInput();
  // A held reading is earlier input as well; if it stayed, the new dialogue would be given a press
  // or release made before it opened.
  g_held = HeldReading{};
}

void ResetDialogueEvents() {
  g_held = HeldReading{};
  LastPointerState = NO_TARGET_STATE;
  g_press = NO_TARGET_STATE;
  g_click = NO_TARGET_STATE;
  g_repeat = NO_TARGET_STATE;
  g_repeat_count = 0;
  PointerCaptured = false;
  KeyWasRead = false;
  CurrentDialogueKey = DialogueKey{};
  BackgroundPointerImage = -1;
}

std::uint16_t ReadPointerState(std::int16_t* x, std::int16_t* y) {
  // The poll has to come before the record is read, as the position and buttons are taken from
  // there.
  CallDriverSlot(DRIVER_CLASS_MOUSE, CurrentDriverIndex[DRIVER_CLASS_MOUSE], MOUSE_SLOT_POLL, 0);
  if (CurrentMouseRecord == nullptr) {
    *x = 0;
    *y = 0;
    return 0;
  }
  *x = static_cast<std::int16_t>(CurrentMouseRecord->x);
  *y = static_cast<std::int16_t>(CurrentMouseRecord->y);
  // Only the two lowest button bits are used, so other buttons never cause an event.
  return static_cast<std::uint16_t>(CurrentMouseRecord->buttons & 3);
}

void ResetPointerState() {
  // The buttons outlive the reset, so one that is still held is not taken for a new press at the
  // next poll.
  std::uint16_t buttons = LastPointerState.buttons;
  LastPointerState = NO_TARGET_STATE;
  LastPointerState.x = -1;
  LastPointerState.y = -1;
  LastPointerState.buttons = buttons;
  LastPointerState.pointerImage = static_cast<std::uint16_t>(BackgroundPointerImage);
  SetPointerImage(BackgroundPointerImage);
}

void ResetPointerButtons() {
  if (CurrentMouseRecord != nullptr) CurrentMouseRecord->buttons = 0;
}

std::int32_t SetBackgroundPointerImage(std::int32_t image) {
  std::int32_t old = BackgroundPointerImage;
  BackgroundPointerImage = image;
  // Hit-testing takes the image from the background's hit rect, so that copy must change together
  // with the variable. -1 is stored there as 0xFFFF.
  if (DialogueIndex[0].hitRects != nullptr) DialogueIndex[0].hitRects[0].pointerImage = static_cast<std::uint16_t>(image);
  return old;
}

// Walks an item and its following siblings and returns the item number in the upper 16 bits and
// the hit rect's index in the lower 16, or -1. Item 3 with rect 7 gives 0x00030007. The index
// counts within the whole dialogue's rects, not within the item's own.
std::int32_t HitTestItemTree(const OpenItem* items, const ItemHitRect* rects, std::uint16_t itemCount,
                             std::uint16_t item, std::int16_t x, std::int16_t y) {
  // Opening refused dialogues whose tree loops; the count bounds the walk
  // regardless.
  for (std::uint32_t steps = 0; item != NO_ITEM && steps < itemCount; ++steps) {
    if (item >= itemCount || items[item].record == nullptr) return -1;
    const OpenItem& it = items[item];
    std::uint32_t flags = static_cast<std::uint32_t>(GetItemAttrInt(it.record, ATTR_FLAGS));
    // Item 0 is the root, so a sibling link in it is not followed.
    std::uint16_t next = item == 0 ? NO_ITEM : ItemField(it.record, ITEM_FIELD_NEXT_SIBLING);
    // An item that is hidden, disabled or not under the pointer drops out with its whole subtree,
    // so a child reaching beyond its parent's box can't be hit there. All edges belong to the box.
    if ((flags & (ITEM_FLAG_DISABLED | ITEM_FLAG_HIDDEN)) == 0 && x >= it.x0 && x <= it.x1 && y >= it.y0 &&
        y <= it.y1) {
      // A closed group hides its children from the pointer but can still be hit itself through its
      // own rects.
      if ((flags & ITEM_FLAG_CLOSED_GROUP) == 0) {
        std::uint16_t child = ItemField(it.record, ITEM_FIELD_FIRST_CHILD);
        if (child != NO_DIALOGUE_ITEM) {
          std::int32_t hit = HitTestItemTree(items, rects, itemCount, child, x, y);
          // Children are asked before the item's own rects, so the innermost item wins.
          if (hit >= 0) return hit;
        }
      }
      if (it.firstHitRect != NO_HIT_RECT) {
        for (std::uint16_t r = 0; r < it.hitRectCount; ++r) {
          const ItemHitRect& h = rects[it.firstHitRect + r];
          if (x >= h.x0 && x <= h.x1 && y >= h.y0 && y <= h.y1) {
            return static_cast<std::int32_t>((static_cast<std::uint32_t>(item) << 16) | (it.firstHitRect + r));
          }
        }
      }
    }
    item = next;
  }
  return -1;
}

void HitTestDialogues(PointerState* target, std::int16_t x, std::int16_t y) {
  if (PointerCaptured) {
    target->dialogue = LastPointerState.dialogue;
    target->item = LastPointerState.item;
    target->part = LastPointerState.part;
    target->pointerImage = LastPointerState.pointerImage;
    target->eventMask = LastPointerState.eventMask;
    return;
  }
  target->dialogue = NO_DIALOGUE;
  target->item = NO_ITEM;
  target->part = 0xFFFF;
  target->pointerImage = 0xFFFF;
  target->eventMask = 0;
  // Numbers run from 0 up to and including DialogueCount, and the highest one under the pointer is
  // taken as the topmost.
  for (std::int16_t d = DialogueCount; d >= 0; --d) {
    const DialogueEntry& e = DialogueIndex[d];
    if (e.items == nullptr) continue;
    const OpenItem& root = e.items[0];
    if (x < root.x0 || x > root.x1 || y < root.y0 || y > root.y1) continue;
    PushDialogueBlock(d);
    std::int32_t hit = HitTestItemTree(e.items, e.hitRects, e.itemCount, 0, x, y);
    // The pop stands before the return for a miss, so the pushed block is taken off on every path.
    PopVariableBlock();
    // A dialogue covers what lies under it even where none of its own items is hit, so the search
    // ends here with no target.
    if (hit < 0) return;
    const ItemHitRect& h = e.hitRects[hit & 0xFFFF];
    target->dialogue = static_cast<std::uint16_t>(d);
    target->item = static_cast<std::uint16_t>(hit >> 16);
    target->part = h.part;
    target->pointerImage = h.pointerImage;
    target->eventMask = h.eventMask;
    return;
  }
}

DialogueEvent* PollDialogueEvent(DialogueEvent* event) {
  PointerState state = NO_TARGET_STATE;
  DialogueKey key{0, 0, HeldShiftFlags(), Now()};
  std::uint8_t* keyStates = KeyStates();
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t read = 0;
  // A held reading is used once and with the present time. The driver is not read in that poll, so
  // newer movement is seen one poll later.
  if (g_held.held) {
    x = g_held.x;
    y = g_held.y;
    read = g_held.buttons;
    g_held.held = false;
  } else {
    read = ReadPointerState(&x, &y);
  }
  state.buttons = read;
  state.x = x;
  state.y = y;
  state.time = Now();
  key.time = state.time;
  bool moved = x != LastPointerState.x || y != LastPointerState.y;
  std::uint16_t code = 0;
  if (KeyboardKeyWaiting()) {
    // The key is taken from the driver only when the focus dialogue belongs to the group;
    // otherwise the key event carries character and scan code 0.
    if (InDialogueGroup(static_cast<std::int16_t>(FocusDialogue)) != 0) {
      if (keyStates != nullptr) std::memcpy(SavedKeyStates, keyStates, sizeof SavedKeyStates);
      KeyWasRead = true;
      DriverKey k = ReadDriverKey();
      // With Alt held a key types nothing, as on a PC keyboard: the hot keys
      // take it by its scan code.
      if ((k.flags & KEY_RECORD_ALT) != 0) k.character = 0;
      // Bytes from 0x80 up are widened with their sign: 0xE4 becomes 0xFFE4, while 0x41 stays
      // 0x0041. Code comparing these values has to expect that.
      key.character = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(k.character)));
      key.scanCode = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(k.scanCode)));
      key.shiftFlags = DialogueShiftFlags(k.flags);
    }
    state.dialogue = LastPointerState.dialogue;
    state.item = LastPointerState.item;
    state.part = LastPointerState.part;
    state.pointerImage = LastPointerState.pointerImage;
    state.eventMask = LastPointerState.eventMask;
    // A key event leaves the pointer's target and buttons as last told, so a button change read in
    // the same poll is not lost but held below.
    state.buttons = LastPointerState.buttons;
    code = DIALOGUE_EVENT_KEY;
  } else {
    HitTestDialogues(&state, x, y);
    // Movement counts only where the area's mask asks for it; elsewhere the poll can go on to the
    // repeat test.
    if (moved && (state.eventMask & DIALOGUE_EVENT_MOVE) == 0) moved = false;
    if (SameTarget(state, LastPointerState)) {
      if (Group(state.dialogue) != 0) {
        if (state.buttons != LastPointerState.buttons) {
          code = ButtonChangeEvent(LastPointerState, state, key);
        } else if (moved) {
          code = DIALOGUE_EVENT_MOVE;
        } else if ((state.eventMask & DIALOGUE_EVENT_REPEAT) != 0) {
          code = AutoRepeatEvent(state, key);
        } else {
          code = DIALOGUE_EVENT_NONE;
        }
      }
    } else if (Group(LastPointerState.dialogue) != 0) {
      // A change of area is told with the old buttons; a press or release made along with it has
      // to wait for its own event.
      state.buttons = LastPointerState.buttons;
      code = PointerTargetChanged(LastPointerState, state);
    }
  }
  // If a button goes down just as the pointer leaves an area, the event says buttons 0 while the
  // reading says 1, so position and buttons are kept for the next poll. With code 0 nothing is
  // stored as last state, so the difference remains without holding it.
  if (code != 0 && state.buttons != read) g_held = HeldReading{true, x, y, read};
  CurrentDialogueKey = key;
  *event = DialogueEvent{code,
                         state.x,
                         state.y,
                         state.buttons,
                         key.character,
                         key.scanCode,
                         key.shiftFlags,
                         key.time,
                         state.dialogue,
                         state.item,
                         state.part,
                         state.pointerImage,
                         state.eventMask};
  // The event is already filled with the area left; only the state to be remembered is blanked,
  // which lets the next poll see an enter.
  if (code == DIALOGUE_EVENT_LEAVE) {
    state.x = -1;
    state.y = -1;
    state.dialogue = NO_DIALOGUE;
    state.item = NO_ITEM;
    state.part = 0xFFFF;
    state.pointerImage = 0xFFFF;
    state.eventMask = 0;
  }
  // DIALOGUE_EVENT_NONE is 1, so quiet polls update the last state too. Code 0 means the group
  // test failed, and the old state then stays for the next comparison.
  if (code != 0) LastPointerState = state;
  return event;
}
