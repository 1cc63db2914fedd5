// Entry points, the old-style item access, key names and the shared text
// buffer.
#include "dialogue/dialogue_entry.h"

#include <cstring>
#include <string>

#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "engine/base/exit_text.h"
#include "engine/input_poll.h"
#include "engine/base/system_messages.h"
#include "world/memory_blocks.h"

// Gives outside callers thin wrappers for running dialogues by name, and reaches items by id and
// old attribute number. The old-style calls work on QDX_CurrentDialogue, so QDX_FindDial has to
// come first; the variants that take a dialogue set it for the length of one call instead, or do
// without it. An old number is mapped once and then leads either to a link field or to the item
// attribute functions. The rest turns event codes into key names and owns the one text buffer,
// which each copy replaces.
std::uint8_t* QDX_CurrentDialogue = nullptr;
char* ClipboardBuffer = nullptr;
// Counts the bytes allocated, 16 more than the text copied, and is 0 without a buffer.
std::uint32_t ClipboardSize = 0;
std::uint16_t ClipboardKind = 0;

std::uint8_t* LocateDialogue(const char* name) { return FindDialogueByName(name); }
std::uint32_t RunNamedDialogue(const char* name) { return RunDialogue(name); }
std::uint32_t PopupNamedDialogue(const char* name) { return RunDialogueAtPointer(name); }
std::uint32_t RunNamedDialogueAlt(const char* name) { return RunDialogue(name); }
void DialogueNoOpA() {}
void DialogueNoOpB() {}

// ---- Old-style access -----------------------------------------------------------

namespace {

constexpr std::uint16_t MAPPED_FIRST_CHILD = 0xFFFE;
constexpr std::uint16_t MAPPED_NEXT_SIBLING = 0xFFFF;
constexpr std::int32_t OLD_NO_LINK = 255;

void RequireCurrentDialogue() {
  if (QDX_CurrentDialogue == nullptr) DialogueFatal("No dialogue selected via QDX_FindDial\n", 255);
}

// The item `id` of the current dialogue and the current number of an old
// attribute; null when the item is missing or the attribute maps to none.
std::uint8_t* CurrentItemAttr(std::uint16_t id, std::uint16_t old, std::uint16_t* n) {
  RequireCurrentDialogue();
  std::uint8_t* item = FindItemById(QDX_CurrentDialogue, id);
  *n = QDX_MapAttrNumber(old);
  // The number is written even when the item is missing, so callers test the pointer first and use
  // n only after that.
  return *n == 0 ? nullptr : item;
}

// Takes only the two link markers: whatever is not the first-child marker counts as next sibling,
// so callers check the number before asking.
std::size_t LinkField(std::uint16_t mapped) {
  return mapped == MAPPED_FIRST_CHILD ? ITEM_FIELD_FIRST_CHILD : ITEM_FIELD_NEXT_SIBLING;
}

// Runs `f` with `dialogue` as the current dialogue, the old one put back.
template <typename F>
std::int32_t WithDialogue(std::uint8_t* dialogue, F f) {
  std::uint8_t* saved = QDX_CurrentDialogue;
  QDX_CurrentDialogue = dialogue;
  std::int32_t v = f();
  // A QDX_FindDial made inside f would not last beyond this line. A null dialogue is switched in
  // too and then meets the check in RequireCurrentDialogue.
  QDX_CurrentDialogue = saved;
  return v;
}

}  // namespace

// Old and current numbers overlap, so a number must be mapped exactly once: old 8 becomes 10, but
// mapping that 10 again would give 9. Several old numbers share one current attribute, so the
// mapping can't be turned back.
std::uint16_t QDX_MapAttrNumber(std::uint16_t old) {
  if (old >= 1 && old <= 7) return old;
  switch (old) {
    case 8:
      return 10;
    case 9:
    case 11:
      return 11;
    case 10:
    case 68:
    case 69:
    case 70:
      return 9;
    case 12:
      return 8;
    case 17:
      // The links are fields of the item and not numbered attributes, so they get markers that
      // must be sorted out before any attribute call.
      return MAPPED_FIRST_CHILD;
    case 18:
      return MAPPED_NEXT_SIBLING;
    case 36:
      return 14;
    case 48:
    case 49:
    case 59:
      return 12;
    case 50:
    case 56:
    case 57:
    case 58:
      return 13;
    default:
      return 0;
  }
}

