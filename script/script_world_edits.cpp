#include "script/script_world_edits.h"

#include "script/byte_code.h"
#include "script/procedure_lookup.h"
#include "script/script_machine.h"

namespace {

std::uint8_t* Follow(const WorldPointerMove& move, std::uint8_t* p) {
  return reinterpret_cast<std::uint8_t*>(move.Follow(reinterpret_cast<std::uintptr_t>(p)));
}

}  // namespace

void FollowScriptMachinePointers(const WorldPointerMove& move) {
  ScriptMachineState& m = ScriptMachine;
  // The procedure table may have moved or changed length.
  ForgetProcedures();
  m.programCounter = Follow(move, m.programCounter);
  m.currentOpcodeAddress = Follow(move, m.currentOpcodeAddress);
  m.localsPointer = Follow(move, m.localsPointer);
  m.resumeBlock = Follow(move, m.resumeBlock);
  const int depth = m.valueDepth < 0 ? 0 : m.valueDepth > SCRIPT_VALUE_STACK_ROOM ? SCRIPT_VALUE_STACK_ROOM : m.valueDepth;
  for (int i = depth - 1; i >= 0; --i)
    if ((m.valueTypes[i] & SCRIPT_TYPE_REFERENCE) != 0) m.values[i] = move.Follow32(m.values[i]);
  // A frame's locals pointer and return address are world addresses when
  // the procedure runs out of the world; counters are plain numbers.
  const int words = m.returnDepth < 0 ? 0 : m.returnDepth > SCRIPT_RETURN_STACK_SIZE ? SCRIPT_RETURN_STACK_SIZE : m.returnDepth;
  for (int i = 0; i < words; ++i)
    if (m.returnKinds[i] != RETURN_WORD_COUNTER) m.returnStack[i] = move.Follow32(m.returnStack[i]);
}
