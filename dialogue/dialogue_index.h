// The table of open dialogues: one entry per open dialogue with its record,
// its laid-out items and their hit rects, its variable block and the memory
// lent with it, its parent and child; and which entry holds the keyboard
// focus and the text cursor. The manager (dialogue_manager.h) fills and
// empties it; everything else reads it. It depends on no other part of the
// dialogue system, so any of them may include it.
//
// Entry 0 is the background root, which stands for the whole screen; entries
// 1..DialogueCount are the open dialogues from the bottom to the top. Dialogue
// numbers are entry numbers, renumbered when one closes; item numbers are
// record ids.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_OPEN_DIALOGUES = 6;
constexpr std::uint16_t NO_DIALOGUE = 0xFFFF;
constexpr std::uint16_t NO_ITEM = 0xFFFF;
constexpr std::uint16_t NO_HIT_RECT = 0xFFFF;
constexpr int HIT_RECT_GROWTH = 40;
constexpr int LAYOUT_DEPTH_LIMIT = 251;

// Memory the program lends a dialogue beside its variable block: buffers of
// its own that the block's indirect slots point at (the texts a system
// dialogue shows, the buffers it edits), each of known size and writable
// only where the dialogue edits it. Loans go with the block they were made
// for: they count only while that block is the one in use, so a world's
// dialogue opened on another block reaches none of them.
struct DialogueLoan {
  const std::uint8_t* start = nullptr;
  std::uint32_t size = 0;
  bool writable = false;
};
constexpr int DIALOGUE_LOAN_LIMIT = 8;
struct DialogueLoans {
  const std::uint8_t* block = nullptr;  // the variable block they go with
  DialogueLoan loan[DIALOGUE_LOAN_LIMIT];
  int count = 0;
  // Lends `size` bytes from `start` (nothing for null or 0 bytes); false
  // when every loan is taken.
  bool Lend(const void* start, std::size_t size, bool writable);
  // Lends a NUL-terminated text, its NUL included, to be read only.
  bool LendText(const char* text);
  // The bytes from `p` to the end of the loan that holds it (writable when
  // `write`); 0 when none does.
  std::size_t RoomAt(const std::uint8_t* p, bool write) const;
};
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

// Whether `d` names a dialogue that is open now.
inline bool ValidOpen(std::int16_t d) { return d >= 1 && d <= DialogueCount; }

// The keyboard focus (0/0: the background), the text cursor's owner (0/0:
// free) and its position, the current dialogue group.
extern std::uint16_t FocusDialogue;
extern std::uint16_t FocusItem;
extern std::uint16_t CursorDialogue;
extern std::uint16_t CursorItem;
extern std::int16_t CursorX;
extern std::int16_t CursorY;
extern std::uint8_t DialogueGroup;

// Makes `group` the current dialogue group and gives the one before.
std::uint8_t SetDialogueGroup(std::uint8_t group);
// 1 when open dialogue d belongs to the current group (or is no open
// dialogue), else 0.
std::int16_t InDialogueGroup(std::int16_t d);

// The fatal end for a broken structure of the dialogue system: the exit text
// becomes `message` and the program exits with `code`.
[[noreturn]] void DialogueFatal(const char* message, int code = -1);