std::uint8_t* QDX_FindDial(const char* name) {
  // The result replaces the current dialogue even when it is null; the next old-style access then
  // ends in the fatal check.
  QDX_CurrentDialogue = FindDialogueByName(name);
  return QDX_CurrentDialogue;
}

std::int32_t QDX_GetItemAttr(std::uint16_t id, std::uint16_t old) {
  std::uint16_t n = 0;
  std::uint8_t* item = CurrentItemAttr(id, old, &n);
  // A 0 from here can mean a missing item, an unmapped number or a value that really is 0.
  if (item == nullptr) return 0;
  if (n == MAPPED_FIRST_CHILD || n == MAPPED_NEXT_SIBLING) {
    std::uint16_t link = ItemField(item, LinkField(n));
    return link == NO_DIALOGUE_ITEM ? OLD_NO_LINK : link;
  }
  return GetItemAttrInt(item, n);
}

std::int32_t QDX_SetItemAttr(std::uint16_t id, std::uint16_t old, std::int32_t value) {
  std::uint16_t n = 0;
  std::uint8_t* item = CurrentItemAttr(id, old, &n);
  if (item == nullptr) return 0;
  if (n == MAPPED_FIRST_CHILD || n == MAPPED_NEXT_SIBLING) {
    // The old format writes "no link" as 255, so it is translated on the way in here and on the
    // way out in QDX_GetItemAttr.
    std::uint16_t link = value == OLD_NO_LINK ? NO_DIALOGUE_ITEM : static_cast<std::uint16_t>(value);
    SetItemField(item, LinkField(n), link);
    // Clearing a link answers -1, which keeps it apart from the 0 for a missing item.
    return value == OLD_NO_LINK ? -1 : value;
  }
  return SetItemAttrInt(item, n, value);
}

std::int32_t QDX_GetItemFlags(std::uint16_t id) {
  RequireCurrentDialogue();
  std::uint8_t* item = FindItemById(QDX_CurrentDialogue, id);
  // ATTR_FLAGS is already a current number, so it must not go through the mapping.
  return item == nullptr ? 0 : GetItemAttrInt(item, ATTR_FLAGS);
}

std::int32_t QDX_GetItemAttrIn(std::uint8_t* dialogue, std::uint16_t id, std::uint16_t old) {
  return WithDialogue(dialogue, [&] { return QDX_GetItemAttr(id, old); });
}
std::int32_t QDX_SetItemAttrIn(std::uint8_t* dialogue, std::uint16_t id, std::uint16_t old, std::int32_t value) {
  return WithDialogue(dialogue, [&] { return QDX_SetItemAttr(id, old, value); });
}
std::int32_t QDX_GetItemFlagsIn(std::uint8_t* dialogue, std::uint16_t id) {
  return WithDialogue(dialogue, [&] { return QDX_GetItemFlags(id); });
}

std::int32_t QDX_ClearItemFlags(std::uint8_t* dialogue, std::uint16_t id, std::uint32_t bits) {
  std::uint8_t* item = FindItemById(dialogue, id);
  if (item == nullptr) return 0;
  auto flags = static_cast<std::uint32_t>(GetItemAttrInt(item, ATTR_FLAGS)) & ~bits;
  SetItemAttrInt(item, ATTR_FLAGS, static_cast<std::int32_t>(flags));
  // The flags are read back, so the caller gets what the item now holds: 14 with bits 6 cleared
  // gives 8.
  return GetItemAttrInt(item, ATTR_FLAGS);
}

std::int32_t QDX_SetItemFlags(std::uint8_t* dialogue, std::uint16_t id, std::uint32_t bits) {
  std::uint8_t* item = FindItemById(dialogue, id);
  if (item == nullptr) return 0;
  auto flags = static_cast<std::uint32_t>(GetItemAttrInt(item, ATTR_FLAGS)) | bits;
  SetItemAttrInt(item, ATTR_FLAGS, static_cast<std::int32_t>(flags));
  return GetItemAttrInt(item, ATTR_FLAGS);
}

// ---- Key names ------------------------------------------------------------------

