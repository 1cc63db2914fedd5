// The keyword table: every keyword of the language, built-in or registered by
// a library, sorted by opcode. The compiler reads names, arities, operand
// types and precedences from it; the source regenerator finds a keyword by
// opcode; libraries add their functions to the 256 free "APP" rows.
#pragma once

#include <array>
#include <cstdint>

#include "script/handler_table.h"

#pragma pack(push, 1)
// The same layout is what a library hands to AddScriptKeyword.
struct KeywordRecord {
  char name[10];            // NUL-padded; 8 characters are significant
  std::uint16_t opcode;
  std::uint8_t arity;       // (arguments << 4) | results
  std::uint8_t handler;     // compile and listing routine; 0 for a function
  std::uint16_t classWord;  // KEYWORD_CLASS_ or 0x80 + operator precedence
  std::uint8_t resultType;  // compiler operand type of the result
  std::uint8_t argumentTypes[10];
};
#pragma pack(pop)
static_assert(sizeof(KeywordRecord) == 27, "a keyword record is 27 bytes");

// Class words.
constexpr std::uint16_t KEYWORD_CLASS_FUNCTION = 0x0000;
constexpr std::uint16_t KEYWORD_CLASS_INTERNAL = 0x0020;      // statement forms, never matched
constexpr std::uint16_t KEYWORD_CLASS_OPERATOR = 0x0080;      // + precedence
constexpr std::uint16_t KEYWORD_CLASS_READ_REFERENCE = 0x0100;
constexpr std::uint16_t KEYWORD_CLASS_TEXT = 0x0101;
constexpr std::uint16_t KEYWORD_CLASS_FREE = 0x0800;          // "APP" rows and `end`
constexpr std::uint16_t KEYWORD_CLASS_UNMATCHED = 0x1000;
constexpr std::uint16_t KEYWORD_CLASS_WRITE_REFERENCE = 0x2100;
// The assignment operators: the operator class of the lowest precedence,
// whose left side stays a reference.
constexpr std::uint16_t KEYWORD_CLASS_ASSIGNMENT = KEYWORD_CLASS_OPERATOR + 0x17;
static_assert(KEYWORD_CLASS_ASSIGNMENT == 0x97);

// Compiler operand types (result and argument type bytes).
constexpr std::uint8_t OPERAND_INTEGER = 0x00;
constexpr std::uint8_t OPERAND_OBJECT = 0x01;
constexpr std::uint8_t OPERAND_FRACTIONAL = 0x03;
constexpr std::uint8_t OPERAND_STRING = 0x40;       // result: read-only reference, loaded
constexpr std::uint8_t OPERAND_TEXT = 0x41;         // result: read-only text
constexpr std::uint8_t OPERAND_WRITABLE = 0x60;     // writable reference or string
constexpr std::uint8_t OPERAND_WRITABLE_TEXT = 0x61;
constexpr std::uint8_t OPERAND_ANY_REFERENCE = 0x6F;
constexpr std::uint8_t OPERAND_ANY = 0xFF;

constexpr int KEYWORD_TABLE_SIZE = 913;
constexpr int KEYWORD_LIBRARY_ROWS = 256;

extern std::array<KeywordRecord, KEYWORD_TABLE_SIZE> KeywordTable;
// Rows in use, from the start of the table.
extern std::uint16_t KeywordCount;

// Registers a library function: the row is the free "APP" row whose opcode the
// record names, else the first free one; the record is copied over it with the
// row's opcode 0x400 + n and `function` becomes library function n. Returns
// 0x400 + n, -1 no free row (or no record), -2 a nonzero handler number, -3 a
// class word other than 0, 0x100, 0x101 or 0x2100, -4 the name exists.
int AddScriptKeyword(const KeywordRecord* record, ScriptHandler function);
// Frees library row n & 255 again (n may be the row or the opcode 0x400 + n):
// 0, or -1 when no library keyword is there.
int RemoveScriptKeyword(int n);

// The keyword of an opcode (of several, the last in table order, which is the
// one the regenerator prints), or null.
const KeywordRecord* FindKeywordByOpcode(std::uint16_t opcode);
