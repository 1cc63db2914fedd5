// Fast stack access for the machine's own handlers. Same rules as
// PushScriptValue and PopScriptValue(-1); libraries use those functions.
#pragma once

#include <cstdint>

#include "script/script_machine.h"

// Refused or underflowing cases go through the out-of-line functions.
inline void PushEntry(ScriptTypeWord type, std::uint32_t value) {
  ScriptMachineState& m = ScriptMachine;
  std::int16_t d = m.valueDepth;
  if (static_cast<std::uint16_t>(d) < SCRIPT_VALUE_STACK_ROOM) {
    m.valueTypes[d] = type;
    m.values[d] = value;
    m.valueDepth = static_cast<std::int16_t>(d + 1);
  } else {
    PushScriptValue(type, value);
  }
}

// The top entry's raw value, popped.
inline std::uint32_t PopRaw() {
  ScriptMachineState& m = ScriptMachine;
  std::int16_t d = static_cast<std::int16_t>(m.valueDepth - 1);
  if (d >= 0) {
    m.valueDepth = d;
    return m.values[d];
  }
  return PopScriptValue(SCRIPT_REQUEST_ANY);
}

// The top entry popped as an integer (request 0).
inline std::uint32_t PopInteger() {
  ScriptMachineState& m = ScriptMachine;
  std::int16_t d = static_cast<std::int16_t>(m.valueDepth - 1);
  if (d >= 0 && m.valueTypes[d] == SCRIPT_TYPE_INTEGER) {
    m.valueDepth = d;
    return m.values[d];
  }
  return PopScriptValue(SCRIPT_TYPE_INTEGER);
}

// True when at least n entries lie on the stack; otherwise sets
// SCRIPT_STACK_UNDERFLOW. For operations that look below the top.
inline bool HaveEntries(int n) {
  if (ScriptMachine.valueDepth >= n) return true;
  ScriptMachine.status = SCRIPT_STACK_UNDERFLOW;
  return false;
}
