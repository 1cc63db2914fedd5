// The dialogue record (`DialogueItem`): the records of a resource part's
// dialogues. The dialogue system reads and edits them in place; the world's
// converter of old resource parts, the system-data builder and libraries
// write them, so every number of the format is named here once.
//
// A dialogue is a run of records, the dialogue's own record (item 0) first,
// then its items, then a u16 0xFFFF; another 0xFFFF where the next dialogue
// would start ends a part's dialogues. A record (all fields little-endian):
//
//   0   u16 kind           ITEM_KIND_
//   2   u16 size           the whole record, strings included
//   4   u16 id             the item's number in its dialogue
//   6   u16 first child    0xFFFF none
//   8   u16 next sibling   0xFFFF none
//   10  u16 next TAB       of a dialogue: the first item of its TAB ring
//   12  u16 previous TAB
//   14  u16 link           the item's own id or the id it is linked to
//   16  u16 hot key        low byte: the character; 0 none
//   12 + 6n                attribute slot n (1..20): u16 descriptor, u32 value
//   after the last slot    the NUL-terminated strings string slots point into
#pragma once

#include <cstddef>
#include <cstdint>

// ---- The record ------------------------------------------------------------
constexpr std::size_t DIALOGUE_RECORD_HEAD = 18;
// Ends a dialogue's run, and a part's dialogues; no record has it as kind.
constexpr std::uint16_t DIALOGUE_END_WORD = 0xFFFF;
// A head field that names no item.
constexpr std::uint16_t NO_DIALOGUE_ITEM = 0xFFFF;

// Byte offsets of the head's fields.
constexpr std::size_t ITEM_FIELD_KIND = 0;
constexpr std::size_t ITEM_FIELD_SIZE = 2;
constexpr std::size_t ITEM_FIELD_ID = 4;
constexpr std::size_t ITEM_FIELD_FIRST_CHILD = 6;
constexpr std::size_t ITEM_FIELD_NEXT_SIBLING = 8;
constexpr std::size_t ITEM_FIELD_NEXT_TAB = 10;
constexpr std::size_t ITEM_FIELD_PREVIOUS_TAB = 12;
constexpr std::size_t ITEM_FIELD_LINK = 14;
constexpr std::size_t ITEM_FIELD_HOT_KEY = 16;

// Attribute slots: a record carries slots 1 up to the number its kind uses,
// at most 20; reads and writes accept 1 to 19.
constexpr int FIRST_ATTRIBUTE = 1;
constexpr int LAST_ATTRIBUTE = 19;
constexpr int ATTRIBUTE_SLOT_LIMIT = 20;
constexpr std::size_t ATTRIBUTE_SLOT_SIZE = 6;
// The byte offset of attribute slot n; its value lies 2 bytes further.
constexpr std::size_t AttributeSlotOffset(int n) {
  return 12 + ATTRIBUTE_SLOT_SIZE * static_cast<std::size_t>(n);
}
static_assert(AttributeSlotOffset(1) == DIALOGUE_RECORD_HEAD);

