// The table of open dialogues and the dialogue manager: open with layout,
// close, chains of parent and child dialogues, renumbering, bringing to the
// front and moving; the keyboard focus, the text cursor, the variable-block
// stack, the dialogue groups and the services for the current item.
//
// Entry 0 is the background root, which stands for the whole screen; entries
// 1..DialogueCount are the open dialogues from the bottom to the top. Dialogue
// numbers are entry numbers, renumbered when one closes; item numbers are
// record ids.
#pragma once

#include <cstdint>

#include "dialogue/dialogue_records.h"
#include "dialogue/item_messages.h"
#include "engine/base/alert_box.h"

constexpr int MAX_OPEN_DIALOGUES = 6;
constexpr std::uint16_t NO_DIALOGUE = 0xFFFF;
constexpr std::uint16_t NO_ITEM = 0xFFFF;
constexpr std::uint16_t NO_HIT_RECT = 0xFFFF;
constexpr int HIT_RECT_GROWTH = 40;
constexpr int LAYOUT_DEPTH_LIMIT = 251;

// DIALOGUE_RESULT codes beside those of the alert box.
constexpr std::uint32_t DIALOGUE_RESULT_NO_ACTION = 0x5400000A;
constexpr std::uint32_t DIALOGUE_RESULT_NOTHING = 0xFFFFFFFF;

// Options: the low 12 bits of a dialogue's attribute 12.
constexpr std::uint32_t DIALOGUE_OPTION_MODELESS = 0x1;
constexpr std::uint32_t DIALOGUE_OPTION_NO_BACKGROUND = 0x2;
constexpr std::uint32_t DIALOGUE_OPTION_REDRAW_EACH_RUN = 0x4;
constexpr std::uint32_t DIALOGUE_OPTION_TO_FRONT = 0x8;
constexpr std::uint32_t DIALOGUE_OPTION_RESAVE_EACH_RUN = 0x10;
constexpr std::uint32_t DIALOGUE_OPTION_CHILD_OF_FOCUS = 0x20;
// Entry flags above the options.
constexpr std::uint32_t DIALOGUE_GROUP_SHIFT = 12;
constexpr std::uint32_t DIALOGUE_REQUEST_MASK = 0xFF0000;
constexpr std::uint32_t DIALOGUE_CLOSE_REQUESTED = 0x20000;
constexpr std::uint32_t DIALOGUE_ACTION_REQUESTED = 0x400000;
constexpr std::uint32_t DIALOGUE_BACKGROUND_ENDS_RUN = 0x1000000;
constexpr std::uint32_t DIALOGUE_MODELESS_UNTIL_NO_ACTION = 0x2000000;
constexpr std::uint32_t DIALOGUE_NO_GLOBAL_HOT_KEYS = 0x4000000;
constexpr std::uint32_t DIALOGUE_PANEL = 0x8000000;

struct ItemHitRect {
  std::int16_t x0, y0, x1, y1;  // inclusive
  std::uint16_t part;
  std::uint16_t pointerImage;  // 0: keep the current one
  std::uint16_t eventMask;     // DIALOGUE_EVENT bits the part accepts
};

struct OpenItem {
  std::uint8_t* record;      // null: no item of this number
  std::uint16_t parent;      // NO_ITEM for the dialogue itself
  std::int16_t x0, y0, x1, y1;  // inclusive; x1 < x0 for no area
  std::uint16_t firstHitRect;
  std::uint16_t hitRectCount;
  std::uint32_t state;       // bit 0: the hot key works without Alt
  std::uint32_t variableOffset;
  void* buffer;              // the item's private buffer
};

struct DialogueEntry {
  std::uint8_t* record;
  OpenItem* items;
  ItemHitRect* hitRects;
  void* savedBackground;
  std::uint8_t* variableBlock;
  std::uint32_t variableBlockSize;  // 0: not known
  std::uint16_t itemCount;
  std::uint16_t hitRectsUsed;
  std::uint16_t hitRectCapacity;
  std::uint16_t child;   // NO_DIALOGUE for none
  std::uint16_t parent;  // 0: opened on the background
  std::uint16_t savedFocusItem;
  std::uint32_t flags;
  DialogueLoans loans;  // lent with the variable block by its opener
};

extern DialogueEntry DialogueIndex[MAX_OPEN_DIALOGUES + 1];
extern std::int16_t DialogueCount;

// The keyboard focus (0/0: the background), the text cursor's owner (0/0:
// free) and its position, the current dialogue group.
extern std::uint16_t FocusDialogue;
extern std::uint16_t FocusItem;
extern std::uint16_t CursorDialogue;
extern std::uint16_t CursorItem;
extern std::int16_t CursorX;
extern std::int16_t CursorY;
extern std::uint8_t DialogueGroup;
// Drawing queued into list 0 that is not presented yet.
extern std::uint8_t DialogueDrawingPending;
// The position the next layout gives its dialogue (-1: none).
extern std::int16_t NextOpenX;
extern std::int16_t NextOpenY;

// Puts the table back to the background root alone, the focus on it, the
// cursor free, the group 0 (start-up and tests). Frees nothing.
void ResetDialogueManager();

