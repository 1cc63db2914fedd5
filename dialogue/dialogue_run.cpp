// The modal dialogue run, the routing of events to items, and the keys that
// the run itself handles: Escape, Enter, TAB and hot keys.
#include "dialogue/dialogue_run.h"

#include <cctype>
#include <cstring>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_events.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/saved_dialogues.h"
#include "dialogue/world_dialogue.h"
#include "dialogue/text_caret.h"
#include "display_list.h"
#include "engine/display_sprites.h"
#include "engine/driver_open.h"
#include "engine/input_poll.h"
#include "platform/address_space.h"
#include "platform/message_queue.h"
#include "platform/tick.h"
#include "render/draw_2d.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"
#include "engine/base/alert_box.h"

std::uint8_t DialogueLoopEnabled = 1;
bool KeyPassedUp = false;
std::uint8_t DialogueButtons = 0;

namespace {

constexpr std::uint16_t KEY_ENTER = 13;
constexpr std::uint16_t KEY_ESCAPE = 27;
constexpr std::uint16_t SCAN_TAB = 15;
constexpr std::uint16_t REDISPATCH_CHARACTER = 0xFFFF;
constexpr std::uint8_t PRESENT_STATE_DIALOGUE = 1;

bool g_redispatch = false;

// How long a turn in which nothing happened sleeps before the next poll.
constexpr std::uint32_t IDLE_POLL_MS = 10;

void ClearKeyFlags() {
  KeyWasRead = false;
  KeyPassedUp = false;
}

bool IsMenuResult(std::uint32_t result) { return (result >> 24) == 0x58; }

// The name of a dialogue that an item's action names (attribute 8).
const char* ActionName(std::int16_t d, std::uint16_t item) { return GetOpenItemAttrString(d, item, ATTR_ACTION); }

bool AlreadyOpen(const std::uint8_t* record) {
  for (std::int16_t d = 1; d <= DialogueCount; ++d) {
    if (DialogueIndex[d].record == record) return true;
  }
  return false;
}

// Upper case of a key character for hot-key comparison.
std::uint8_t Upper(std::uint16_t c) { return static_cast<std::uint8_t>(std::toupper(c & 0xFF)); }

// The first active item of dialogue d whose hot key is `key`; with `alt`
// every such item counts, without it only those whose state bit 0 is set.
std::uint16_t FindHotKeyItem(std::int16_t d, std::uint8_t key, bool alt) {
  const DialogueEntry& e = DialogueIndex[d];
  for (std::uint16_t i = 0; i < e.itemCount; ++i) {
    const OpenItem& it = e.items[i];
    if (it.record == nullptr) continue;
    std::uint8_t hot = static_cast<std::uint8_t>(ItemField(it.record, ITEM_FIELD_HOT_KEY) & 0xFF);
    if (hot == 0 || Upper(hot) != key) continue;
    if (!alt && (it.state & 1) == 0) continue;
    if (IsItemActive(d, i) != 0) return i;
  }
  return NO_ITEM;
}

struct Run {
  std::uint32_t result = DIALOGUE_RESULT_NOTHING;
  std::uint32_t activatedFlags = 0;
  bool activated = false;
  bool modelessEnd = false;
};

// Opens the dialogue named by an item's action; 1 when the run goes on.
void OpenFromAction(std::int16_t d, std::uint16_t item, std::uint32_t flags) {
  std::uint8_t* record = FindDialogueByName(ActionName(d, item));
  if (record == nullptr || AlreadyOpen(record)) return;
  if ((flags & (ITEM_FLAG_OPENS_CHILD | ITEM_FLAG_REPLACES_DIALOGUE)) == ITEM_FLAG_OPENS_CHILD) {
    const DialogueLoans loans = DialogueIndex[d].loans;
    std::int16_t child =
        OpenDialogue(record, d, DialogueIndex[d].variableBlock, DialogueIndex[d].variableBlockSize, &loans);
    if (child > 0) {
      DrawDialogue(child, 0);
      SwitchFocusToItem(child, FindFocusableItem(child, 0, 1), ITEM_EXT_CHILD_OPENED);
      // A key that asked for the child (a menu title's Down or Enter) is sent
      // again so that it takes the focus into the child. When the opening
      // took the focus there already (a modal parent does), the key is
      // spent: the child stays at its first entry, and the key does not go
      // on to move or activate there.
      if (FocusDialogue == static_cast<std::uint16_t>(child)) g_redispatch = false;
    }
    return;
  }
  if ((flags & (ITEM_FLAG_OPENS_CHILD | ITEM_FLAG_REPLACES_DIALOGUE)) == ITEM_FLAG_REPLACES_DIALOGUE) {
    std::uint8_t* block = DialogueIndex[d].variableBlock;
    std::uint32_t size = DialogueIndex[d].variableBlockSize;
    const DialogueLoans loans = DialogueIndex[d].loans;
    if (CloseDialogue(d, 0) == 0) return;
    std::int16_t opened = OpenDialogue(record, static_cast<std::int16_t>(FocusDialogue), block, size, &loans);
    if (opened > 0) {
      DrawDialogue(opened, 0);
      SwitchFocusToItem(opened, FindFocusableItem(opened, 0, 1), ITEM_EXT_OPENED);
    }
  }
}

// Activation of the focused item: true when the run ends.
bool Activate(Run& run) {
  auto d = static_cast<std::int16_t>(FocusDialogue);
  std::uint16_t item = FocusItem;
  if (!ValidOpen(d) && d != 0) return false;
  std::uint32_t flags = ItemFlags(d, item);
  std::uint32_t dialogueFlags = DialogueIndex[d].flags;
  if ((flags & (ITEM_FLAG_OPENS_CHILD | ITEM_FLAG_REPLACES_DIALOGUE)) != 0) {
    OpenFromAction(d, item, flags);
    return false;
  }
  if (DialogueDrawingPending != 0) FlushDialogueDrawing();
  run.result = static_cast<std::uint32_t>(GetOpenItemAttrInt(d, item, ATTR_ACTION));
  run.activated = true;
  run.activatedFlags = flags;
  if ((dialogueFlags & DIALOGUE_OPTION_MODELESS) != 0 && !IsMenuResult(run.result)) {
    DialogueIndex[d].flags &= ~DIALOGUE_REQUEST_MASK;
    return true;
  }
  if (d == 0) return true;
  if (CloseDialogue(d, 0) == 0) {
    run.activated = false;
    run.result = DIALOGUE_RESULT_NOTHING;
    return false;
  }
  if ((dialogueFlags & DIALOGUE_OPTION_CHILD_OF_FOCUS) != 0) return true;
  if (SwitchFocusToItem(0, 0, ITEM_EXT_CLOSED) != 0) return true;
  std::uint32_t now = DialogueIndex[FocusDialogue].flags;
  return (now & DIALOGUE_OPTION_MODELESS) != 0 && (now & DIALOGUE_MODELESS_UNTIL_NO_ACTION) == 0;
}

void Redispatch(DialogueEvent* event) {
  event->character = REDISPATCH_CHARACTER;
  g_redispatch = true;
}

}  // namespace

