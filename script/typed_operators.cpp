// The binary operators that choose their arithmetic from the types of both
// operands: + - * / and the comparisons. Each pops the right operand, then the
// left one, and pushes one result, or nothing on an error.
#include <cmath>
#include <cstring>

#include "script/builtin_handlers.h"
#include "script/script_machine.h"
#include "script/value_stack.h"

namespace {

// Operand classes: the reference bit and the kind bits only.
constexpr std::uint16_t CLASS_MASK = SCRIPT_TYPE_REFERENCE | SCRIPT_TYPE_KIND_MASK;

struct Operand {
  std::uint16_t type;
  std::uint32_t value;
  std::uint16_t cls() const { return type & CLASS_MASK; }
  bool IsInteger() const { return cls() == SCRIPT_TYPE_INTEGER; }
  bool IsFixed() const { return cls() == SCRIPT_TYPE_FIXED; }
  bool IsFloat() const { return cls() == SCRIPT_TYPE_FLOAT; }
  bool IsNumber() const { return IsInteger() || IsFixed() || IsFloat(); }
  bool IsReference() const { return (type & SCRIPT_TYPE_REFERENCE) != 0; }
  std::int32_t Int() const { return static_cast<std::int32_t>(value); }
  float Float() const {
    float f;
    std::memcpy(&f, &value, 4);
    return f;
  }
  // A number as a double: integers converted, fixed values divided by 65536.
  double AsDouble() const {
    if (IsFloat()) return Float();
    if (IsFixed()) return Int() / 65536.0;
    return Int();
  }
};

// Pops right then left; false (SCRIPT_STACK_UNDERFLOW) with fewer than two.
bool PopOperands(Operand* left, Operand* right) {
  if (!HaveEntries(2)) return false;
  ScriptMachineState& m = ScriptMachine;
  int d = m.valueDepth;
  *right = Operand{m.valueTypes[d - 1], m.values[d - 1]};
  *left = Operand{m.valueTypes[d - 2], m.values[d - 2]};
  m.valueDepth = static_cast<std::int16_t>(d - 2);
  return true;
}

void Mismatch() { ScriptMachine.status = SCRIPT_TYPE_MISMATCH; }

std::uint32_t FloatBits(double x) {
  float f = static_cast<float>(x);
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Truncation toward zero; beyond 32 bits (and NaN) gives INT32_MIN.
std::uint32_t Truncate(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return 0x80000000u;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(x));
}

void PushFloat(double x) { PushEntry(SCRIPT_TYPE_FLOAT, FloatBits(x)); }

// Element size of a reference that takes arithmetic; 0 for angle and object
// number references, which take none.
int ArithmeticElementSize(std::uint16_t cls) {
  switch (cls & SCRIPT_TYPE_KIND_MASK) {
    case ELEMENT_CHAR: return 1;
    case ELEMENT_SHORT: return 2;
    case ELEMENT_ANGLE: case ELEMENT_OBJNUM: return 0;
    default: return 4;
  }
}

// The byte offset a number moves a reference by.
std::int64_t ByteOffset(const Operand& n, int size) {
  if (n.IsInteger()) return static_cast<std::int64_t>(n.Int()) * size;
  if (n.IsFixed()) {
    int shift = size == 1 ? 16 : size == 2 ? 15 : 14;
    return n.Int() >> shift;
  }
  return static_cast<std::int64_t>(static_cast<std::int32_t>(Truncate(n.Float()))) * size;
}

// Reference plus or minus a number (sign +1 or -1); the null rule keeps a null
// reference null.
void MoveReference(const Operand& ref, const Operand& n, int sign) {
  int size = ArithmeticElementSize(ref.cls());
  if (size == 0 || !n.IsNumber()) return Mismatch();
  if (ref.value == 0) return PushEntry(ref.type, 0);
  std::int64_t offset = ByteOffset(n, size) * sign;
  PushEntry(ref.type, static_cast<std::uint32_t>(ref.value + static_cast<std::uint32_t>(offset)));
}

// Number pairs for + and -: integer, fixed or float by the wider operand.
void AddNumbers(const Operand& l, const Operand& r, int sign) {
  if (l.IsFloat() || r.IsFloat()) return PushFloat(l.AsDouble() + sign * r.AsDouble());
  std::uint32_t a = l.value;
  std::uint32_t b = r.value;
  std::uint16_t type = SCRIPT_TYPE_INTEGER;
  if (l.IsFixed() || r.IsFixed()) {
    type = SCRIPT_TYPE_FIXED;
    if (l.IsInteger()) a <<= 16;
    if (r.IsInteger()) b <<= 16;
  }
  PushEntry(type, sign > 0 ? a + b : a - b);
}

// Compares and pushes the truth value of the relation.
enum Relation { EQUAL, NOT_EQUAL, LESS, GREATER, LESS_EQUAL, GREATER_EQUAL };

template <typename T>
bool Holds(Relation rel, T a, T b) {
  switch (rel) {
    case EQUAL: return a == b;
    case NOT_EQUAL: return a != b;
    case LESS: return a < b;
    case GREATER: return a > b;
    case LESS_EQUAL: return !(a > b);
    case GREATER_EQUAL: return !(a < b);
  }
  return false;
}

// Both operands plain integers: the common case, decided without decoding.
inline bool IntegerPair() {
  const ScriptMachineState& m = ScriptMachine;
  int d = m.valueDepth;
  return d >= 2 && (m.valueTypes[d - 1] | m.valueTypes[d - 2]) == SCRIPT_TYPE_INTEGER;
}

template <Relation rel>
void Compare() {
  if (IntegerPair()) {
    ScriptMachineState& m = ScriptMachine;
    int d = m.valueDepth - 1;
    bool truth = Holds(rel, static_cast<std::int32_t>(m.values[d - 1]),
                       static_cast<std::int32_t>(m.values[d]));
    m.values[d - 1] = truth ? 0xFFFFFFFFu : 0;
    m.valueDepth = static_cast<std::int16_t>(d);
    return;
  }
  Operand l, r;
  if (!PopOperands(&l, &r)) return;
  bool truth;
  if (l.IsReference() && r.IsReference()) {
    if (l.value != 0 && r.value != 0 && l.cls() != r.cls()) return Mismatch();
    truth = Holds(rel, l.Int(), r.Int());
  } else if (l.IsReference() || r.IsReference()) {
    return Mismatch();
  } else if (l.IsFloat() || r.IsFloat()) {
    if (!l.IsNumber() || !r.IsNumber()) return Mismatch();
    truth = Holds(rel, l.AsDouble(), r.AsDouble());
  } else if (l.cls() == r.cls() && (l.IsNumber() || l.cls() == SCRIPT_TYPE_OBJECT)) {
    truth = Holds(rel, l.Int(), r.Int());
  } else if ((l.IsInteger() && r.IsFixed()) || (l.IsFixed() && r.IsInteger())) {
    std::int64_t a = l.IsInteger() ? static_cast<std::int64_t>(l.Int()) * 65536 : l.Int();
    std::int64_t b = r.IsInteger() ? static_cast<std::int64_t>(r.Int()) * 65536 : r.Int();
    truth = Holds(rel, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
  } else {
    return Mismatch();
  }
  PushEntry(SCRIPT_TYPE_INTEGER, truth ? 0xFFFFFFFFu : 0);
}

// Integer quotient truncated toward zero; the one overflowing case wraps.
std::uint32_t Quotient(std::int32_t a, std::int32_t b) {
  if (b == -1) return 0u - static_cast<std::uint32_t>(a);
  return static_cast<std::uint32_t>(a / b);
}

}  // namespace

void HandleAdd() {
  if (IntegerPair()) {
    ScriptMachineState& m = ScriptMachine;
    int d = m.valueDepth - 1;
    m.values[d - 1] += m.values[d];
    m.valueDepth = static_cast<std::int16_t>(d);
    return;
  }
  Operand l, r;
  if (!PopOperands(&l, &r)) return;
  if (l.IsReference() && r.IsReference()) return Mismatch();
  if (l.IsReference()) return MoveReference(l, r, 1);
  if (r.IsReference()) return MoveReference(r, l, 1);
  if (!l.IsNumber() || !r.IsNumber()) return Mismatch();
  AddNumbers(l, r, 1);
}

void HandleSubtract() {
  Operand l, r;
  if (!PopOperands(&l, &r)) return;
  if (l.IsReference() && r.IsReference()) {
    int size = ArithmeticElementSize(l.cls());
    if (l.cls() != r.cls() || size == 0) return Mismatch();
    if (l.value == 0 || r.value == 0) return PushEntry(SCRIPT_TYPE_INTEGER, 0);
    int shift = size == 1 ? 0 : size == 2 ? 1 : 2;
    std::int32_t bytes = static_cast<std::int32_t>(l.value - r.value);
    return PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(bytes >> shift));
  }
  if (l.IsReference()) return MoveReference(l, r, -1);
  if (r.IsReference() || !l.IsNumber() || !r.IsNumber()) return Mismatch();
  AddNumbers(l, r, -1);
}

