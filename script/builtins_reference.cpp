// References: indexing, reading through them, the assignments and compound
// assignments that store through them, and the casts that change a value's
// type word. Every element is reached through ScriptReferenceTarget, so a
// reference a script made up cannot touch memory outside the extents scripts
// own.
#include <cstring>

#include "include/little_endian.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/script_machine.h"
#include "script/value_stack.h"

namespace {

// Runs the script operations that index, read, store and cast, working on stack entries that pair
// a type word with a 32-bit value. For a store the value is on top and the target reference below
// it. The handlers pop both, check that the target is writable, resolve its address, write the
// element and push a result. The statement forms swap the operands first and drop that result.
// Failures travel through ScriptMachine.status, which counts as good only while it is above zero.
constexpr std::uint16_t kKindOf = SCRIPT_TYPE_KIND_MASK;
constexpr std::int32_t kUnitsDivisor = 360;


bool IsPointerVariable(std::uint16_t type) { return (type & SCRIPT_TYPE_POINTER) != 0; }
bool IsUnsigned(std::uint16_t type) { return (type & SCRIPT_TYPE_UNSIGNED) != 0; }
// The reference a pointer variable holds: the same element kind, no pointer.
std::uint16_t PointedType(std::uint16_t type) { return type & 0x7F; }

void Fail(std::int16_t status) { ScriptMachine.status = status; }

// The stored element of width 1, 2 or 4, extended to 32 bits.
std::uint32_t LoadElement(const std::uint8_t* p, int width, bool zero_extend) {
  switch (width) {
    // Byte 0xF0 loads as 0xF0 when zero-extended and as 0xFFFFFFF0 otherwise. A 4-byte element
    // fills the result, so the flag has no effect on it.
    case 1: return zero_extend ? p[0] : static_cast<std::uint32_t>(static_cast<std::int8_t>(p[0]));
    case 2: {
      std::uint16_t v = ReadU16LE(p);
      return zero_extend ? v : static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
    }
    default: return ReadU32LE(p);
  }
}

// Bits above the element's width are dropped without a status change; callers that need the value
// actually kept load it again.
void StoreElement(std::uint8_t* p, int width, std::uint32_t v) {
  switch (width) {
    case 1: p[0] = static_cast<std::uint8_t>(v); break;
    case 2: WriteU16LE(p, static_cast<std::uint16_t>(v)); break;
    default: WriteU32LE(p, v); break;
  }
}

// The product wraps in 32 bits, which keeps negative angles right: -16384 units give -5898240, or
// -90 degrees in 16.16.
std::uint32_t UnitsToDegrees(std::uint32_t units) { return units * 360u; }
std::uint32_t DegreesToUnits(std::uint32_t fixed_degrees) {
  // The signed division rounds toward zero, so a round trip can lose a little: one degree is
  // 65536, which gives 182 units, and those read back as 65520.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(fixed_degrees) / kUnitsDivisor);
}

// The reference below the top must be a writable reference: -12 for a
// non-reference, -3 for a read-only one.
bool CheckStoreTarget(std::uint16_t type) {
  if ((type & SCRIPT_TYPE_REFERENCE) == 0) {
    Fail(SCRIPT_NOT_ADDRESS);
    return false;
  }
  if ((type & SCRIPT_TYPE_WRITABLE) == 0) {
    Fail(SCRIPT_READ_ONLY);
    return false;
  }
  return true;
}

// The type word of the entry `below` places under the top (0 the top).
std::uint16_t TypeBelowTop(int below) { return ScriptMachine.valueTypes[ScriptMachine.valueDepth - 1 - below]; }

// Pops the value of a plain assignment converted for the target's kind.
struct Converted {
  std::uint32_t value;   // what is stored (before the element's width cuts it)
  std::uint32_t result;  // what the assignment pushes
  bool ok;
};

// Pops only the value and leaves the target reference for the caller to pop. The caller passes the
// target's type because it decides how the value is converted.
Converted PopForAssignment(std::uint16_t target) {
  ScriptMachineState& m = ScriptMachine;
  // This test has to precede the switch: the kind bits of a pointer variable describe the element
  // pointed at, not the address that is stored.
  if (IsPointerVariable(target)) {
    // A value that is not an address of the pointer's kind stores null, and
    // the run carries on without reporting the mismatch.
    std::int16_t before = m.status;
    // Without the writable and pointer bits, the request asks for a reference to the kind of
    // element the variable points at.
    auto request = static_cast<std::int16_t>(target & ~(SCRIPT_TYPE_WRITABLE | SCRIPT_TYPE_POINTER));
    std::uint32_t address = PopScriptString(request);
    // Only a mismatch is undone. Another failure stays in the status and makes ok false.
    if (m.status == SCRIPT_TYPE_MISMATCH) m.status = before;
    return {address, address, m.status > 0};
  }
  switch (target & kKindOf) {
    case ELEMENT_ANGLE: {
      // Degrees come in and units go out, both to memory and as the result: 90 degrees, 5898240 in
      // fixed point, stores and pushes 16384.
      std::uint32_t units = DegreesToUnits(PopScriptValue(SCRIPT_TYPE_FIXED));
      return {units, units, m.status > 0};
    }
    case ELEMENT_CHAR: case ELEMENT_SHORT: case ELEMENT_LONG: {
      std::uint32_t v = PopScriptValue(SCRIPT_TYPE_INTEGER);
      return {v, v, m.status > 0};
    }
    case ELEMENT_FIXED: {
      std::uint32_t v = PopScriptValue(SCRIPT_TYPE_FIXED);
      return {v, v, m.status > 0};
    }
    case ELEMENT_FLOAT: {
      std::uint32_t v = BitsFromFloat(static_cast<float>(PopScriptFloat(SCRIPT_TYPE_FLOAT)));
      return {v, v, m.status > 0};
    }
    case ELEMENT_OBJNUM: {
      std::uint32_t v = PopScriptValue(SCRIPT_TYPE_OBJECT);
      return {v, v, m.status > 0};
    }
    default:
      // The value is popped even though it cannot be converted, so that the caller's next pop
      // finds the address.
      PopRaw();
      Fail(SCRIPT_TYPE_MISMATCH);
      return {0, 0, false};
  }
}

// The type has to match what PopForAssignment puts in result. An angle therefore gives an integer,
// since its result is in units, and a pointer variable gives a plain reference.
std::uint16_t AssignmentResultType(std::uint16_t target) {
  if (IsPointerVariable(target)) return PointedType(target);
  switch (target & kKindOf) {
    case ELEMENT_FIXED: return SCRIPT_TYPE_FIXED;
    case ELEMENT_FLOAT: return SCRIPT_TYPE_FLOAT;
    default: return SCRIPT_TYPE_INTEGER;
  }
}

// Runs a value-producing assignment as a statement: the operands come in the
// other order, and the result is dropped.
void AsStatement(void (*handler)()) {
  if (!HaveEntries(2)) return;
  // A statement has the target on top and the value below; the swap gives the order the handlers
  // expect.
  HandleSwap();
  std::int16_t depth = ScriptMachine.valueDepth;
  handler();
  // Two operands popped and one result pushed leave the depth one lower, from 5 to 4 for example.
  // A handler that failed without pushing leaves 3, and popping then would take an entry that
  // belongs to someone else.
  if (ScriptMachine.valueDepth == depth - 1) PopRaw();
}

// += and -= by sign.
void AddAssign(int sign) {
  if (!HaveEntries(2)) return;
  ScriptMachineState& m = ScriptMachine;
  // The type is read while the value still covers the reference, because it selects the conversion
  // used to pop that value.
  std::uint16_t target = TypeBelowTop(1);
  // The value, popped as the target's kind takes it.
  std::uint32_t v = 0;
  double fv = 0.0;
  int kind = target & kKindOf;
  if (IsPointerVariable(target)) {
    // For a pointer variable the operand is a count of elements, not an address.
    v = PopScriptValue(SCRIPT_TYPE_INTEGER);
  } else if (kind == ELEMENT_ANGLE) {
    v = DegreesToUnits(PopScriptValue(SCRIPT_TYPE_FIXED));
  } else if (kind == ELEMENT_FIXED) {
    v = PopScriptValue(SCRIPT_TYPE_FIXED);
  } else if (kind == ELEMENT_FLOAT) {
    fv = PopScriptFloat(SCRIPT_TYPE_FLOAT);
  } else {
    v = PopScriptValue(SCRIPT_TYPE_INTEGER);
  }
  std::uint32_t address = PopRaw();
  // Both operands are off the stack before the first check, so an error here leaves neither
  // behind.
  if (m.status <= 0 || !CheckStoreTarget(target)) return;
  // A null target stores nothing and still yields an integer 0, so the expression around it finds
  // a value.
  if (address == 0) return PushEntry(SCRIPT_TYPE_INTEGER, 0);
  // Subtraction is addition of the two's complement: 5 becomes 0xFFFFFFFB and the 32-bit sum wraps
  // to the right answer. Floats take their sign separately, from fv.
  std::uint32_t delta = sign > 0 ? v : 0u - v;

  if (IsPointerVariable(target)) {
    int step;
    switch (kind) {
      case ELEMENT_CHAR: step = 1; break;
      case ELEMENT_SHORT: case ELEMENT_ANGLE: step = 2; break;
      case ELEMENT_LONG: case ELEMENT_FIXED: step = 4; break;
      // Kinds without a step here, such as float, cannot be moved by pointer arithmetic.
      default: return Fail(SCRIPT_TYPE_MISMATCH);
    }
    std::uint8_t* p = ScriptReferenceTarget(address, 4);
    if (p == nullptr) return;
    std::uint32_t pointer = ReadU32LE(p);
    // A null pointer stays null whatever is added, so stepping it never produces a small non-null
    // address.
    if (pointer != 0) {
      // The unsigned product wraps, which makes backward steps work: a long pointer at 0x1000
      // minus 2 adds 0xFFFFFFF8 and gives 0x0FF8.
      pointer += delta * static_cast<std::uint32_t>(step);
      WriteU32LE(p, pointer);
    }
    return PushEntry(PointedType(target), pointer);
  }
  switch (kind) {
    case ELEMENT_CHAR: case ELEMENT_SHORT: case ELEMENT_ANGLE: {
      int width = ScriptElementSize(target);
      std::uint8_t* p = ScriptReferenceTarget(address, static_cast<std::size_t>(width));
      if (p == nullptr) return;
      StoreElement(p, width, LoadElement(p, width, false) + delta);
      // The element is read back so that the result shows the wrap at its width: 127 + 1 in a char
      // gives -128, or 128 if it is unsigned. An angle's result is in units.
      return PushEntry(SCRIPT_TYPE_INTEGER, LoadElement(p, width, IsUnsigned(target)));
    }
    case ELEMENT_LONG: case ELEMENT_FIXED: {
      std::uint8_t* p = ScriptReferenceTarget(address, 4);
      if (p == nullptr) return;
      std::uint32_t n = ReadU32LE(p) + delta;
      WriteU32LE(p, n);
      return PushEntry(kind == ELEMENT_FIXED ? SCRIPT_TYPE_FIXED : SCRIPT_TYPE_INTEGER, n);
    }
    case ELEMENT_FLOAT: {
      std::uint8_t* p = ScriptReferenceTarget(address, 4);
      if (p == nullptr) return;
      // The operand is narrowed to float before the addition, so the sum is the single-precision
      // value that is both stored and pushed.
      float n = FloatFromBits(ReadU32LE(p)) + static_cast<float>(sign > 0 ? fv : -fv);
      WriteU32LE(p, BitsFromFloat(n));
      return PushEntry(SCRIPT_TYPE_FLOAT, BitsFromFloat(n));
    }
    default: return Fail(SCRIPT_TYPE_MISMATCH);
  }
}

enum BitUpdate { BIT_AND, BIT_OR, BIT_XOR };

template <BitUpdate op>
void BitAssign() {
  if (!HaveEntries(2)) return;
  std::uint32_t v = PopInteger();
  // The operand is popped as an integer whatever the target's kind, so the type can be read after
  // that pop, unlike in AddAssign.
  std::uint16_t target = TypeBelowTop(0);
  std::uint32_t address = PopRaw();
  if (ScriptMachine.status <= 0 || !CheckStoreTarget(target)) return;
  if (address == 0) return PushEntry(SCRIPT_TYPE_INTEGER, 0);
  // A null target has already returned 0 above, so the mismatch is reported only for a pointer
  // variable that has an address.
  if (op == BIT_AND && IsPointerVariable(target)) return Fail(SCRIPT_TYPE_MISMATCH);
  int width;
  // Only the kind and unsigned bits choose the width: on a pointer variable
  // the or and exclusive or change the first bytes of the stored address.
  switch (target & (kKindOf | SCRIPT_TYPE_UNSIGNED)) {
    case ELEMENT_CHAR: case ELEMENT_CHAR | SCRIPT_TYPE_UNSIGNED: width = 1; break;
    case ELEMENT_SHORT: case ELEMENT_SHORT | SCRIPT_TYPE_UNSIGNED: width = 2; break;
    // There is no unsigned case for long, so a long with that bit set ends in a mismatch.
    case ELEMENT_LONG: width = 4; break;
    default: return Fail(SCRIPT_TYPE_MISMATCH);
  }
  std::uint8_t* p = ScriptReferenceTarget(address, static_cast<std::size_t>(width));
  if (p == nullptr) return;
  std::uint32_t old = LoadElement(p, width, true);
  std::uint32_t n = op == BIT_AND ? (old & v) : op == BIT_OR ? (old | v) : (old ^ v);
  StoreElement(p, width, n);
  // The result follows the element's sign: a signed char 0xF0 and-ed with 0x8F keeps 0x80 and
  // pushes -128.
  PushEntry(SCRIPT_TYPE_INTEGER, LoadElement(p, width, IsUnsigned(target)));
}

// In-place casts of the top entry.
bool TopEntry(std::uint16_t** type, std::uint32_t** value) {
  // The pointers handed out lead into the machine's own arrays, so writing through them changes
  // the top entry. A push or pop can reuse that slot, which is why callers that convert copy the
  // type first.
  if (!HaveEntries(1)) return false;
  ScriptMachineState& m = ScriptMachine;
  *type = &m.valueTypes[m.valueDepth - 1];
  *value = &m.values[m.valueDepth - 1];
  return true;
}

}  // namespace

