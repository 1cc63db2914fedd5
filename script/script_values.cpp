// Pushes, pops and their conversions, and the reference check.
#include <cmath>
#include <cstring>

#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "script/handler_table.h"
#include "script/script_machine.h"
#include "script/script_world.h"

// The one machine state that the pushes and pops below share; valueDepth counts the entries, so
// the top one sits at valueDepth - 1.
ScriptMachineState ScriptMachine;

namespace {

std::uint32_t FloatBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

float BitsFloat(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Truncation toward zero; outside the 32-bit range, and NaN, give INT32_MIN.
std::uint32_t TruncateToInt32(double x) {
  // Both bounds lie one past the range and are exclusive: -2147483648.9 still truncates to
  // INT32_MIN, and a NaN fails the comparisons and takes the error value.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return 0x80000000u;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(x));
}

// Pops the top entry's type and value; false (and SCRIPT_STACK_UNDERFLOW) when
// the stack is empty. The depth goes down either way, as the loop expects.
bool PopEntry(std::uint16_t* type, std::uint32_t* value) {
  ScriptMachineState& m = ScriptMachine;
  std::int16_t d = static_cast<std::int16_t>(m.valueDepth - 1);
  if (d < 0) {
    if (m.valueDepth > -32768) m.valueDepth = d;
    m.status = SCRIPT_STACK_UNDERFLOW;
    *type = 0;
    *value = 0;
    return false;
  }
  m.valueDepth = d;
  *type = m.valueTypes[d];
  *value = m.values[d];
  return true;
}

// True when the request carries the writable bit and the entry's type equals it once that bit is
// set. An entry without the bit thus meets a request with it, but not the reverse.
bool IsWritableFormOf(std::int16_t request, std::uint16_t type) {
  auto r = static_cast<std::uint16_t>(request);
  return (r & SCRIPT_TYPE_WRITABLE) != 0 && (type | SCRIPT_TYPE_WRITABLE) == r;
}

}  // namespace


std::uint32_t PushScriptValue(ScriptTypeWord type, std::uint32_t value) {
  ScriptMachineState& m = ScriptMachine;
  std::int16_t d = m.valueDepth;
  // A full stack stores nothing and keeps its depth; the value goes back to the caller all the
  // same.
  if (d >= SCRIPT_VALUE_STACK_ROOM) {
    m.status = SCRIPT_STACK_OVERFLOW;
    return value;
  }
  if (d >= 0) {
    m.valueTypes[d] = type;
    m.values[d] = value;
  }
  // Below the bottom (an operation popped more than there was) nothing is
  // stored: the underflow is already reported.
  m.valueDepth = static_cast<std::int16_t>(d + 1);
  return value;
}

// Takes a bit pattern that is stored as it is, whereas PushScriptFloatValue starts from a float
// and sets the type itself.
std::uint32_t PushScriptFloat(ScriptTypeWord type, std::uint32_t bits) {
  return PushScriptValue(type, bits);
}

std::uint32_t PushScriptReference(ScriptTypeWord type, std::uint32_t address) {
  return PushScriptValue(type, address);
}

void PushScriptFloatValue(float value) { PushScriptValue(SCRIPT_TYPE_FLOAT, FloatBits(value)); }

// Converts among integer, 16.16 fixed and float after the exact and writable matches have failed.
// Fixed to integer shifts and so rounds down, while float truncates: -1.5 gives -2 from fixed
// (0xFFFE8000) and -1 from float.
std::uint32_t PopScriptValue(std::int16_t request) {
  std::uint16_t t;
  std::uint32_t v;
  if (!PopEntry(&t, &v)) return 0;
  if (request == SCRIPT_REQUEST_ANY || t == static_cast<std::uint16_t>(request)) return v;
  if (IsWritableFormOf(request, t)) return v;
  if (request == SCRIPT_TYPE_INTEGER && t == SCRIPT_TYPE_FIXED)
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> 16);
  if (request == SCRIPT_TYPE_FIXED && t == SCRIPT_TYPE_INTEGER) return v << 16;
  if (request == SCRIPT_TYPE_INTEGER && t == SCRIPT_TYPE_FLOAT) return TruncateToInt32(BitsFloat(v));
  if (request == SCRIPT_TYPE_FIXED && t == SCRIPT_TYPE_FLOAT)
    return TruncateToInt32(static_cast<double>(BitsFloat(v)) * 65536.0);
  // The unconverted bits are still returned, so only the status tells the caller of the mismatch.
  ScriptMachine.status = SCRIPT_TYPE_MISMATCH;
  return v;
}

double PopScriptFloat(std::int16_t request) {
  std::uint16_t t;
  std::uint32_t v;
  if (!PopEntry(&t, &v)) return 0.0;
  // With a matching type or SCRIPT_REQUEST_ANY the bits are read as a float, whatever type the
  // entry has in the second case.
  if (request == SCRIPT_REQUEST_ANY || t == static_cast<std::uint16_t>(request) ||
      IsWritableFormOf(request, t))
    return BitsFloat(v);
  if (request == SCRIPT_TYPE_FLOAT && t == SCRIPT_TYPE_INTEGER)
    return static_cast<double>(static_cast<std::int32_t>(v));
  if (request == SCRIPT_TYPE_FLOAT && t == SCRIPT_TYPE_FIXED)
    return static_cast<std::int32_t>(v) / 65536.0;
  ScriptMachine.status = SCRIPT_TYPE_MISMATCH;
  return BitsFloat(v);
}

std::uint32_t PopScriptString(std::int16_t request) {
  std::uint16_t t;
  std::uint32_t v;
  if (!PopEntry(&t, &v)) return 0;
  auto r = static_cast<std::uint16_t>(request);
  std::uint16_t tu = t | SCRIPT_TYPE_UNSIGNED;
  std::uint16_t ru = r | SCRIPT_TYPE_UNSIGNED;
  // The unsigned bit is ignored on both sides, a difference in the writable bit is accepted either
  // way, and a null passes under any type. A mismatch gives 0, unlike PopScriptValue, so that a
  // wrong entry is not taken for an address.
  if (request == SCRIPT_REQUEST_ANY || v == 0 || tu == ru || (tu | SCRIPT_TYPE_WRITABLE) == ru ||
      (r | SCRIPT_TYPE_WRITABLE | SCRIPT_TYPE_UNSIGNED) == tu)
    return v;
  ScriptMachine.status = SCRIPT_TYPE_MISMATCH;
  return 0;
}

std::uint8_t* PopObjectAttribute(std::int16_t k) {
  // The object is popped before k is tested, so a negative k leaves the stack at the same depth as
  // a valid one.
  std::uint32_t object = PopScriptValue(SCRIPT_TYPE_OBJECT);
  if (k < 0) return nullptr;
  return ObjectAttributeRecord(object, k);
}

