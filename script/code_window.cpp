#include "script/code_window.h"

#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "script/script_machine.h"

CodeWindow ScriptCodeWindow = {0, 0};

namespace {

bool IsCodeMemory(std::uintptr_t low, std::uintptr_t high) {
  const void* p = reinterpret_cast<const void*>(low);
  std::size_t length = high - low;
  return LowArenaContains(p, length) || IsProgramDataAddress(p, length);
}

}  // namespace

bool WidenCodeWindow(std::uintptr_t a, std::uintptr_t last) {
  std::uintptr_t b = last + 1;
  CodeWindow& w = ScriptCodeWindow;
  if (a < b) {
    // The span and the target in one piece: the usual case of a jump within
    // the same script.
    if (w.low < w.high) {
      std::uintptr_t low = a < w.low ? a : w.low;
      std::uintptr_t high = b > w.high ? b : w.high;
      if (IsCodeMemory(low, high)) {
        w = CodeWindow{low, high};
        return true;
      }
    }
    // Code of another block (after a call into the procedure table or
    // another object's script).
    if (IsCodeMemory(a, b)) {
      w = CodeWindow{a, b};
      return true;
    }
  }
  ScriptMachine.status = SCRIPT_INVALID_OPERATION;
  return false;
}
