// The stack of part-editing records that libraries may push while they step
// over the chunks of an import: {u8, u8 kind, u32 length, 4 bytes, u32 offset
// of the edit in its bank, then `length` bytes}; the next record down starts
// length + 14 bytes further. Null when nobody pushed one.
#pragma once

#include <cstdint>

extern std::uint8_t* PartEditState;