void HandleMultiply() {
  Operand l, r;
  if (!PopOperands(&l, &r)) return;
  if (!l.IsNumber() || !r.IsNumber()) return Mismatch();
  if (l.IsFloat() || r.IsFloat()) return PushFloat(l.AsDouble() * r.AsDouble());
  if (l.IsFixed() && r.IsFixed())
    return PushEntry(SCRIPT_TYPE_FIXED, Truncate((l.Int() / 256.0) * (r.Int() / 256.0)));
  std::uint16_t type = (l.IsFixed() || r.IsFixed()) ? SCRIPT_TYPE_FIXED : SCRIPT_TYPE_INTEGER;
  PushEntry(type, l.value * r.value);
}

void HandleDivide() {
  Operand l, r;
  if (!PopOperands(&l, &r)) return;
  if (r.value == 0) {
    ScriptMachine.status = SCRIPT_MATHS_ERROR;
    return;
  }
  if (!l.IsNumber() || !r.IsNumber()) return Mismatch();
  if (l.IsFloat() || r.IsFloat()) return PushFloat(l.AsDouble() / r.AsDouble());
  if (l.IsInteger() && r.IsInteger())
    return PushEntry(SCRIPT_TYPE_INTEGER, Quotient(l.Int(), r.Int()));
  if (l.IsFixed() && r.IsInteger()) return PushEntry(SCRIPT_TYPE_FIXED, Quotient(l.Int(), r.Int()));
  if (l.IsFixed() && r.IsFixed())
    return PushEntry(SCRIPT_TYPE_FIXED, Truncate(static_cast<double>(l.Int()) / r.Int() * 65536.0));
  // Integer by fixed.
  return PushEntry(SCRIPT_TYPE_FIXED,
                   Truncate(static_cast<double>(l.Int()) * 65536.0 / r.Int() * 65536.0));
}

void HandleEqual() { Compare<EQUAL>(); }
void HandleNotEqual() { Compare<NOT_EQUAL>(); }
void HandleLess() { Compare<LESS>(); }
void HandleGreater() { Compare<GREATER>(); }
void HandleLessOrEqual() { Compare<LESS_EQUAL>(); }
void HandleGreaterOrEqual() { Compare<GREATER_EQUAL>(); }