std::uint8_t ScanCodeCharacter(std::uint16_t scanCode) {
  if (KeyStateTable == nullptr || scanCode > 255) return 0;
  const auto* table = static_cast<const std::uint8_t*>(PointerFrom32(KeyStateTable->translationTable));
  return table != nullptr ? table[scanCode] : 0;
}

void RedispatchEvent() { g_redispatch = true; }

bool TakeWindowEvents() {
  // Looking at the queue first brings the window system's pending events in:
  // the keyboard and the pointer state follow them.
  QueuedMessage m{};
  const bool quit = PeekQueuedMessage(&m, 0, WM_QUIT, WM_QUIT, PEEK_KEEP);
  // The dialogue has had the pointer: its messages must not reach the view
  // afterwards as a click on the world.
  while (PeekQueuedMessage(&m, 0, WM_MOUSEMOVE, WM_MBUTTONUP, PEEK_REMOVE)) {
  }
  // The window asks to be painted again: the next turn presents the frame.
  while (PeekQueuedMessage(&m, 0, WM_PAINT, WM_PAINT, PEEK_REMOVE)) DialogueDrawingPending = 1;
  return quit;
}

void WaitForDialogueInput() { SleepMilliseconds(IDLE_POLL_MS); }

namespace {

// The window changed size while the run lasts: its layout and the view's
// refit run now, not after the run, so that the view never shows a stale
// corner of itself. A new display mode puts the open dialogues away and opens
// them again laid out for the new size; the run draws them and gives the
// focus back to the item that had it, and goes on.
void FollowWindowSize() {
  QueuedMessage m{};
  while (PeekQueuedMessage(&m, 0, WM_SIZE, WM_SIZE, PEEK_REMOVE)) DispatchQueuedMessage(m);
  std::int16_t fd = 0;
  std::uint16_t fi = 0;
  if (!TakeReopenedDialogues(&fd, &fi)) return;
  // The new frame is empty: the world goes behind the dialogues first, so
  // that they keep it as their background.
  RedrawWorldAndDialogues();
  for (std::int16_t d = 1; d <= DialogueCount; ++d) DrawDialogue(d, 0);
  // A child dialogue that had the focus is not opened again: its root takes
  // the focus.
  if (fd > DialogueCount) {
    fd = DialogueCount;
    fi = 0;
  }
  if (!ValidOpen(fd)) return;
  if (fi == 0 || fi >= DialogueIndex[fd].itemCount || IsItemActive(fd, fi) == 0) fi = FindFocusableItem(fd, 0, 1);
  SwitchFocusToItem(fd, fi, ITEM_EXT_OPENED);
}

}  // namespace

