// What outside code calls of the dialogue system: the service-record entry
// points, the old-style item access by the attribute numbers of the earlier
// resource format, key names for menu entries and the shared text buffer of
// the text fields.
#pragma once

#include <cstdint>

// Service slots 58 and 60 to 64.
std::uint8_t* LocateDialogue(const char* name);
std::uint32_t RunNamedDialogue(const char* name);
std::uint32_t PopupNamedDialogue(const char* name);
std::uint32_t RunNamedDialogueAlt(const char* name);
void DialogueNoOpA();
void DialogueNoOpB();

// The old-style access: a current dialogue chosen by name, its items by id.
extern std::uint8_t* QDX_CurrentDialogue;
std::uint8_t* QDX_FindDial(const char* name);
std::int32_t QDX_GetItemAttr(std::uint16_t id, std::uint16_t oldAttr);
std::int32_t QDX_SetItemAttr(std::uint16_t id, std::uint16_t oldAttr, std::int32_t value);
std::int32_t QDX_GetItemFlags(std::uint16_t id);
std::int32_t QDX_GetItemAttrIn(std::uint8_t* dialogue, std::uint16_t id, std::uint16_t oldAttr);
std::int32_t QDX_SetItemAttrIn(std::uint8_t* dialogue, std::uint16_t id, std::uint16_t oldAttr, std::int32_t value);
std::int32_t QDX_GetItemFlagsIn(std::uint8_t* dialogue, std::uint16_t id);
std::int32_t QDX_ClearItemFlags(std::uint8_t* dialogue, std::uint16_t id, std::uint32_t bits);
std::int32_t QDX_SetItemFlags(std::uint8_t* dialogue, std::uint16_t id, std::uint32_t bits);
// The current attribute number of an old one: 0xFFFE first child, 0xFFFF
// next sibling, 0 none.
std::uint16_t QDX_MapAttrNumber(std::uint16_t oldAttr);

// The key that sends an event code, as "Shift+", "Ctrl+" or "Alt+" and its
// name; empty when no key sends it. A static buffer, valid until the next
// call.
const char* FormatKeyName(std::uint32_t eventCode);

// The shared text buffer of cut, copy and paste (kind 5 is text).
constexpr std::uint16_t CLIPBOARD_KIND_TEXT = 5;
extern char* ClipboardBuffer;
extern std::uint32_t ClipboardSize;
extern std::uint16_t ClipboardKind;
std::int16_t CopyToClipboardBuffer(const char* text, std::int32_t length);
// Frees the shared text buffer (at shutdown).
void FreeClipboardBuffer();
