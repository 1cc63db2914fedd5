// Stand-in until the script machine lands: the lengths of the block records
// the world code reads (resume, variable declarations, initial values,
// procedure headers, texts and tables); every other instruction counts one
// byte. Deleted when the script machine's own table arrives.
#include "script/byte_code.h"

#include "little_endian.h"

std::int16_t GetInstructionLength(const std::uint8_t* p) {
  int length = 1;
  switch (p[0]) {
    case 0x0A: length = 3 + ReadU16LE(p + 1); break;                // proc
    case 0x0E: length = 7 + 6 * p[5] + 4 * p[6]; break;             // resume
    case 0x0F: case 0x10: length = 4 + ReadI16LE(p + 2); break;     // defvar, init
    case 0x11: case 0x14: length = 2 + 4 * p[1]; break;             // tables
    case 0x13: case 0x15: length = 3 + ReadU16LE(p + 1); break;     // text, alloc
    case 0xF0: case 0xFC: case 0xFD: case 0xFE: case 0xFF: length = 2; break;
    case 0xF1: case 0xEF: length = 3; break;
    case 0xF2: length = 4; break;
    case 0xF3: case 0xEC: case 0xEE: length = 5; break;
    default: break;
  }
  return length > 0 && length <= 32767 ? static_cast<std::int16_t>(length) : -1;
}