void ReturnKeyToWorld() {
  if (KeyWasRead) KeyPassedUp = true;
}

std::int16_t EventTakesFocus(const DialogueEvent* event) {
  auto d = static_cast<std::int16_t>(event->dialogue);
  if (d < 0 || d > DialogueCount || event->item >= DialogueIndex[d].itemCount ||
      DialogueIndex[d].items[event->item].record == nullptr) {
    return 0;
  }
  std::uint32_t f = ItemFlags(d, event->item) & (ITEM_FLAG_FOCUS_ON_FIRST_BUTTON | ITEM_FLAG_FOCUS_ON_ANY_EVENT);
  if (f == 0) return event->code == DIALOGUE_EVENT_PRESS ? 1 : 0;
  if (f == ITEM_FLAG_FOCUS_ON_FIRST_BUTTON) return (event->character & 1) != 0 || (event->buttons & 1) != 0 ? 1 : 0;
  return 1;
}

std::int16_t RouteDialogueEvent(DialogueEvent* event) {
  if (event->code == DIALOGUE_EVENT_KEY) {
    auto fd = static_cast<std::int16_t>(FocusDialogue);
    if (fd < 0 || fd > DialogueCount || FocusItem >= DialogueIndex[fd].itemCount) return 0;
    const OpenItem& it = DialogueIndex[fd].items[FocusItem];
    if (it.hitRectCount == 0 || it.firstHitRect == NO_HIT_RECT) return 0;
    const ItemHitRect& h = DialogueIndex[fd].hitRects[it.firstHitRect];
    event->dialogue = FocusDialogue;
    event->item = FocusItem;
    event->part = h.part;
    event->eventMask = h.eventMask;
    event->pointerImage = 0;
  }
  if (event->pointerImage != 0 && event->pointerImage != 0xFFFF) {
    SetPointerImage(static_cast<std::int16_t>(event->pointerImage));
  }
  if (event->dialogue == NO_DIALOGUE) event->code = 0;
  if (event->code == 0) return 0;
  if (event->code == DIALOGUE_EVENT_CLICK && (event->eventMask & DIALOGUE_EVENT_CLICK) == 0) {
    event->code = DIALOGUE_EVENT_RELEASE;
  }
  if (event->code == DIALOGUE_EVENT_DOUBLE_CLICK && (event->eventMask & DIALOGUE_EVENT_DOUBLE_CLICK) == 0) {
    event->code = DIALOGUE_EVENT_RELEASE;
  }
  if ((event->code & event->eventMask) == 0) return 0;
  if (event->dialogue == FocusDialogue && event->item == FocusItem) return 1;
  if (EventTakesFocus(event) == 0) return 0;
  auto target = static_cast<std::int16_t>(event->dialogue);
  if (FocusRelation(target, event->item) != 1 && FocusDialogue != 0 &&
      DialogueIndex[FocusDialogue].child != NO_DIALOGUE) {
    std::uint16_t child = DialogueIndex[FocusDialogue].child;
    std::uint16_t before = static_cast<std::uint16_t>(DialogueCount);
    if (CloseDialogueChain(static_cast<std::int16_t>(child)) == 0) return 0;
    if (event->dialogue > child) event->dialogue = static_cast<std::uint16_t>(event->dialogue - (before - DialogueCount));
    target = static_cast<std::int16_t>(event->dialogue);
  }
  if (SwitchFocusToItem(target, event->item, ITEM_EXT_FOCUS) == 0) return 0;
  return 1;
}

