// Small pieces the built-in handlers share.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/address_space.h"
#include "script/value_stack.h"

inline float FloatFromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

inline std::uint32_t BitsFromFloat(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// A reference to a viewer variable. The viewer's variables lie in the low
// address space; one that did not would be pushed as a null reference.
inline void PushReferenceTo(std::uint16_t type, const void* p) {
  std::uint32_t address = 0;
  if (!TryAddress32(p, &address)) address = 0;
  PushEntry(type, address);
}

// Pops the top entry with its type word; false (SCRIPT_STACK_UNDERFLOW,
// nothing popped) on an empty stack.
inline bool PopTypedEntry(std::uint16_t* type, std::uint32_t* value) {
  if (!HaveEntries(1)) return false;
  ScriptMachineState& m = ScriptMachine;
  int d = m.valueDepth - 1;
  *type = m.valueTypes[d];
  *value = m.values[d];
  m.valueDepth = static_cast<std::int16_t>(d);
  return true;
}
