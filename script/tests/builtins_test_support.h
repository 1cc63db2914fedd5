// Helpers for the built-in tests: stack entries by type, and a fixture that
// runs one handler on entries pushed in source order.
#pragma once

#include <vector>

#include "script/tests/script_test_support.h"

struct Entry {
  std::uint16_t type;
  std::uint32_t value;
  bool operator==(const Entry&) const = default;
};

inline Entry I(std::int32_t v) { return {SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(v)}; }
inline Entry X(double v) { return {SCRIPT_TYPE_FIXED, FixedBits(v)}; }
inline Entry F(float v) { return {SCRIPT_TYPE_FLOAT, FloatBitsOf(v)}; }
inline Entry O(std::uint32_t v) { return {SCRIPT_TYPE_OBJECT, v}; }
inline Entry R(std::uint16_t type, std::uint32_t address) { return {type, address}; }
inline Entry R(std::uint16_t type, const void* p) { return {type, Address32(p)}; }

inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{type 0x" << std::hex << e.type << ", 0x" << e.value << std::dec << "}";
}

class BuiltinTest : public ScriptTest {
 protected:
  // Pushes `args` (source order, so the last ends on top), runs the handler
  // of `opcode` and gives the status; the stack is left for Stack().
  std::int16_t Apply(std::uint16_t opcode, const std::vector<Entry>& args) {
    ScriptMachine.valueDepth = 0;
    ScriptMachine.status = SCRIPT_RUNNING;
    for (const Entry& e : args) PushScriptValue(e.type, e.value);
    ScriptHandlerTable[opcode]();
    return ScriptMachine.status;
  }
  std::vector<Entry> Entries() const {
    std::vector<Entry> out;
    for (auto [t, v] : Stack()) out.push_back({t, v});
    return out;
  }
};
