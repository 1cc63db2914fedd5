// The dialogues of a resource part as the world database walks them.
//
// A resource part ("RESC", Part header then records from offset 256) holds
// its dialogues one after another, each a run of DialogueItem records (the
// dialogue's own record first) ended by a u16 0xFFFF, and the last dialogue
// is followed by one more 0xFFFF. A record is an 18-byte head {kind, size,
// id, first child, next sibling, next input, previous input, link, hot key}
// and attribute slots n = 1.. at byte 12 + 6n: {u16 descriptor, u32 value}.
// A dialogue's own record has bit 29 in attribute 5 and its whole size, end
// word included, in attribute 11.
//
// Resource parts come with worlds: every walk here is bounded by the bytes
// it was given, and a dialogue is only stepped over once its run was found
// whole.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t RESOURCE_RECORD_HEAD = 18;
constexpr std::uint16_t RESOURCE_END_WORD = 0xFFFF;
constexpr int RESOURCE_ITEM_KINDS = 29;
constexpr std::uint32_t RESOURCE_DIALOGUE_FLAG = 0x20000000;
constexpr std::uint16_t RESOURCE_STRING_DESCRIPTOR = 0x1003;  // literal string
constexpr std::uint16_t RESOURCE_INTEGER_DESCRIPTOR = 0x1001;  // literal integer

// Byte offset of attribute slot n (1..) in a record.
constexpr std::size_t ResourceSlotOffset(int n) { return 12 + 6 * static_cast<std::size_t>(n); }

// The number of attribute fields a record of `kind` holds: 10 plus the
// kind's own (0 for a kind outside 0..28).
int ResourceFieldCount(std::uint16_t kind);

// The integer value of attribute n of the record at `record` when it is a
// literal (source 0x1000) that lies within `available` bytes: integers and
// unsigned values as they are, floats and fixed-point values truncated toward
// zero. False for any other attribute.
bool ResourceLiteralInt(const std::uint8_t* record, std::size_t available, int n, std::int32_t* value);

// The byte length of the dialogue at `dialogue` (its attribute 11) when its
// run lies whole within `available` bytes: its own record is a dialogue, the
// size is a literal of at least one head and the end word and at most
// `available`, every record is at least a head long and ends within the
// size, and the end word follows the last record within it. 0 otherwise.
std::uint32_t ResourceDialogueLength(const std::uint8_t* dialogue, std::size_t available);

// The dialogues of a resource part of `size` bytes, or -1 for a null part or
// one whose records do not chain as dialogues up to the final end word;
// 0 for a part whose body starts with the end word.
std::int16_t CountDialogues(const std::uint8_t* part, std::uint32_t size);

// The name of a dialogue (its attribute 9, a literal string ending inside
// its run), or null.
const char* ResourceDialogueName(const std::uint8_t* dialogue, std::uint32_t length);

// The dialogue at index `index` (0-based) of a part whose dialogues were
// counted, or null. `length` receives its byte length.
const std::uint8_t* ResourceDialogueAt(const std::uint8_t* part, std::uint32_t size, int index,
                                       std::uint32_t* length);

// The offset of the part's final end word (where a new dialogue goes), or 0
// when the part's dialogues do not chain.
std::uint32_t ResourceDialoguesEnd(const std::uint8_t* part, std::uint32_t size);
