// The dialogues of a resource part as the world database walks them.
//
// A resource part ("RESC", Part header then records from offset 256) holds
// its dialogues one after another, each a run of DialogueItem records
// (include/dialogue_item.h) ended by an end word, and the last dialogue is
// followed by one more end word. A dialogue's own record has ITEM_FLAG_DIALOGUE
// in its flags and its whole size, end word included, as its value.
//
// Resource parts come with worlds: every walk here is bounded by the bytes
// it was given, and a dialogue is only stepped over once its run was found
// whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dialogue_item.h"

// The number of attribute fields a record of `kind` holds: 10 plus the
// kind's own (0 for a kind outside 0..28).
int ResourceFieldCount(std::uint16_t kind);

// The integer value of attribute n of the record at `record` when it is a
// literal that lies within `available` bytes: integers and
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
