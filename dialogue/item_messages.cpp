// Item messages, the item-kind table and the handlers of the background root
// and the three dialogue kinds.
#include "dialogue/item_messages.h"

#include "dialogue/dialogue_events.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_kinds.h"
#include "dialogue/dialogue_focus.h"

// Routes an item message to the handler for the item's kind, and supplies the handlers for the
// root and the three dialogue kinds. SendItemMessage looks the kind up in ItemKindTable, names the
// item in CurrentDispatch while the handler runs and puts the old context back afterwards, so a
// handler can send messages of its own. The two handlers here mainly steer the focus: the root
// picks a top-level dialogue, and that dialogue's kind sends the focus down, up or nowhere.
DispatchContext CurrentDispatch;
// Counts the handlers now running inside one another; SendItemMessage raises and lowers it around
// each call.
std::int16_t MessageNestingDepth = 0;

namespace {

// The background root: keys go back to the world; a focus request from the
// background goes first to item 0 of the target's top-level dialogue, whose
// own kind then leads the focus further down.
std::int32_t RootHandler(ItemMessage* m) {
  if (m->code == ITEM_MSG_EVENT) {
    if (m->parameter.event != nullptr && m->parameter.event->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
    return 0;
  }
  if (m->code != ITEM_MSG_EXTERNAL) return 0;
  std::uint16_t sub = m->parameter.external.subCode;
  if (sub != ITEM_EXT_FOCUS && sub != ITEM_EXT_OPENED) return 0;
  // Relation 1 means the target lies below the receiver. Nothing lies above the root, so any other
  // relation stops the program.
  if (m->parameter.external.relation != 1) DialogueFatal("SA: External event above root dialogue");
  auto target = static_cast<std::int16_t>(m->parameter.external.targetDialogue);
  if (target < 1 || target > DialogueCount) return 0;
  // A newly opened panel does not draw the focus to itself from the background.
  if (sub == ITEM_EXT_OPENED && (DialogueIndex[target].flags & DIALOGUE_PANEL) != 0) return 0;
  // Parent links point downwards in the table; the walk is bounded by it.
  for (int steps = 0; steps < MAX_OPEN_DIALOGUES && DialogueIndex[target].parent != 0; ++steps) {
    // With dialogue 5 under 3 and 3 under 1, a request for 5 ends at 1, whose parent is 0. A
    // parent number outside the table ends the walk at the last valid dialogue.
    std::uint16_t p = DialogueIndex[target].parent;
    if (p < 1 || p > DialogueCount) break;
    target = static_cast<std::int16_t>(p);
  }
  return SetFocusItem(target, 0);
}

// The three kinds differ only in how they answer external events. A relation of 1 leads the focus
// to the child, and -1 points up to the parent.
std::int32_t DialogueKindHandler(ItemMessage* m) {
  int kind = static_cast<std::int16_t>(ItemKind(m->itemRecord));
  if (m->code == ITEM_MSG_DRAW) {
    DrawDialogueRecord(m);
    return 0;
  }
  if (m->code == ITEM_MSG_OPEN) {
    if (kind == ITEM_KIND_MODAL_DIALOGUE && (GetItemAttrInt(m->itemRecord, ATTR_OPTIONS) & 1) != 0) {
      SetDialogueFlags(DIALOGUE_BACKGROUND_ENDS_RUN | DIALOGUE_NO_GLOBAL_HOT_KEYS);
    }
    if (kind == ITEM_KIND_PANEL_DIALOGUE) SetDialogueFlags(DIALOGUE_PANEL);
    return 0;
  }
  if (m->code != ITEM_MSG_EXTERNAL) return 0;
  std::uint16_t sub = m->parameter.external.subCode;
  std::int16_t r = m->parameter.external.relation;
  switch (kind) {
    case ITEM_KIND_POPUP_DIALOGUE:
      if (sub == ITEM_EXT_FOCUS) {
        if (r == 1) return FocusToChild();
        // The pop-up asks to close only when the parent really took the focus; otherwise it stays
        // open.
        if (r == -1 && FocusToParent() != 0) RequestDialogueClose();
      } else if (sub == ITEM_EXT_OPENED || sub == ITEM_EXT_CLOSED) {
        if (FocusToParent() != 0) RequestDialogueClose();
      }
      return 0;
    case ITEM_KIND_MODAL_DIALOGUE:
      // A modal dialogue lets the focus go down to its child only. Requests pointing elsewhere get
      // 0, so the focus stays inside it.
      if ((sub == ITEM_EXT_FOCUS || sub == ITEM_EXT_OPENED || sub == ITEM_EXT_CHILD_OPENED) && r == 1) {
        return FocusToChild();
      }
      return 0;
    case ITEM_KIND_PANEL_DIALOGUE:
      if (sub == ITEM_EXT_FOCUS) return r == 1 ? FocusToChild() : FocusToParent();
      if (sub == ITEM_EXT_OPENED) {
        std::uint16_t d = m->dialogue;
        if (r == 1 && d >= 1 && d <= DialogueCount) {
          // A dialogue opened below a panel is cut loose and becomes a top-level one. Both ends of
          // the link are cleared together; a parent number left behind would still lead
          // RootHandler's walk back to the panel.
          std::uint16_t child = DialogueIndex[d].child;
          if (child >= 1 && child <= DialogueCount) {
            DialogueIndex[child].parent = 0;
            DialogueIndex[child].savedFocusItem = 0;
          }
          DialogueIndex[d].child = NO_DIALOGUE;
        }
        return FocusToParent();
      }
      if (sub == ITEM_EXT_CLOSED) return FocusToParent();
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// The kind number is the index, so the order must match the ITEM_KIND_ values, and a kind without
// a handler needs nullptr to hold its place.
ItemKindHandler ItemKindTable[ITEM_KIND_COUNT] = {
    RootHandler,          // 0 the background root
    DialogueKindHandler,  // 1 pop-up dialogue
    DialogueKindHandler,  // 2 modal dialogue
    DialogueKindHandler,  // 3 panel dialogue
    nullptr,              // 4 none
    GroupFrameHandler,    // 5
    ButtonHandler,        // 6
    ToggleHandler,        // 7
    TextFieldHandler,     // 8
    NameFieldHandler,     // 9 object name
    NameFieldHandler,     // 10 shape name
    ColourGridHandler,    // 11
    SliderHandler,        // 12 horizontal
    SliderHandler,        // 13 vertical
    CyclerHandler,        // 14
    ScrollPanelHandler,   // 15
    TextBoxHandler,       // 16
    ViewItemHandler,      // 17
    NumberFieldHandler,   // 18
    RadioButtonHandler,   // 19
    CheckBoxHandler,      // 20
    MenuEntryHandler,     // 21 sub-menu entry
    MenuEntryHandler,     // 22 menu-bar title
    MenuEntryHandler,     // 23 command
    MenuEntryHandler,     // 24 radio entry
    MenuEntryHandler,     // 25 check entry
    PageHandler,          // 26
    TabHandler,           // 27
    ListHandler,          // 28
};

std::int32_t SendItemMessage(ItemMessage* message) {
  // Depths 0 to 20 pass, so up to 21 handlers can be nested; the next message is dropped with an
  // error. This stops handlers that keep messaging each other from exhausting the stack.
  if (MessageNestingDepth > MESSAGE_NESTING_LIMIT) {
    SetDialogueError(DIALOGUE_ERROR_NESTING);
    return 0;
  }
  if (message == nullptr || message->itemRecord == nullptr) return 0;
  // Read as signed, a kind of 32768 or more turns negative and fails the range check below.
  int kind = static_cast<std::int16_t>(ItemKind(message->itemRecord));
  if (kind < 0 || kind >= ITEM_KIND_COUNT || ItemKindTable[kind] == nullptr) return 0;
  ++MessageNestingDepth;
  // Kept in a local, so each nesting level restores its own caller's item. Without it, an outer
  // handler would go on with the inner item as its context.
  DispatchContext saved = CurrentDispatch;
  CurrentDispatch = {message->dialogueRecord, message->itemRecord, message->dialogue, message->item};
  std::int32_t result = ItemKindTable[kind](message);
  CurrentDispatch = saved;
  --MessageNestingDepth;
  return result;
}
