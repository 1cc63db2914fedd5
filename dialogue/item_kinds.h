// The handlers of the item kinds, one per kind, as the item-kind table holds
// them, and what the handlers share: the flags they test, activation by the
// first button or a hot key, and the value change that redraws the item and
// may ask for the dialogue's action.
#pragma once

#include <cstdint>

#include "dialogue/dialogue_events.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/item_messages.h"

// Kinds 1 to 3, the dialogue records themselves: their frame.
void DrawDialogueRecord(ItemMessage* message);
// Buttons, toggles, frames and choice items.
std::int32_t GroupFrameHandler(ItemMessage* message);   // 5
std::int32_t ButtonHandler(ItemMessage* message);       // 6
std::int32_t ToggleHandler(ItemMessage* message);       // 7
std::int32_t CyclerHandler(ItemMessage* message);       // 14
std::int32_t RadioButtonHandler(ItemMessage* message);  // 19
std::int32_t CheckBoxHandler(ItemMessage* message);     // 20
std::int32_t PageHandler(ItemMessage* message);         // 26
std::int32_t TabHandler(ItemMessage* message);          // 27
// Text, name and number entry.
std::int32_t TextFieldHandler(ItemMessage* message);    // 8
std::int32_t NameFieldHandler(ItemMessage* message);    // 9, 10
std::int32_t NumberFieldHandler(ItemMessage* message);  // 18
// Colour grid and sliders.
std::int32_t ColourGridHandler(ItemMessage* message);   // 11
std::int32_t SliderHandler(ItemMessage* message);       // 12, 13
// Scrolling.
std::int32_t ScrollPanelHandler(ItemMessage* message);  // 15
std::int32_t TextBoxHandler(ItemMessage* message);      // 16
std::int32_t ListHandler(ItemMessage* message);         // 28
// The 3-D view.
std::int32_t ViewItemHandler(ItemMessage* message);     // 17
// Menu entries.
std::int32_t MenuEntryHandler(ItemMessage* message);    // 21 to 25

// Nonzero: the colour grid marks the colours whose byte in the light shade
// table is positive. Set by libraries (service slot 310).
extern std::uint8_t ColourGridMarkerSwitch;

// Key character of a hot-key activation (and of a re-dispatched Enter).
constexpr std::uint16_t KEY_ACTIVATION = 0xFFFF;
// The item kinds' own state bits (OpenItem state).
constexpr std::uint32_t STATE_HOT_KEY_PLAIN = 0x1;
constexpr std::uint32_t STATE_DRAGGING = 0x10000;
// The hit-rect pointer image that keeps the current pointer.
constexpr std::uint16_t POINTER_KEEP = 0;
// A dialogue flag: one of its fields or entries is active.
constexpr std::uint32_t DIALOGUE_EDITING = 0x2000000;

inline std::int32_t ItemAttr(const ItemMessage* m, int n) { return GetItemAttrInt(m->itemRecord, n); }
inline std::uint32_t ItemFlagsOf(const ItemMessage* m) { return static_cast<std::uint32_t>(ItemAttr(m, ATTR_FLAGS)); }
inline std::uint16_t ItemFont(const ItemMessage* m) { return static_cast<std::uint16_t>(ItemAttr(m, ATTR_FONT)); }
inline bool FirstButton(const DialogueEvent* e) { return (e->character & 1) != 0; }
inline bool LeftPress(const DialogueEvent* e) { return e->code == DIALOGUE_EVENT_PRESS && FirstButton(e); }
inline bool LeftRelease(const DialogueEvent* e) { return e->code == DIALOGUE_EVENT_RELEASE && FirstButton(e); }
inline bool HotKeyActivation(const DialogueEvent* e) {
  return e->code == DIALOGUE_EVENT_KEY && e->character == KEY_ACTIVATION;
}
inline bool OtherKey(const DialogueEvent* e) {
  return e->code == DIALOGUE_EVENT_KEY && e->character != KEY_ACTIVATION;
}

// The end of a value change: the item redrawn, the dialogue's action asked
// for when the item's effect is 0x40; the result 5.
std::int32_t ValueChanged(std::uint32_t flags);
// The end of a release that completes an activation: the action when the
// effect is 0x40.
void ActionOnRelease(std::uint32_t flags);
// The end of a drag that holds the pointer: when any of `dragBits` is set in
// the item's state they are cleared and the pointer is let go.
void EndDrag(std::uint32_t dragBits = STATE_DRAGGING);
// The double-press filter of kinds 6 and 7: true when the event is to be
// ignored.
struct DoublePressFilter {
  std::uint32_t lastPress = 0;
  bool swallow = false;
};
bool FilterDoublePress(DoublePressFilter* filter, std::uint32_t flags, const DialogueEvent* event);
