#include "script/code_window.h"

#include "script/byte_code.h"
#include "script/script_memory.h"

bool IsCodeSpanWithin(std::uintptr_t a, std::uintptr_t b) {
  ScriptExtent e;
  if (a != 0 && b >= a && FindCodeExtent(reinterpret_cast<const void*>(a), b - a + 1, &e)) return true;
  ScriptMachine.status = SCRIPT_INVALID_OPERATION;
  return false;
}

namespace {

// The bytes GetInstructionLength reads of an instruction to find its length.
std::size_t LengthHead(std::uint8_t b) {
  switch (b) {
    case OP_RESUME: return RESUME_HEAD_SIZE;
    case OP_DEFVAR: case OP_INIT: case OP_CALL: return 4;
    case OP_TEXT: case OP_ALLOC: return 3;
    case OP_TABLE: case OP_OBJECT_TABLE: return 2;
    default: return 1;
  }
}

}  // namespace

bool InstructionFitsSlow(const std::uint8_t* pc) {
  ScriptExtent e;
  if (pc != nullptr && FindCodeExtent(pc, 1, &e)) {
    std::size_t room = e.size - static_cast<std::size_t>(pc - e.start);
    if (room >= SCRIPT_LONGEST_FETCH) return true;
    // Near the end of the extent: the instruction's head must be there before
    // its length can be read, then the whole instruction.
    if (room >= LengthHead(pc[0])) {
      std::int16_t length = GetInstructionLength(pc);
      if (length > 0 && static_cast<std::size_t>(length) <= room) return true;
    }
  }
  ScriptMachine.status = SCRIPT_INVALID_OPERATION;
  return false;
}

bool IsCodeAddress(const void* p) {
  ScriptExtent e;
  return p != nullptr && FindCodeExtent(p, 1, &e);
}