void HandleIndex() {
  if (!HaveEntries(2)) return;
  // The index is cut to a signed 16-bit number, so 65535 means -1 and 40000 means -25536.
  auto i = static_cast<std::int16_t>(PopInteger());
  std::uint16_t type = TypeBelowTop(0);
  std::uint32_t address = PopRaw();
  if (ScriptMachine.status <= 0) return;
  if ((type & SCRIPT_TYPE_REFERENCE) == 0) return Fail(SCRIPT_NOT_ADDRESS);
  // Indexing a null reference keeps it null and of the same type, so a later read or store still
  // recognises it.
  if (address == 0) return PushEntry(type, 0);
  auto step = static_cast<std::uint32_t>(ScriptElementSize(type));
  // Only the address is computed here; it is resolved when something reads or stores through it.
  // Index -1 on a reference with 2-byte elements moves it back by 2.
  PushEntry(type, address + static_cast<std::uint32_t>(static_cast<std::int32_t>(i)) * step);
}

void HandleReadReference() {
  if (!HaveEntries(1)) return;
  std::uint16_t type = TypeBelowTop(0);
  std::uint32_t address = PopRaw();
  if ((type & SCRIPT_TYPE_REFERENCE) == 0) return Fail(SCRIPT_NOT_ADDRESS);
  // A null reference reads as integer 0, whatever kind of element it names.
  if (address == 0) return PushEntry(SCRIPT_TYPE_INTEGER, 0);
  int width = ScriptElementSize(type);
  std::uint8_t* p = ScriptReferenceTarget(address, static_cast<std::size_t>(width), SCRIPT_ACCESS_READ);
  if (p == nullptr) return;
  // This has to come before the switch, which would otherwise treat the stored address as an
  // element of the kind pointed at.
  if (IsPointerVariable(type)) return PushEntry(PointedType(type), ReadU32LE(p));
  bool zero_extend = IsUnsigned(type);
  switch (type & kKindOf) {
    case ELEMENT_CHAR: case ELEMENT_SHORT: case ELEMENT_LONG:
      return PushEntry(SCRIPT_TYPE_INTEGER, LoadElement(p, width, zero_extend));
    case ELEMENT_ANGLE:
      // Sign extension decides the range of the angle: stored 0xC000 reads as -90 degrees, or as
      // 270 if the element is unsigned.
      return PushEntry(SCRIPT_TYPE_FIXED, UnitsToDegrees(LoadElement(p, 2, zero_extend)));
    case ELEMENT_FIXED: return PushEntry(SCRIPT_TYPE_FIXED, ReadU32LE(p));
    case ELEMENT_FLOAT: return PushEntry(SCRIPT_TYPE_FLOAT, ReadU32LE(p));
    case ELEMENT_OBJNUM:
      // The number is sign-extended, so a stored 0xFFFF is pushed as 0xFFFFFFFF. With the unsigned
      // bit set, the kind falls through to the mismatch.
      if (!zero_extend) return PushEntry(SCRIPT_TYPE_OBJECT, LoadElement(p, 2, false));
      [[fallthrough]];
    default:
      Fail(SCRIPT_TYPE_MISMATCH);
      // A value is pushed along with the error, so the depth is the same as after a successful
      // read.
      return PushEntry(SCRIPT_TYPE_INTEGER, 0);
  }
}

