// What the text, name and number entry items offer beside their handlers:
// the number formats and the translation between object or shape numbers and
// their names.
#pragma once

#include <cstdint>

#include "dialogue/item_messages.h"

// The number format word (attribute 14 of a number field): notation in bits
// 8-11, decimals in bits 20-23.
constexpr int NOTATION_INTEGER = 0;
constexpr int NOTATION_FIXED = 1;
constexpr int NOTATION_EXPONENT = 2;
constexpr int NOTATION_HEX = 3;
constexpr int NOTATION_ANGLE = 4;
inline int Notation(std::uint32_t word) { return static_cast<int>((word >> 8) & 15); }
inline int Decimals(std::uint32_t word) { return static_cast<int>((word >> 20) & 15); }

// Attribute n of a record formatted by the word (a static buffer).
const char* FormatItemNumber(std::uint32_t word, const std::uint8_t* record, int n);
// Fills the edit buffer of the number field of the message from its value:
// 1, or 0 without memory.
std::int16_t StartNumberEdit(ItemMessage* message);
// Parses the edit buffer into attribute 11: 1, or 0 when the number lies
// outside the field's range and `clamp` is not set.
std::int16_t CommitNumber(ItemMessage* message, bool clamp);

constexpr int NAMES_OF_OBJECTS = 0;
constexpr int NAMES_OF_SHAPES = 1;
// The name of object or shape n, or the number as text (a static buffer).
const char* NameOfNumber(std::int32_t number, int which);
// The object or shape whose name starts with `text` (the shortest such name,
// an exact one at once), else the number the text spells; -1 when none.
std::int32_t NumberOfName(const char* text, int which);
// A leading "0x" number in hexadecimal, else a decimal one; 0 for neither.
std::int32_t ParseNumberText(const char* text);