std::int16_t DeliverEventToItem(DialogueEvent* event) {
  auto d = static_cast<std::int16_t>(FocusDialogue);
  if (ValidOpen(d) && (DialogueIndex[d].flags & DIALOGUE_OPTION_TO_FRONT) != 0) {
    d = BringDialogueToFront(d);
    event->dialogue = static_cast<std::uint16_t>(d);
  }
  std::uint32_t flags = ItemFlags(d, FocusItem);
  if ((flags & (ITEM_FLAG_EFFECT_PRESS | ITEM_FLAG_EFFECT_ACTION)) == ITEM_FLAG_EFFECT_PRESS) {
    if (event->code == DIALOGUE_EVENT_KEY) {
      if (event->character == REDISPATCH_CHARACTER) return 3;
      ReturnKeyToWorld();
      return 1;
    }
    if ((event->code == DIALOGUE_EVENT_PRESS || event->code == DIALOGUE_EVENT_REPEAT) && (event->character & 1) != 0) {
      return 3;
    }
    return 1;
  }
  if (event->code == DIALOGUE_EVENT_PRESS && (event->character & 1) != 0 && (flags & ITEM_FLAG_DRAGS_DIALOGUE) != 0) {
    MoveDialogue(d);
    return 2;
  }
  DialogueIndex[d].flags &= ~DIALOGUE_REQUEST_MASK;
  ItemMessage m;
  if (PrepareItemMessage(&m, d, FocusItem, ITEM_MSG_EVENT, ITEM_MSG_LENGTH_PARAMETER) == 0) return 1;
  m.parameter.event = event;
  std::int32_t answer = SendItemMessage(&m);
  if (d > DialogueCount) return 2;
  std::uint32_t requests = DialogueIndex[d].flags;
  if ((requests & DIALOGUE_ACTION_REQUESTED) != 0) return 3;
  if ((requests & DIALOGUE_CLOSE_REQUESTED) != 0 && d != 0 && CloseDialogue(d, 0) != 0) return 2;
  if ((flags & (ITEM_FLAG_EFFECT_PRESS | ITEM_FLAG_EFFECT_ACTION)) ==
          (ITEM_FLAG_EFFECT_PRESS | ITEM_FLAG_EFFECT_ACTION) &&
      answer == ITEM_VALUE_CHANGED) {
    return 3;
  }
  return 1;
}

