// The QTX byte-code format: instruction encoding, operand lengths and the
// block records the compiler inserts.
//
// An instruction's first byte b is its opcode for b below 0xFC. 0xFC and 0xFD
// prefix an opcode 0x100-0x1FF and 0x200-0x2FF in the next byte, 0xFE one of
// 768 or more (none exists), and 0xFF n calls library function n (keyword
// opcode 0x400 + n). Operands are inline and little-endian; a jump offset is
// relative to the byte after its offset field.
#pragma once

#include <cstdint>

#include "include/little_endian.h"

// First bytes with inline operands or a block behind them.
enum ByteCodeOp : std::uint8_t {
  OP_END = 0x00,
  OP_IF = 0x01,
  OP_ELSE = 0x02,
  OP_ENDIF = 0x03,
  OP_DO = 0x04,
  OP_UNTIL = 0x05,
  OP_WHILE = 0x06,
  OP_ENDWHILE = 0x07,
  OP_REPEAT = 0x08,
  OP_NEXT = 0x09,
  OP_PROC = 0x0A,
  OP_CALL_SHORT = 0x0B,
  OP_SWITCH = 0x0C,
  OP_CASE = 0x0D,
  OP_RESUME = 0x0E,
  OP_DEFVAR = 0x0F,
  OP_INIT = 0x10,
  OP_TABLE = 0x11,
  OP_EXIT = 0x12,
  OP_TEXT = 0x13,
  OP_OBJECT_TABLE = 0x14,
  OP_ALLOC = 0x15,
  OP_CALL = 0x16,
  OP_BREAK_REPEAT = 0x17,
  OP_LOCK = 0x18,
  OP_DROP = 0x21,
  OP_ROT = 0x22,
  OP_SWAP = 0x23,
  OP_ZERO = 0x28,
  OP_ONE = 0x29,
  OP_TWO = 0x2A,
  OP_MINUS_ONE = 0x2B,
  OP_MINUS_TWO = 0x2C,
  OP_ME = 0x2D,
  OP_WAITF = 0x80,
  OP_STOPF = 0x81,
  OP_RESETF = 0x82,
  OP_RETURN = 0x83,
  OP_WAITFS = 0x84,
  OP_RETURN_VALUE = 0x85,
  OP_EXECUTE = 0xE8,
  OP_CALL_OBJECT = 0xE9,
  OP_FLOAT_LITERAL = 0xEC,
  OP_FIXED_LITERAL = 0xEE,
  OP_OBJECT_LITERAL = 0xEF,
  OP_INT8 = 0xF0,   // 0xF4 and 0xF8 hold the same, written in hex and binary
  OP_INT16 = 0xF1,
  OP_INT24 = 0xF2,
  OP_INT32 = 0xF3,
  OP_PREFIX_1XX = 0xFC,
  OP_PREFIX_2XX = 0xFD,
  OP_PREFIX_3XX = 0xFE,
  OP_LIBRARY = 0xFF,
};

// Keyword opcode ranges.
constexpr int SCRIPT_HANDLER_COUNT = 768;          // opcodes 0 to 0x2FF
constexpr int SCRIPT_LIBRARY_FUNCTION_COUNT = 256;  // 0xFF n, opcode 0x400 + n
constexpr std::uint16_t SCRIPT_LIBRARY_OPCODE_BASE = 0x400;
// The world editor's 32 words take opcodes 0x260-0x27F, a run no other
// keyword or routine uses: they compile and list, and the viewer refuses them.
constexpr std::uint16_t SCRIPT_EDITOR_OPCODE_FIRST = 0x260;
constexpr int SCRIPT_EDITOR_OPCODE_COUNT = 32;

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

// The encoded first byte of an opcode above 255: (opcode >> 8) - 5 followed by
// the low byte (0xFC, 0xFD, 0xFF for 0x1xx, 0x2xx, 0x4xx).
constexpr std::uint8_t OpcodePrefixByte(std::uint16_t opcode) {
  return static_cast<std::uint8_t>((opcode >> 8) - 5);
}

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