// ---- Item kinds --------------------------------------------------------------
// 0 is the background root, which no bank holds; 1 to 3 are the dialogues'
// own records.
constexpr int ITEM_KIND_ROOT = 0;
constexpr int ITEM_KIND_POPUP_DIALOGUE = 1;
constexpr int ITEM_KIND_MODAL_DIALOGUE = 2;
constexpr int ITEM_KIND_PANEL_DIALOGUE = 3;
constexpr int ITEM_KIND_GROUP_FRAME = 5;
constexpr int ITEM_KIND_BUTTON = 6;
constexpr int ITEM_KIND_TOGGLE = 7;
constexpr int ITEM_KIND_TEXT_FIELD = 8;
constexpr int ITEM_KIND_OBJECT_NAME_FIELD = 9;
constexpr int ITEM_KIND_SHAPE_NAME_FIELD = 10;
constexpr int ITEM_KIND_COLOUR_GRID = 11;
constexpr int ITEM_KIND_HSLIDER = 12;
constexpr int ITEM_KIND_VSLIDER = 13;
constexpr int ITEM_KIND_CYCLER = 14;
constexpr int ITEM_KIND_SCROLL_PANEL = 15;
constexpr int ITEM_KIND_TEXT_BOX = 16;
constexpr int ITEM_KIND_VIEW = 17;
constexpr int ITEM_KIND_NUMBER_FIELD = 18;
constexpr int ITEM_KIND_RADIO_BUTTON = 19;
constexpr int ITEM_KIND_CHECK_BOX = 20;
constexpr int ITEM_KIND_SUBMENU_ENTRY = 21;
constexpr int ITEM_KIND_MENU_TITLE = 22;
constexpr int ITEM_KIND_MENU_COMMAND = 23;
constexpr int ITEM_KIND_MENU_RADIO = 24;
constexpr int ITEM_KIND_MENU_CHECK = 25;
constexpr int ITEM_KIND_PAGE = 26;
constexpr int ITEM_KIND_TAB = 27;
constexpr int ITEM_KIND_LIST = 28;
constexpr int ITEM_KIND_COUNT = 29;
constexpr std::uint16_t FIRST_DIALOGUE_KIND = ITEM_KIND_POPUP_DIALOGUE;
constexpr std::uint16_t LAST_DIALOGUE_KIND = ITEM_KIND_PANEL_DIALOGUE;

// The kinds that take typed text: they form a dialogue's TAB ring.
constexpr bool IsTextEntryKind(int kind) {
  return kind == ITEM_KIND_TEXT_FIELD || kind == ITEM_KIND_OBJECT_NAME_FIELD || kind == ITEM_KIND_SHAPE_NAME_FIELD ||
         kind == ITEM_KIND_TEXT_BOX || kind == ITEM_KIND_NUMBER_FIELD;
}

// ---- Attribute numbers ---------------------------------------------------------
// Those every kind shares.
constexpr int ATTR_X = 1;  // -32768 centres; another negative counts from the far edge
constexpr int ATTR_Y = 2;
constexpr int ATTR_WIDTH = 3;  // below 1: measured from the far edge
constexpr int ATTR_HEIGHT = 4;
constexpr int ATTR_FLAGS = 5;  // ITEM_FLAG_, FRAME_ and PLACE_ bits
constexpr int ATTR_TEXT_COLOUR = 6;
constexpr int ATTR_FILL_COLOUR = 7;
// Of an item: its action (a result or command code, or the name of the
// dialogue its action opens); of a dialogue: its Escape result.
constexpr int ATTR_ACTION = 8;
constexpr int ATTR_NAME = 9;  // the label; a dialogue is found by it
constexpr int ATTR_FONT = 10;
constexpr int ATTR_VALUE = 11;  // of a dialogue: its size with the end word
constexpr int ATTR_OPTIONS = 12;  // of a dialogue

// The kinds' own, from 11 on. The group frame's border thickness.
constexpr int ATTR_FRAME_BORDER = 11;
// The two values of a toggle or check box.
constexpr int ATTR_ON_VALUE = 12;
constexpr int ATTR_OFF_VALUE = 13;
// The value that selects a radio button, a page, a tab or a menu entry.
constexpr int ATTR_OWN_VALUE = 12;
// The range of a number field, a slider, a cycler or a scrolling panel.
constexpr int ATTR_MINIMUM = 12;
constexpr int ATTR_MAXIMUM = 13;
constexpr int ATTR_STEP = 14;
// Sliders and the scrolling panel: the thumb's extent in value units, its
// least length in pixels, and the page step.
constexpr int ATTR_THUMB_EXTENT = 15;
constexpr int ATTR_LEAST_THUMB = 16;
constexpr int ATTR_PAGE_STEP = 17;
// The scrolling panel's leading children that are not rows of data.
constexpr int ATTR_HEADER_CHILDREN = 18;
// The number field's format word: notation in bits 8-11, decimals in 20-23.
constexpr int ATTR_NUMBER_FORMAT = 14;
// The text field: the character filter and the longest text.
constexpr int ATTR_FILTER = 12;
constexpr int ATTR_MAX_LENGTH = 13;
// The colour grid: its columns and rows, and the end of the selected range.
constexpr int ATTR_GRID_COLUMNS = 12;
constexpr int ATTR_GRID_ROWS = 13;
constexpr int ATTR_GRID_RANGE_END = 14;
// The text box: the text's room in bytes, the longest line, and the view
// and the selection it writes back so that they survive a reopen.
constexpr int ATTR_CAPACITY = 13;
constexpr int ATTR_MAX_LINE = 14;
constexpr int ATTR_FIRST_COLUMN = 15;
constexpr int ATTR_FIRST_LINE = 16;
constexpr int ATTR_CARET = 17;
constexpr int ATTR_ANCHOR = 18;
constexpr int ATTR_END = 19;
// The list: the numbers of its first and last lines.
constexpr int ATTR_FIRST_LINE_NUMBER = 12;
constexpr int ATTR_LAST_LINE_NUMBER = 13;
// The 3-D view: the camera's elevation and azimuth and its distance.
constexpr int ATTR_ELEVATION = 12;
constexpr int ATTR_AZIMUTH = 13;
constexpr int ATTR_DISTANCE = 14;
// The function bar's menus: an entry's event code, and 255 in the entry
// that ends the menu.
constexpr int ATTR_MENU_EVENT = 12;
constexpr int ATTR_MENU_END = 18;
// A dialogue's type, which the script keyword that runs a dialogue reads: a
// pop-up dialogue runs at the pointer, and after a run of the other the
// dialogue loses its crossed look.
constexpr int ATTR_DIALOGUE_TYPE = 16;
constexpr std::int32_t DIALOGUE_TYPE_POPUP = 4;
constexpr std::int32_t DIALOGUE_TYPE_CLEARS_CROSS = 6;