std::int16_t HandleDialogueKey(DialogueEvent* event) {
  if (!KeyWasRead || !KeyPassedUp || event->code != DIALOGUE_EVENT_KEY) return 0;
  if (event->character == REDISPATCH_CHARACTER) {
    ClearKeyFlags();
    return 0;
  }
  auto d = static_cast<std::int16_t>(FocusDialogue);
  bool focused = ValidOpen(d);
  bool alt = (event->shiftFlags & DIALOGUE_SHIFT_ALT) != 0;
  bool local = true;
  if (focused && event->character == KEY_ENTER) {
    std::uint16_t def = FindDefaultItem(d);
    if (def != NO_ITEM) {
      if (DialogueIndex[d].child != NO_DIALOGUE &&
          CloseDialogueChain(static_cast<std::int16_t>(DialogueIndex[d].child)) == 0) {
        ClearKeyFlags();
        return 1;
      }
      if (SetFocusItem(d, def) != 0) {
        Redispatch(event);
        return 1;
      }
    }
  } else if (focused && event->scanCode == SCAN_TAB) {
    std::int16_t direction = (event->shiftFlags & (DIALOGUE_SHIFT_RIGHT | DIALOGUE_SHIFT_LEFT)) != 0 ? -1 : 1;
    std::uint16_t next = FindFocusableItem(d, FocusItem, direction);
    if (next == FocusItem) next = FindFocusableItem(d, 0, direction);
    if (next != FocusItem && next != 0) {
      ClearKeyFlags();
      if (DialogueIndex[d].child != NO_DIALOGUE &&
          CloseDialogueChain(static_cast<std::int16_t>(DialogueIndex[d].child)) == 0) {
        return 1;
      }
      SetFocusItem(d, next);
      return 0;
    }
  }
  std::uint8_t key = Upper(event->character);
  if (event->character == 0) {
    std::uint8_t c = ScanCodeCharacter(event->scanCode);
    if (c != 0 && alt) {
      key = Upper(c);
    } else {
      key = 0;
    }
  } else if (alt) {
    local = false;
  }
  if (focused && local && key != 0) {
    std::uint16_t item = FindHotKeyItem(d, key, alt);
    if (item != NO_ITEM) {
      KeyPassedUp = false;
      if (SetFocusItem(d, item) != 0) Redispatch(event);
      return 1;
    }
  }
  if (!(focused && (DialogueIndex[d].flags & DIALOGUE_NO_GLOBAL_HOT_KEYS) != 0) && event->character == 0 && alt) {
    std::uint8_t c = Upper(ScanCodeCharacter(event->scanCode));
    if (c != 0) {
      for (std::int16_t o = 1; o <= DialogueCount; ++o) {
        if (o == d || DialogueIndex[o].parent != 0 || InDialogueGroup(o) == 0) continue;
        std::uint16_t item = FindHotKeyItem(o, c, true);
        if (item == NO_ITEM) continue;
        KeyPassedUp = false;
        if (SwitchFocusToItem(o, item, ITEM_EXT_FOCUS) == 0) return 0;
        Redispatch(event);
        return 1;
      }
    }
  }
  std::uint32_t fflags = DialogueIndex[FocusDialogue].flags;
  if ((fflags & DIALOGUE_OPTION_MODELESS) != 0 && (fflags & DIALOGUE_MODELESS_UNTIL_NO_ACTION) == 0) {
    std::uint8_t* states = KeyStates();
    std::uint16_t scan = event->scanCode & 0xFF;
    if (states != nullptr) states[scan] = SavedKeyStates[scan];
  }
  ClearKeyFlags();
  return 0;
}

namespace {

// What the run borrows from the screen and gives back when it ends.
struct RunScreen {
  std::uint8_t* savedStart;
  std::uint8_t savedPresent;
  bool switched;
};

// List 0 draws into its spare half for the run; the present state says a
// dialogue is up.
RunScreen TakeScreenForRun() {
  RunScreen screen{DisplayListStarts[FRAME_LIST], PresentMode, false};
  std::uint8_t* savedBuffer = DisplayListBuffers[FRAME_LIST];
  KeepPointerViewList();
  screen.switched = DisplayListBuffers[FRAME_LIST] != savedBuffer;
  PresentMode = PRESENT_STATE_DIALOGUE;
  SizeBackgroundRoot();
  return screen;
}

// The name to open, or null when a dialogue of that name is up already
// (or one whose name cannot be told): the run then serves what is open.
const char* UnlessAlreadyOpen(const char* name) {
  if (DialogueCount > 0 && name != nullptr) {
    for (std::int16_t d = 1; d <= DialogueCount; ++d) {
      const char* own = OpenDialogueNameOf(d);
      if (own == nullptr || std::strcmp(own, name) == 0) return nullptr;
    }
  }
  return name;
}

// Opens the named dialogue with the focus on its first item; false (the
// run ends with Cancel) when it cannot be opened.
bool OpenRunDialogue(const char* name, Run& run) {
  if ((PointerStateFlags & (POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE)) != 0) {
    RefreshView();
    PointerStateFlags &= ~(POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE);
  }
  std::uint8_t* record = FindDialogueByName(name);
  std::uint32_t options = 0;
  if (record != nullptr) {
    PushVariableBlock(DialogueVariableBlock, DialogueVariableBlockSize);
    options = static_cast<std::uint32_t>(GetItemAttrInt(record, ATTR_OPTIONS));
    PopVariableBlock();
  }
  if (record != nullptr && (options & DIALOGUE_OPTION_CHILD_OF_FOCUS) != 0) {
    std::uint16_t fd = FocusDialogue;
    std::uint16_t fi = FocusItem;
    if (SetFocusItem(static_cast<std::int16_t>(fd), 0) == 0) {
      record = nullptr;
    } else {
      SetFocusItem(static_cast<std::int16_t>(fd), fi);
      OpenAsChildFlag = true;
    }
  }
  std::int16_t opened = -1;
  if (record != nullptr) {
    opened = OpenDialogue(record, OpenAsChildFlag ? static_cast<std::int16_t>(FocusDialogue) : 0,
                          DialogueVariableBlock, DialogueVariableBlockSize);
  }
  OpenAsChildFlag = false;
  if (opened < 0) {
    run.result = static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL);
    return false;
  }
  // What was typed or clicked before the dialogue opened (the key that
  // opened it among them) was meant for the world or another window.
  ForgetEarlierDialogueInput();
  DrawDialogue(opened, 0);
  std::uint16_t first = FindFocusableItem(opened, 0, 1);
  if ((options & DIALOGUE_OPTION_CHILD_OF_FOCUS) != 0) {
    SetFocusItem(opened, first);
  } else if (SwitchFocusToItem(opened, first, ITEM_EXT_OPENED) != 0) {
    ResetPointerState();
  }
  return true;
}

