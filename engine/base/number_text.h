// Integer formatting and parsing for fixed-width fields of texts.
//
// Numbers are written into the middle of an existing text without a
// terminator, padded with spaces or zeros, signed or unsigned; typed numbers
// are read in decimal, hexadecimal or binary. The digit characters (zero,
// minus, highest decimal digit, letter offset, highest hex digit) are the
// first characters of system messages 320 to 324, so a world's system message
// part may change them; an empty message keeps the built-in character.
#pragma once

#include <cstdint>

// Format word: bits 0-13 the field width (0 free width, no padding).
constexpr std::uint16_t NUMBER_WIDTH_MASK = 0x3FFF;
constexpr std::uint16_t NUMBER_UNSIGNED = 0x4000;   // a negative value as its u32
constexpr std::uint16_t NUMBER_ZERO_PAD = 0x8000;   // pad with zeros, not spaces

extern const std::uint32_t DecimalPowers[10];
extern const std::uint32_t HexPowers[8];
extern const std::uint32_t BinaryPowers[32];

// Writes `value` at `out` without a terminator by the powers of its base;
// returns the position after the last character, or null for a null `out`. A
// width smaller than the number of digits keeps the last digits.
char* FormatInteger(std::int32_t value, char* out, std::uint16_t format,
                    const std::uint32_t* powers, std::int16_t count);
char* FormatDecimal(std::int32_t value, char* out, std::uint16_t format);
char* FormatHex(std::int32_t value, char* out, std::uint16_t format);
char* FormatBinary(std::int32_t value, char* out, std::uint16_t format);

// Reads a number (spaces skipped, each leading minus toggles the sign, digits
// up to `highest`, letters upper-cased) into *result and returns the position
// of the first character not used. Digits beyond 32 bits wrap.
const char* ParseInteger(std::int32_t* result, const char* text, std::int16_t base, char highest);
const char* ParseDecimal(std::int32_t* result, const char* text);
const char* ParseHex(std::int32_t* result, const char* text);
const char* ParseBinary(std::int32_t* result, const char* text);

// Copies field n (from 0) of a list whose fields are separated by backslashes
// into `out`, at most size - 1 characters, terminated; a field beyond the list
// is empty. Null (and nothing written) for a null list or out, or size < 1.
char* GetListField(std::int32_t n, char* out, std::int16_t size, const char* list);