void HandleAssign() {
  if (!HaveEntries(2)) return;
  std::uint16_t target = TypeBelowTop(1);
  Converted c = PopForAssignment(target);
  // The address is popped even when the conversion failed, so that no operand stays behind.
  std::uint32_t address = PopRaw();
  if (!c.ok || !CheckStoreTarget(target)) return;
  if (address == 0) return PushEntry(SCRIPT_TYPE_INTEGER, 0);
  int width = ScriptElementSize(target);
  std::uint8_t* p = ScriptReferenceTarget(address, static_cast<std::size_t>(width));
  if (p == nullptr) return;
  StoreElement(p, width, c.value);
  // The result is the value before the element's width cuts it: assigning 300 to a char stores 44
  // but pushes 300.
  PushEntry(AssignmentResultType(target), c.result);
}

void HandlePlusAssign() { AddAssign(1); }
void HandleMinusAssign() { AddAssign(-1); }
void HandleAndAssign() { BitAssign<BIT_AND>(); }
void HandleOrAssign() { BitAssign<BIT_OR>(); }
void HandleXorAssign() { BitAssign<BIT_XOR>(); }

void HandleIncrement() {
  if (!HaveEntries(1)) return;
  // The 1 is popped by AddAssign like a written operand, so on a pointer variable it means one
  // element: a long pointer at 0x1000 becomes 0x1004.
  PushEntry(SCRIPT_TYPE_INTEGER, 1);
  AddAssign(1);
}
void HandleDecrement() {
  if (!HaveEntries(1)) return;
  // This is -1 as an integer. Adding it moves a long pointer from 0x1000 to 0x0FFC.
  PushEntry(SCRIPT_TYPE_INTEGER, 0xFFFFFFFFu);
  AddAssign(1);
}