// Gives the background root the size of the current display (at least
// 1280 x 1024), so that a pointer anywhere on a larger display still meets
// it.
void SizeBackgroundRoot();

// The fatal end for a broken structure of the manager itself: the exit text
// becomes `message` and the program exits with `code`.
[[noreturn]] void DialogueFatal(const char* message, int code = -1);

// ---- Open and close ---------------------------------------------------------

// Opens a dialogue on a variable block of `variableBlockSize` bytes. The
// program's own openers give the size; 0 (a library's block, a saved one)
// measures it as MeasureVariableBlock does, and a block that lies in no
// memory it can be measured in is no block. The memory lent with the block
// is `loans`, or when null the current loans if they go with this block. The
// new entry number, or -1.
std::int16_t OpenDialogue(std::uint8_t* record, std::int16_t parent, std::uint8_t* variableBlock,
                          std::uint32_t variableBlockSize = 0, const DialogueLoans* loans = nullptr);
std::int16_t LayoutDialogue(OpenItem** items, std::uint8_t* record);
void LayoutItemTree(OpenItem* items, std::uint16_t parentNo, std::uint16_t itemNo, std::uint16_t count,
                    std::int32_t px0, std::int32_t py0, std::int32_t px1, std::int32_t py1);
std::int16_t CloseDialogue(std::int16_t d, std::int16_t flush);
std::int16_t CloseDialogueChain(std::int16_t d);
void CloseFocusedChain();
std::int16_t CloseDialogueByName(const char* name);
void RemoveDialogueIndexEntry(std::int16_t d);
std::int16_t BringDialogueToFront(std::int16_t d);
void MoveDialogue(std::int16_t d);
// Drags an outline of the rectangle (x0, y0, x1, y1) with the pointer while
// the first button is held: 1 and the rectangle moved, or 0.
std::int16_t DragDialogueOutline(std::int16_t rect[4]);
std::int16_t SetNextOpenPosition(std::int16_t x, std::int16_t y);
void OpenNextAsChild();
extern bool OpenAsChildFlag;

// Fills the head of an ItemMessage for item `item` of dialogue d: 1, or 0
// with message 2961 or 2962.
std::int16_t PrepareItemMessage(ItemMessage* message, std::int16_t d, std::uint16_t item,
                                std::uint16_t code, std::uint16_t length);
// Prepares and sends; 0 when it cannot be prepared.
std::int32_t SendToItem(std::int16_t d, std::uint16_t item, std::uint16_t code);

// The name (attribute 9) of an open dialogue, read with its own block.
const char* OpenDialogueNameOf(std::int16_t d);

// ---- Focus --------------------------------------------------------------------

std::int16_t FocusRelation(std::int16_t d, std::uint16_t item);
std::int16_t SetFocusItem(std::int16_t d, std::uint16_t item);
std::int16_t SwitchFocusToItem(std::int16_t d, std::uint16_t item, std::uint16_t reason);
std::int16_t FocusToParent();
std::int16_t FocusToChild();
std::uint16_t FindFocusableItem(std::int16_t d, std::uint16_t from, std::int16_t direction);
std::uint16_t FindDefaultItem(std::int16_t d);
std::int16_t IsItemActive(std::int16_t d, std::uint16_t item);
std::uint32_t ItemFlags(std::int16_t d, std::uint16_t item);

void TakeTextCursor();
void ReleaseTextCursor();

// Makes `block` (of `size` bytes, 0: measured) the current block and keeps
// the previous one with its loans; pushes do not nest.
void PushVariableBlock(std::uint8_t* block, std::uint32_t size = 0);
// The same with the block an open dialogue was opened on, and its loans.
void PushDialogueBlock(std::int16_t d);
void PopVariableBlock();
std::int32_t GetOpenItemAttrInt(std::int16_t d, std::uint16_t item, int n);
const char* GetOpenItemAttrString(std::int16_t d, std::uint16_t item, int n);

std::uint8_t SetDialogueGroup(std::uint8_t group);
std::int16_t InDialogueGroup(std::int16_t d);

// ---- The current item (the dispatch context) --------------------------------

std::uint32_t GetItemVariableOffset();
void SetItemVariableOffset(std::uint32_t offset);
void* AllocateItemBuffer(std::int32_t size);
void* GetItemBuffer();
// Appends a hit rect to the current item (its rects must be added together).
void AddItemSubRect(const ItemHitRect& rect);
ItemHitRect* FindItemSubRect(std::uint16_t part);
// AddItemSubRect of the message's rectangle as part 1 with the pointer image
// and `mask`, only for items whose flags have 0x8000.
void AddItemHitRect(const ItemMessage* message, std::uint16_t pointerImage, std::uint16_t mask);

void RequestDialogueClose();
void RequestDialogueAction();
void SetDialogueFlags(std::uint32_t bits);
void ClearDialogueFlags(std::uint32_t bits);
void SetItemState(std::uint32_t bits);
void ClearItemState(std::uint32_t bits);
std::int16_t TestItemState(std::uint32_t bits);