// ---- Descriptors -----------------------------------------------------------------
// Bits 0-4 the type, 5 unsigned, 12-14 the source, 15 read-only.
constexpr std::uint16_t ATTR_TYPE_MASK = 0x001F;
constexpr std::uint16_t ATTR_TYPE_NONE = 0;
constexpr std::uint16_t ATTR_TYPE_INTEGER = 1;
constexpr std::uint16_t ATTR_TYPE_FLOAT = 2;
constexpr std::uint16_t ATTR_TYPE_STRING = 3;  // the value is the string's offset in the record
constexpr std::uint16_t ATTR_TYPE_FIXED_FIRST = 16;  // 16..31: (type & 15) + 1 fraction bits
// A bit field of the variable block is zero-extended.
constexpr std::uint16_t ATTR_UNSIGNED = 0x0020;
constexpr std::uint16_t ATTR_SOURCE_MASK = 0x7000;
constexpr std::uint16_t ATTR_SOURCE_NONE = 0x0000;
constexpr std::uint16_t ATTR_SOURCE_LITERAL = 0x1000;
// A bit field of the variable block; the value is the field's place:
// bits 0-15 the byte offset, 24-28 the width - 1, 29-31 the first bit.
constexpr std::uint16_t ATTR_SOURCE_VARIABLE = 0x2000;
// The same in the block whose address the variable block holds.
constexpr std::uint16_t ATTR_SOURCE_INDIRECT = 0x5000;
constexpr std::uint16_t ATTR_READ_ONLY = 0x8000;

// The type of a fixed-point value with `fractionBits` (1 to 16).
constexpr std::uint16_t AttrFixedType(int fractionBits) {
  return static_cast<std::uint16_t>(ATTR_TYPE_FIXED_FIRST + fractionBits - 1);
}
// The descriptors the writers use most.
constexpr std::uint16_t ATTR_LITERAL_INTEGER = ATTR_SOURCE_LITERAL | ATTR_TYPE_INTEGER;
constexpr std::uint16_t ATTR_LITERAL_FLOAT = ATTR_SOURCE_LITERAL | ATTR_TYPE_FLOAT;
constexpr std::uint16_t ATTR_LITERAL_STRING = ATTR_SOURCE_LITERAL | ATTR_TYPE_STRING;
constexpr std::uint16_t ATTR_VARIABLE_INTEGER = ATTR_SOURCE_VARIABLE | ATTR_TYPE_INTEGER;
constexpr std::uint16_t ATTR_VARIABLE_STRING = ATTR_SOURCE_VARIABLE | ATTR_TYPE_STRING;
constexpr std::uint16_t ATTR_INDIRECT_STRING = ATTR_SOURCE_INDIRECT | ATTR_TYPE_STRING;
// A string slot that nothing backs: it reads as no string.
constexpr std::uint16_t ATTR_NO_STRING = ATTR_SOURCE_NONE | ATTR_TYPE_STRING;