void HandleNegateElement() {
  if (!HaveEntries(1)) return;
  std::uint16_t target = TypeBelowTop(0);
  std::uint32_t address = PopRaw();
  // This handler pushes no result, so a null target simply ends it with the status unchanged.
  if (!CheckStoreTarget(target) || address == 0) return;
  if (IsPointerVariable(target)) return Fail(SCRIPT_TYPE_MISMATCH);
  int kind = target & kKindOf;
  if (kind == ELEMENT_OBJNUM || kind == ELEMENT_WORD) return Fail(SCRIPT_TYPE_MISMATCH);
  int width = ScriptElementSize(target);
  std::uint8_t* p = ScriptReferenceTarget(address, static_cast<std::size_t>(width));
  if (p == nullptr) return;
  // A float changes sign by its top bit alone, so zero becomes negative zero.
  if (kind == ELEMENT_FLOAT) return WriteU32LE(p, ReadU32LE(p) ^ 0x80000000u);
  // The most negative value has no positive counterpart at its width and stays as it is: a char of
  // -128 stores -128 again.
  StoreElement(p, width, 0u - LoadElement(p, width, false));
}

void HandleAssignStatement() { AsStatement(HandleAssign); }
void HandlePlusAssignStatement() { AsStatement(HandlePlusAssign); }
void HandleMinusAssignStatement() { AsStatement(HandleMinusAssign); }
void HandleAndAssignStatement() { AsStatement(HandleAndAssign); }
void HandleOrAssignStatement() { AsStatement(HandleOrAssign); }
void HandleXorAssignStatement() { AsStatement(HandleXorAssign); }