// Waits for the turn's event unless one is sent again; true when the
// program is asked to end: the run gives way to the main loop, which takes
// the quit message.
bool TakeTurnEvent(bool redispatch, Run& run, DialogueEvent& event) {
  if (DialogueDrawingPending != 0 && !redispatch) FlushDialogueDrawing();
  BlinkCaret();
  if (redispatch) return false;
  if (TakeWindowEvents()) {
    run.result = static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL);
    return true;
  }
  FollowWindowSize();
  ClearKeyFlags();
  PollDialogueEvent(&event);
  DialogueButtons = static_cast<std::uint8_t>(event.buttons);
  if (event.code == 0 || event.code == DIALOGUE_EVENT_NONE) WaitForDialogueInput();
  return false;
}

// What a step of the turn leaves to the run: nothing (the turn goes on),
// the turn spent, or the focused item to activate.
enum class TurnStep { GO_ON, SPENT, ACTIVATE };

// A child of the focused dialogue closes before the dialogue's own item is
// activated; false when it refuses.
bool ChildChainClosed(std::int16_t fd) {
  return DialogueIndex[fd].child == NO_DIALOGUE ||
         CloseDialogueChain(static_cast<std::int16_t>(DialogueIndex[fd].child)) != 0;
}

// Escape, and a double click on an item that defers to the default item:
// each moves the focus to the item that answers it.
TurnStep TakeShortcut(std::int16_t fd, const DialogueEvent& event) {
  // Escape: the focus goes to the dialogue's own record, whose Escape
  // result (attribute 8) ends the run.
  if (event.code == DIALOGUE_EVENT_KEY && event.character == KEY_ESCAPE && ValidOpen(fd)) {
    if (SetFocusItem(fd, 0) != 0 && GetOpenItemAttrInt(fd, 0, ATTR_ACTION) != 0) {
      return ChildChainClosed(fd) ? TurnStep::ACTIVATE : TurnStep::SPENT;
    }
  }
  if (event.code == DIALOGUE_EVENT_DOUBLE_CLICK && (event.character & 1) != 0 && ValidOpen(fd) &&
      event.dialogue == FocusDialogue && (ItemFlags(fd, FocusItem) & ITEM_FLAG_DOUBLE_CLICK_DEFAULT) != 0) {
    std::uint16_t def = FindDefaultItem(fd);
    if (def == NO_ITEM || SetFocusItem(fd, def) == 0) return TurnStep::SPENT;
    return ChildChainClosed(fd) ? TurnStep::ACTIVATE : TurnStep::SPENT;
  }
  return TurnStep::GO_ON;
}

