// The opcodes of the script machine: the numbers the compiler writes, the
// interpreter dispatches on and the source regenerator reads back. Every
// keyword's opcode is in its row of the keyword table and every routine's in
// its row of the handler table; the names below are the opcodes that code
// itself writes, tests or steps over.
//
//   0x000-0x0FB  one byte, the opcode itself; from 0xF0 the integer literals
//   0x100-0x2FF  0xFC or 0xFD, then the low byte
//   0x300-0x3FF  0xFE, then the low byte (no keyword has one)
//   0x400-0x4FF  0xFF n: library function n
//   0x5F0-0x5FF  the declaration words, which the compiler turns into a
//                variable block and never into an instruction
#pragma once

#include <cstdint>

// First bytes of instructions, block records and literals.
enum ByteCodeOp : std::uint8_t {
  // Structure: the blocks and jumps of the statements.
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
  // The value stack and the small constants.
  OP_DROP = 0x21,
  OP_ROT = 0x22,
  OP_SWAP = 0x23,
  OP_ZERO = 0x28,
  OP_ONE = 0x29,
  OP_TWO = 0x2A,
  OP_MINUS_ONE = 0x2B,
  OP_MINUS_TWO = 0x2C,
  OP_ME = 0x2D,
  // The integer operators the interpreter runs in line: arithmetic, and the
  // comparisons, whose truth is all ones.
  OP_ADD = 0x30,
  OP_SUBTRACT = 0x31,
  OP_MULTIPLY = 0x32,
  OP_EQUAL = 0x50,
  OP_NOT_EQUAL = 0x51,
  OP_LESS = 0x52,
  OP_GREATER = 0x53,
  OP_LESS_OR_EQUAL = 0x54,
  OP_GREATER_OR_EQUAL = 0x55,
  // References: `index` adds an index to an array reference, the statement
  // form of `=` stores through one, `*` reads through one, `++` and `--`
  // step the value behind one.
  OP_INDEX = 0x6F,
  OP_ASSIGN_STATEMENT = 0x70,
  OP_READ_REFERENCE = 0x71,
  OP_INCREMENT = 0x74,
  OP_DECREMENT = 0x75,
  // Waits and returns.
  OP_WAITF = 0x80,
  OP_STOPF = 0x81,
  OP_RESETF = 0x82,
  OP_RETURN = 0x83,
  OP_WAITFS = 0x84,
  OP_RETURN_VALUE = 0x85,
  // Variables: `var` n is the writable reference to variable n; `gvar`
  // (n, object) the same for a variable of another object's script.
  OP_VARIABLE = 0x8E,
  OP_OBJECT_VARIABLE = 0x96,
  OP_EXECUTE = 0xE8,
  OP_CALL_OBJECT = 0xE9,
  OP_FLOAT_LITERAL = 0xEC,
  // The nameless opcode: no keyword has it and the machine refuses it.
  OP_NAMELESS = 0xED,
  OP_FIXED_LITERAL = 0xEE,
  OP_OBJECT_LITERAL = 0xEF,
  // Integer literals of 1 to 4 bytes, as the source wrote them: decimal,
  // hexadecimal and binary hold the same value.
  OP_INT8 = 0xF0,
  OP_INT16 = 0xF1,
  OP_INT24 = 0xF2,
  OP_INT32 = 0xF3,
  OP_HEX_INT8 = 0xF4,
  OP_HEX_INT16 = 0xF5,
  OP_HEX_INT24 = 0xF6,
  OP_HEX_INT32 = 0xF7,
  OP_BINARY_INT8 = 0xF8,
  OP_BINARY_INT16 = 0xF9,
  OP_BINARY_INT24 = 0xFA,
  OP_BINARY_INT32 = 0xFB,
  // The prefixes of the opcodes above 255.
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
// The declaration words `char` to `objnum`: this plus the element kind they
// declare.
constexpr std::uint16_t OP_TYPE_WORDS = 0x5F0;

// The encoded first byte of an opcode above 255: (opcode >> 8) - 5 followed by
// the low byte (0xFC, 0xFD, 0xFF for 0x1xx, 0x2xx, 0x4xx).
constexpr std::uint8_t OpcodePrefixByte(std::uint16_t opcode) {
  return static_cast<std::uint8_t>((opcode >> 8) - 5);
}
// The opcode that a prefix byte 0xFC to 0xFF and the byte after it encode.
constexpr std::uint16_t PrefixedOpcode(std::uint8_t prefix, std::uint8_t low) {
  return static_cast<std::uint16_t>((prefix - 0xFB) * 256 + low);
}

// The numbers compiled scripts in stored worlds hold.
static_assert(OP_INDEX == 0x6F && OP_READ_REFERENCE == 0x71 && OP_VARIABLE == 0x8E && OP_OBJECT_VARIABLE == 0x96 &&
              OP_HEX_INT8 == OP_INT8 + 4 && OP_BINARY_INT8 == OP_INT8 + 8 && OpcodePrefixByte(0x1A0) == OP_PREFIX_1XX &&
              PrefixedOpcode(OP_LIBRARY, 3) == SCRIPT_LIBRARY_OPCODE_BASE + 3);