namespace {

// The system message that names key k without a character (0: none).
MessageNumber KeyNameMessage(int k) {
  // Relies on the ten messages being numbered in a row: key 61 gives MESSAGE_KEY_F1 + 2, the name
  // of F3. F11 and F12 lie outside this range and need their own cases.
  if (k >= 59 && k <= 68) return MESSAGE_KEY_F1 + (k - 59);  // F1 to F10
  switch (k) {
    case 87:
      return MESSAGE_KEY_F11;
    case 88:
      return MESSAGE_KEY_F12;
    // From here on each name has two key numbers 32 apart, such as 71 and 103 for Home.
    case 71:
    case 103:
      return MESSAGE_KEY_HOME;
    case 72:
    case 104:
      return MESSAGE_KEY_UP;
    case 73:
    case 105:
      return MESSAGE_KEY_PAGE_UP;
    case 75:
    case 107:
      return MESSAGE_KEY_LEFT;
    case 76:
    case 108:
      return MESSAGE_KEY_CENTRE;
    case 77:
    case 109:
      return MESSAGE_KEY_RIGHT;
    case 79:
    case 111:
      return MESSAGE_KEY_END;
    case 80:
    case 112:
      return MESSAGE_KEY_DOWN;
    case 81:
    case 113:
      return MESSAGE_KEY_PAGE_DOWN;
    case 82:
    case 114:
      return MESSAGE_KEY_INSERT;
    case 83:
    case 115:
      return MESSAGE_KEY_DELETE;
    default:
      return MESSAGE_EMPTY;
  }
}

}  // namespace

const char* FormatKeyName(std::uint32_t code) {
  static char text[64];
  text[0] = 0;
  int index = -1;
  for (int i = 0; i < KEY_TABLE_SIZE; ++i) {
    // The first match wins, so a code found in several rows is named by the row with the lowest
    // number, the plain key before a shifted one.
    if (KeyTable[i] == code) {
      index = i;
      break;
    }
  }
  if (index < 0) return text;
  static const char* const prefixes[KEY_TABLE_ROWS] = {"", "Shift+", "Ctrl+", "Alt+"};
  // The table holds rows of 256 keys, one row for each prefix in this order. Index 315 is row 1
  // and key 59, which gives "Shift+" and the name of F1.
  std::string name = prefixes[index / 256];
  int k = index % 256;
  std::uint8_t c = ScanCodeCharacter(static_cast<std::uint16_t>(k));
  // Enter has a character, a carriage return, so it must be caught before the character itself is
  // added to the name.
  if (c == 13) {
    name += SystemMessage(MESSAGE_KEY_ENTER);
  } else if (c != 0) {
    name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  } else {
    name += SystemMessage(KeyNameMessage(k));
  }
  std::strncpy(text, name.c_str(), sizeof text - 1);
  // strncpy writes no end mark when the name fills the buffer, so longer names are cut to 63
  // characters and closed here.
  text[sizeof text - 1] = 0;
  return text;
}

// ---- The shared text buffer -------------------------------------------------------

void FreeClipboardBuffer() {
  FreeMemory(ClipboardBuffer);
  ClipboardBuffer = nullptr;
  ClipboardSize = 0;
}

std::int16_t CopyToClipboardBuffer(const char* text, std::int32_t length) {
  // The old text goes first, so a refused or failed copy leaves no buffer at all. The source must
  // therefore not lie inside the old buffer.
  FreeMemory(ClipboardBuffer);
  ClipboardBuffer = nullptr;
  ClipboardSize = 0;
  // The upper limit keeps length + 16 within a signed 32-bit number. Null text is accepted with
  // length 0 and gives an empty string.
  if (length < 0 || length > 0x7FFFFF00 - 16 || (text == nullptr && length > 0)) return 0;
  ClipboardBuffer = static_cast<char*>(AllocateMemory(length + 16));
  if (ClipboardBuffer == nullptr) return 0;
  if (length > 0) std::memcpy(ClipboardBuffer, text, static_cast<std::size_t>(length));
  ClipboardBuffer[length] = 0;
  // A text of 5 characters has its end mark at index 5 and a size of 21, so readers find its
  // length by the end mark and not by this size.
  ClipboardSize = static_cast<std::uint32_t>(length) + 16;
  ClipboardKind = CLIPBOARD_KIND_TEXT;
  return 1;
}
