/*
 * Finds how many bytes an instruction takes by switching on its first byte and, for blocks, adding
 * their inline counts, then narrows the result to 16 bits or turns it into -1.
 */
#include "script/byte_code.h"

namespace {

int EncodedLength(const std::uint8_t* p) {
  switch (p[0]) {
    case OP_IF: case OP_ELSE: case OP_UNTIL: case OP_WHILE: case OP_ENDWHILE:
    case OP_NEXT: case OP_SWITCH: case OP_EXIT: case OP_BREAK_REPEAT: case OP_LOCK:
    case OP_OBJECT_LITERAL: case OP_INT16: case OP_HEX_INT16: case OP_BINARY_INT16:
      return 3;
    case OP_PROC:
      return PROC_HEADER_SIZE;
    case OP_CALL_SHORT: case OP_INT8: case OP_HEX_INT8: case OP_BINARY_INT8:
    case OP_PREFIX_1XX: case OP_PREFIX_2XX: case OP_PREFIX_3XX: case OP_LIBRARY:
      return 2;
    case OP_CALL:
      // The high half of the arity byte is the argument count, and an argument adds one byte: 0x21
      // gives 5 + 2 = 7.
      return (5 + (p[3] >> 4));
    case OP_CASE:
      return CASE_RECORD_SIZE;
    case OP_RESUME:
      return (RESUME_HEAD_SIZE + RESUME_VALUE_SIZE * p[5] +
                                       RESUME_RETURN_SIZE * p[6]);
    case OP_DEFVAR: case OP_INIT:
      // The length field is signed, so -4 gives 0 here, which GetInstructionLength turns into -1.
      return (4 + ReadI16LE(p + 2));
    case OP_TABLE: case OP_OBJECT_TABLE:
      return (2 + 4 * p[1]);
    case OP_TEXT: case OP_ALLOC:
      return (3 + ReadU16LE(p + 1));
    case OP_INT24: case OP_HEX_INT24: case OP_BINARY_INT24:
      return 4;
    case OP_INT32: case OP_HEX_INT32: case OP_BINARY_INT32: case OP_FLOAT_LITERAL: case OP_FIXED_LITERAL:
      return 5;
    default:
      return 1;
  }
}

}  // namespace

std::int16_t GetInstructionLength(const std::uint8_t* p) {
  int length = EncodedLength(p);
  return length > 0 && length <= 32767 ? static_cast<std::int16_t>(length) : -1;
}

