// Item messages and the item-kind dispatch.
//
// The dialogue manager never acts on an item directly: it fills an
// ItemMessage and hands it to SendItemMessage, which calls the handler of the
// item's kind with the dispatch context naming the item.
#pragma once

#include <cstdint>

#include "dialogue_item.h"  // ITEM_KIND_

struct DialogueEvent;

constexpr std::uint16_t ITEM_MSG_DRAW = 256;
constexpr std::uint16_t ITEM_MSG_OPEN = 257;
constexpr std::uint16_t ITEM_MSG_CLOSE = 258;
constexpr std::uint16_t ITEM_MSG_EVENT = 261;
constexpr std::uint16_t ITEM_MSG_FOCUS = 262;
constexpr std::uint16_t ITEM_MSG_EXTERNAL = 263;
constexpr std::uint16_t ITEM_MSG_TEXT_SYNC = 512;

constexpr std::uint16_t ITEM_MSG_LENGTH_HEAD = 24;
constexpr std::uint16_t ITEM_MSG_LENGTH_PARAMETER = 28;
constexpr std::uint16_t ITEM_MSG_LENGTH_EXTERNAL = 32;

constexpr std::uint16_t FOCUS_LOSE = 1;
constexpr std::uint16_t FOCUS_GAIN = 2;

constexpr std::uint16_t ITEM_EXT_FOCUS = 1;
constexpr std::uint16_t ITEM_EXT_OPENED = 2;
constexpr std::uint16_t ITEM_EXT_CHILD_OPENED = 3;
constexpr std::uint16_t ITEM_EXT_CLOSED = 4;

// The value an event handler answers when the item's value changed.
constexpr std::int32_t ITEM_VALUE_CHANGED = 5;

// The record every kind handler receives. The parameter depends on the code:
// the event for ITEM_MSG_EVENT, direction and relation for ITEM_MSG_FOCUS,
// sub-code, relation and target for ITEM_MSG_EXTERNAL.
struct ItemMessage {
  std::uint16_t code;
  std::uint16_t length;
  std::uint8_t* dialogueRecord;
  std::uint8_t* itemRecord;
  std::uint16_t dialogue;
  std::uint16_t item;
  std::int16_t x0, y0, x1, y1;
  union {
    // The run's own event record: menu entries rewrite it before they ask
    // for it to be handled again.
    DialogueEvent* event;
    struct {
      std::uint16_t direction;
      std::int16_t relation;
    } focus;
    struct {
      std::uint16_t subCode;
      std::int16_t relation;
      std::uint16_t targetDialogue;
      std::uint16_t targetItem;
    } external;
  } parameter;
};

// The dialogue and item whose handler is running (0xFFFF numbers: none).
struct DispatchContext {
  std::uint8_t* dialogueRecord = nullptr;
  std::uint8_t* itemRecord = nullptr;
  std::uint16_t dialogue = 0xFFFF;
  std::uint16_t item = 0xFFFF;
};
extern DispatchContext CurrentDispatch;
extern std::int16_t MessageNestingDepth;
constexpr std::int16_t MESSAGE_NESTING_LIMIT = 20;

using ItemKindHandler = std::int32_t (*)(ItemMessage* message);
// One handler per kind, 0 to 28; the empty entry (kind 4) takes no message.
extern ItemKindHandler ItemKindTable[ITEM_KIND_COUNT];

// Dispatches one message: the handler's result, or 0 when nothing took it
// or the nesting is too deep (then DialogueErrorText is message 2959).
std::int32_t SendItemMessage(ItemMessage* message);