void HandleWritable() {
  std::uint16_t* type;
  std::uint32_t* value;
  if (!TopEntry(&type, &value)) return;
  // Only the type word changes. The address is left alone and is still resolved when a store goes
  // through it.
  if ((*type & SCRIPT_TYPE_REFERENCE) == 0) return Fail(SCRIPT_TYPE_MISMATCH);
  *type |= SCRIPT_TYPE_WRITABLE;
}

void HandleCastObject() {
  std::uint16_t* type;
  std::uint32_t* value;
  if (!TopEntry(&type, &value)) return;
  // Only an integer can be retagged, so casting an entry that is already an object number is a bad
  // cast too.
  if (*type != SCRIPT_TYPE_INTEGER) return Fail(SCRIPT_BAD_CAST);
  *type = SCRIPT_TYPE_OBJECT;
}

void HandleCastInteger() {
  std::uint16_t* type;
  std::uint32_t* value;
  if (!TopEntry(&type, &value)) return;
  std::uint16_t t = *type;
  // An object number already has the right bits, so it is retagged in place; the numeric types are
  // popped and pushed again to convert the value.
  if (t == SCRIPT_TYPE_OBJECT) {
    *type = SCRIPT_TYPE_INTEGER;
    return;
  }
  if (t != SCRIPT_TYPE_INTEGER && t != SCRIPT_TYPE_FIXED && t != SCRIPT_TYPE_FLOAT) return Fail(SCRIPT_BAD_CAST);
  PushEntry(SCRIPT_TYPE_INTEGER, PopScriptValue(SCRIPT_TYPE_INTEGER));
}

void HandleCastFixed() {
  std::uint16_t* type;
  std::uint32_t* value;
  if (!TopEntry(&type, &value)) return;
  std::uint16_t t = *type;
  // Object numbers are not accepted here; a script has to cast them to integer first.
  if (t != SCRIPT_TYPE_INTEGER && t != SCRIPT_TYPE_FIXED && t != SCRIPT_TYPE_FLOAT) return Fail(SCRIPT_BAD_CAST);
  PushEntry(SCRIPT_TYPE_FIXED, PopScriptValue(SCRIPT_TYPE_FIXED));
}

void HandleSetType() {
  if (!HaveEntries(2)) return;
  std::uint32_t t = PopInteger();
  if (ScriptMachine.status <= 0) return;
  // The lower entry keeps its value bits and only its type word is replaced by the low 16 bits of
  // t. Fixed 1.0 retagged as an integer therefore reads as 65536.
  ScriptMachine.valueTypes[ScriptMachine.valueDepth - 1] = static_cast<std::uint16_t>(t);
}
