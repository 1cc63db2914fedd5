// The QTX byte-code format: operand lengths and the block records the
// compiler inserts, and the type words of the values the machine handles.
// The opcodes and their encoding are in script/opcodes.h. Operands are
// inline and little-endian; a jump offset is relative to the byte after its
// offset field.
#pragma once

#include <cstdint>

#include "include/little_endian.h"
#include "script/opcodes.h"

// Block record sizes.
constexpr int PROC_HEADER_SIZE = 12;  // 0x0A, u16 length, name[8], arity
constexpr int PROC_HEADER_NAME = 3;
constexpr int PROC_HEADER_ARITY = 11;
constexpr int CASE_RECORD_SIZE = 7;   // 0x0D, u16 link, u32 value
constexpr int RESUME_HEAD_SIZE = 7;   // 0x0E, u32 saved offset, u8 nvals, u8 nret
constexpr int RESUME_VALUE_SIZE = 6;  // u16 type (0xFFFF empty), u32 value
constexpr int RESUME_RETURN_SIZE = 4; // u32 (0xFFFFFFFF empty)
constexpr int VAR_DESCRIPTOR_SIZE = 3; // u8 type byte, i16 storage offset
// VarDescriptor type byte: ELEMENT_ kind | 0x08 unsigned | 0x20 writable |
// 0x40 scalar | 0x80 pointer; without 0x40 the storage starts with a u16
// element count.
constexpr std::uint8_t VAR_SCALAR = 0x40;

// The length of the instruction that starts at `p`, from its first byte alone;
// for the prefixes 0xFC to 0xFF it is 2 whatever follows, so a walker steps
// over every instruction, block record and literal without decoding opcodes.
// A block whose length field gives no length from 1 to 32767 (a negative
// variable-block length, a text of more than 32764 bytes) gives -1: the code is
// broken and a walker must stop there.
std::int16_t GetInstructionLength(const std::uint8_t* p);

// ---- Type words -----------------------------------------------------------
// Bits 0-2: the element kind of a reference, or the value code of a plain
// value. 0x08 unsigned element, 0x10 (only `print` looks at it), 0x20
// writable, 0x40 reference, 0x80 pointer variable.
using ScriptTypeWord = std::uint16_t;
constexpr ScriptTypeWord SCRIPT_TYPE_INTEGER = 0x00;
constexpr ScriptTypeWord SCRIPT_TYPE_OBJECT = 0x01;
constexpr ScriptTypeWord SCRIPT_TYPE_FIXED = 0x03;
constexpr ScriptTypeWord SCRIPT_TYPE_FLOAT = 0x04;
constexpr ScriptTypeWord SCRIPT_TYPE_KIND_MASK = 0x07;
constexpr ScriptTypeWord SCRIPT_TYPE_UNSIGNED = 0x08;
constexpr ScriptTypeWord SCRIPT_TYPE_PRINT_FLAG = 0x10;
constexpr ScriptTypeWord SCRIPT_TYPE_WRITABLE = 0x20;
constexpr ScriptTypeWord SCRIPT_TYPE_REFERENCE = 0x40;
constexpr ScriptTypeWord SCRIPT_TYPE_POINTER = 0x80;
// A read-only reference to char: string literals and texts in records.
constexpr ScriptTypeWord SCRIPT_TYPE_TEXT = 0x40;
// The null reference (`null`) is this type with value 0.
constexpr ScriptTypeWord SCRIPT_TYPE_NULL_REFERENCE = 0x63;
// Pop request that accepts any entry unchanged.
constexpr std::int16_t SCRIPT_REQUEST_ANY = -1;

// ---- Element kinds of variables and references -----------------------------
enum ScriptElementKind : std::uint8_t {
  ELEMENT_CHAR = 0,
  ELEMENT_SHORT = 1,
  ELEMENT_ANGLE = 2,   // 65536 units a turn, read and written as fixed degrees
  ELEMENT_LONG = 3,
  ELEMENT_FIXED = 4,   // 16.16
  ELEMENT_FLOAT = 5,   // IEEE single
  ELEMENT_OBJNUM = 6,  // i16 object number
  ELEMENT_WORD = 7,    // 32-bit word without a keyword
};

// Bytes one element of a kind takes (a pointer variable always takes 4).
// Inline: every variable access of the script machine asks it.
inline int ScriptElementSize(ScriptTypeWord type_word) {
  if (type_word & SCRIPT_TYPE_POINTER) return 4;
  switch (type_word & SCRIPT_TYPE_KIND_MASK) {
    case ELEMENT_CHAR: return 1;
    case ELEMENT_SHORT: case ELEMENT_ANGLE: case ELEMENT_OBJNUM: return 2;
    default: return 4;
  }
}