// The event goes to the item it concerns; a key nobody takes goes back to
// the world, and a click on the background may end a run that asks for it.
TurnStep DeliverTurnEvent(Run& run, DialogueEvent& event) {
  if (RouteDialogueEvent(&event) != 0) {
    std::int16_t delivered = DeliverEventToItem(&event);
    if (delivered == 2) return TurnStep::SPENT;
    if (delivered == 3) return TurnStep::ACTIVATE;
  } else if (event.code == DIALOGUE_EVENT_KEY) {
    ReturnKeyToWorld();
  } else if ((DialogueIndex[FocusDialogue].flags & DIALOGUE_BACKGROUND_ENDS_RUN) != 0 && event.dialogue == 0 &&
             (event.code == DIALOGUE_EVENT_PRESS || event.code == DIALOGUE_EVENT_RELEASE ||
              (event.code == DIALOGUE_EVENT_MOVE && event.buttons != 0))) {
    run.result = DIALOGUE_RESULT_NO_ACTION;
  }
  return TurnStep::GO_ON;
}

// A modeless dialogue hands control back after each turn (or, when asked,
// only once something ended it); a modal one keeps the run going.
bool TurnEndsRun(Run& run) {
  std::uint32_t flags = DialogueIndex[FocusDialogue].flags;
  if ((flags & DIALOGUE_OPTION_MODELESS) != 0) {
    if ((flags & DIALOGUE_MODELESS_UNTIL_NO_ACTION) == 0 || run.result == DIALOGUE_RESULT_NO_ACTION) {
      run.modelessEnd = true;
      return true;
    }
    return false;
  }
  run.result = DIALOGUE_RESULT_NOTHING;
  return false;
}

// One turn of the run: an event taken and answered. True when the run ends.
bool RunTurn(Run& run, DialogueEvent& event) {
  const bool redispatch = g_redispatch;
  if (TakeTurnEvent(redispatch, run, event)) return true;
  g_redispatch = false;
  auto fd = static_cast<std::int16_t>(FocusDialogue);
  switch (TakeShortcut(fd, event)) {
    case TurnStep::SPENT: return false;
    case TurnStep::ACTIVATE: return Activate(run);
    case TurnStep::GO_ON: break;
  }
  switch (DeliverTurnEvent(run, event)) {
    case TurnStep::SPENT: return false;
    case TurnStep::ACTIVATE: return Activate(run);
    case TurnStep::GO_ON: break;
  }
  if (KeyPassedUp && HandleDialogueKey(&event) != 0) return false;
  return TurnEndsRun(run);
}

// Puts back what the run changed: the drawing it still owes, the modeless
// dialogues it leaves, the pointer and the screen it borrowed.
void EndRun(const Run& run, const RunScreen& screen) {
  if (run.activated) {
    if ((run.activatedFlags & ITEM_FLAG_NO_FLUSH_ON_END) != 0) DialogueDrawingPending = 0;
    SetNextOpenPosition(-1, -1);
    if (std::uint8_t* states = KeyStates()) std::memset(states, 0, 256);
  }
  if (run.modelessEnd) SetNextOpenPosition(-1, -1);
  if (DialogueDrawingPending != 0) FlushDialogueDrawing();
  TakeDownModelessDialogues(0);
  if (run.result != DIALOGUE_RESULT_NOTHING) ResetPointerButtons();
  if (screen.switched) RestorePointerViewList();
  DisplayListStarts[FRAME_LIST] = screen.savedStart;
  PresentMode = screen.savedPresent;
  OpenAsChildFlag = false;
}

}  // namespace

std::uint32_t RunDialogue(const char* name) {
  if (name != nullptr && name[0] == 0) name = nullptr;
  const RunScreen screen = TakeScreenForRun();
  Run run;
  DialogueDrawingPending = static_cast<std::uint8_t>(RefreshDialoguesForRun(0));
  name = UnlessAlreadyOpen(name);
  bool end = name != nullptr && !OpenRunDialogue(name, run);
  if (!end && DialogueLoopEnabled == 0) {
    DialogueDrawingPending = 0;
    end = true;
  }
  if (!end && (PointerStateFlags & (POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE)) != 0) end = true;
  DialogueEvent event{};
  g_redispatch = false;
  while (!end) end = RunTurn(run, event);
  EndRun(run, screen);
  return run.result;
}

