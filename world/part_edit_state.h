// The stack of part-editing records that libraries may push downwards into
// the work buffer while they step through an import: {u8, u8 kind, u32
// length, 4 bytes, u32 offset of the edit in its bank, then `length` bytes};
// the next record down starts length + 14 bytes further. Kinds 0 and 1 are
// world edits; the shape store and the resource bank use their own. Null
// when nobody pushed one.
#pragma once

#include <cstdint>

extern std::uint8_t* PartEditState;
constexpr std::uint32_t PART_EDIT_RECORD_HEAD = 14;

// The top record (PartEditState itself; libraries run in the viewer's
// process and are trusted with it).
const std::uint8_t* PartEditRecord();
// A bank edit at `offset` could not be made: the top record, when it is of a
// kind from `firstKind` to `lastKind` and names that edit, is taken off.
void DropFailedPartEdit(std::uint32_t offset, std::uint8_t firstKind, std::uint8_t lastKind);