// ---- Flags (attribute 5) -------------------------------------------------------------
constexpr std::uint32_t ITEM_FLAG_NO_FLUSH_ON_END = 0x1;
// The action replaces the dialogue by the one attribute 8 names.
constexpr std::uint32_t ITEM_FLAG_REPLACES_DIALOGUE = 0x2;
constexpr std::uint32_t ITEM_FLAG_DEFAULT = 0x8;
constexpr std::uint32_t ITEM_FLAG_RESET_ON_OPEN = 0x10;
constexpr std::uint32_t ITEM_FLAG_EFFECT_ACTION = 0x40;
constexpr std::uint32_t ITEM_FLAG_SELECTED = 0x80;
constexpr std::uint32_t ITEM_FLAG_CLOSED_GROUP = 0x100;
constexpr std::uint32_t ITEM_FLAG_FOCUS_ON_ANY_EVENT = 0x200;
constexpr std::uint32_t ITEM_FLAG_EFFECT_PRESS = 0x400;
constexpr std::uint32_t ITEM_FLAG_DISABLED = 0x4000;
constexpr std::uint32_t ITEM_FLAG_INTERACTIVE = 0x8000;
constexpr std::uint32_t ITEM_FLAG_DRAGS_DIALOGUE = 0x10000;
constexpr std::uint32_t ITEM_FLAG_DOUBLE_CLICK_DEFAULT = 0x80000;
constexpr std::uint32_t ITEM_FLAG_OPENS_CHILD = 0x8000000;
constexpr std::uint32_t ITEM_FLAG_FOCUS_ON_FIRST_BUTTON = 0x10000000;
constexpr std::uint32_t ITEM_FLAG_DIALOGUE = 0x20000000;
constexpr std::uint32_t ITEM_FLAG_HIDDEN = 0x40000000;
// Activation effects (flags & 0x440).
constexpr std::uint32_t EFFECT_MASK = ITEM_FLAG_EFFECT_ACTION | ITEM_FLAG_EFFECT_PRESS;

// Frame styles and looks.
constexpr std::uint32_t FRAME_STYLE_MASK = 0x1800;
constexpr std::uint32_t FRAME_STYLE_BEVEL = 0x800;
constexpr std::uint32_t FRAME_STYLE_OUTLINED = 0x1000;
constexpr std::uint32_t FRAME_STYLE_DOUBLE = 0x1800;
constexpr std::uint32_t FRAME_INSET = 0x40000;
constexpr std::uint32_t FRAME_EMPTY_CROSSED = 0x2000;
constexpr std::uint32_t FRAME_PLAIN_PALETTE = 0x2000000;
// The colour grid's and the sliders' bands in the plain palette.
constexpr std::uint32_t GRID_PLAIN_PALETTE = 0x1000000;

// Placement of the label. All four set: a sprite is scaled to fill.
constexpr std::uint32_t PLACE_HORIZONTAL_MASK = 0x300000;
constexpr std::uint32_t PLACE_LEFT = 0x100000;
constexpr std::uint32_t PLACE_RIGHT = 0x200000;
constexpr std::uint32_t PLACE_VERTICAL_MASK = 0xC00000;
constexpr std::uint32_t PLACE_TOP = 0x400000;
constexpr std::uint32_t PLACE_BOTTOM = 0x800000;
constexpr std::uint32_t PLACE_SPREAD = 0xC00000;
constexpr std::uint32_t PLACE_SCALED = 0xF00000;

// The numbers stored resource parts hold.
static_assert(ITEM_KIND_TEXT_BOX == 16 && ITEM_KIND_LIST == 28 && ATTR_LITERAL_INTEGER == 0x1001 &&
              ATTR_LITERAL_STRING == 0x1003 && ATTR_INDIRECT_STRING == 0x5003 && AttrFixedType(8) == 23 &&
              ITEM_FLAG_DIALOGUE == 0x20000000 && FRAME_INSET == 0x40000 && PLACE_SCALED == 0xF00000);