std::uint32_t RunDialogueAtPointer(const char* name) {
  std::int16_t x = 0;
  std::int16_t y = 0;
  if (CurrentMouseRecord != nullptr) {
    x = static_cast<std::int16_t>(CurrentMouseRecord->x);
    y = static_cast<std::int16_t>(CurrentMouseRecord->y);
  }
  SetNextOpenPosition(static_cast<std::int16_t>(x - 6), static_cast<std::int16_t>(y - 6));
  std::uint32_t result = RunDialogue(name);
  SetNextOpenPosition(-1, -1);
  return result;
}

// ---- Dragging a dialogue's outline ----------------------------------------------

namespace {

constexpr std::uint8_t OUTLINE_COLOUR = 15;

// The corners of the four one-pixel strips along a rectangle's edges.
void EdgeStrips(const std::int16_t rect[4], std::int16_t strips[4][4]) {
  const std::int16_t x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
  const std::int16_t edges[4][4] = {{x0, y0, x1, y0}, {x0, y1, x1, y1}, {x0, y0, x0, y1}, {x1, y0, x1, y1}};
  std::memcpy(strips, edges, sizeof edges);
}

void DrawOutline(const std::int16_t strips[4][4]) {
  for (int i = 0; i < 4; ++i) {
    LineRequest line{strips[i][0], strips[i][1], 0, strips[i][2], strips[i][3], 0, OUTLINE_COLOUR, 0};
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_LINE, &line);
  }
}

}  // namespace

std::int16_t DragDialogueOutline(std::int16_t rect[4]) {
  std::int32_t W = 0;
  std::int32_t H = 0;
  CurrentDisplaySize(&W, &H);
  const std::int16_t start[4] = {rect[0], rect[1], rect[2], rect[3]};
  std::int16_t strips[4][4];
  EdgeStrips(rect, strips);
  void* saved[4] = {};
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    saved[i] = SaveBackground(strips[i][0], strips[i][1], strips[i][2], strips[i][3]);
    ok = ok && saved[i] != nullptr;
  }
  if (!ok) {
    for (void* image : saved) FreeScreenImage(image);
    return 0;
  }
  std::int16_t px = 0;
  std::int16_t py = 0;
  std::uint16_t buttons = ReadPointerState(&px, &py);
  bool cancelled = false;
  while ((buttons & 1) != 0 && !cancelled) {
    EdgeStrips(rect, strips);
    for (int i = 0; i < 4; ++i) GrabScreenArea(saved[i], strips[i][0], strips[i][1], strips[i][2], strips[i][3]);
    DrawOutline(strips);
    PresentFrame();
    const std::int16_t lastX = px;
    const std::int16_t lastY = py;
    // Until the pointer moves, the button goes up or a key arrives.
    for (;;) {
      if (TakeWindowEvents()) {
        cancelled = true;
        break;
      }
      buttons = ReadPointerState(&px, &py);
      if (px != lastX || py != lastY || (buttons & 1) == 0) break;
      if (KeyboardKeyWaiting()) {
        cancelled = ReadDriverKey().character == 27;
        break;
      }
      WaitForDialogueInput();
    }
    for (void* image : saved) PutBackImage(image);
    if (cancelled) break;
    std::int32_t w = rect[2] - rect[0];
    std::int32_t h = rect[3] - rect[1];
    std::int32_t nx = rect[0] + (px - lastX);
    std::int32_t ny = rect[1] + (py - lastY);
    if (nx + w > W - 1) nx = W - 1 - w;
    if (ny + h > H - 1) ny = H - 1 - h;
    if (nx < 0) nx = 0;
    if (ny < 0) ny = 0;
    rect[0] = static_cast<std::int16_t>(nx);
    rect[1] = static_cast<std::int16_t>(ny);
    rect[2] = static_cast<std::int16_t>(nx + w);
    rect[3] = static_cast<std::int16_t>(ny + h);
  }
  for (void* image : saved) FreeScreenImage(image);
  if (cancelled) std::memcpy(rect, start, sizeof start);
  return rect[0] != start[0] || rect[1] != start[1] ? 1 : 0;
}
