// Integer, bit and truth-value operators, the angle functions on fixed
// degrees and the numeric functions that keep their operand's type. Every
// handler pops its arguments last first and pushes one result, or nothing when
// it sets an error.
#include <cmath>
#include <cstring>

#include "engine/base/fixed_math.h"
#include "engine/base/random.h"
#include "engine/base/trig_tables.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/script_machine.h"
#include "script/value_stack.h"

namespace {

constexpr std::uint32_t kTrue = 0xFFFFFFFFu;
constexpr std::int32_t kUnitsPerDegreeDivisor = 360;

void PushInteger(std::uint32_t v) { PushEntry(SCRIPT_TYPE_INTEGER, v); }
void PushTruth(bool truth) { PushInteger(truth ? kTrue : 0); }
void PushFixed(std::int32_t v) { PushEntry(SCRIPT_TYPE_FIXED, static_cast<std::uint32_t>(v)); }

std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }


// Two integer operands: b is the top.
struct IntegerPair {
  std::uint32_t a, b;
};
IntegerPair PopIntegerPair() {
  std::uint32_t b = PopInteger();
  std::uint32_t a = PopInteger();
  return {a, b};
}

// Fixed degrees to angle units by plain 32-bit arithmetic (truncating).
std::int32_t DegreesToUnits(std::int32_t fixed_degrees) { return fixed_degrees / kUnitsPerDegreeDivisor; }
std::int32_t UnitsToDegrees(std::int32_t units) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(units) * 360u);
}

// The sine table entry of an angle in units, to the table's 8-unit steps.
std::int16_t TableSine(std::int32_t units) {
  return SineTable[(static_cast<std::uint32_t>(units) & 0xFFF8u) >> 3];
}

// The zero tests read the top raw: floats by value, every other type word as
// a signed 32-bit number, so fixed values, object numbers and references work
// alike.
enum ZeroTest { IS_ZERO, NOT_ZERO, BELOW_ZERO, ABOVE_ZERO, AT_MOST_ZERO, AT_LEAST_ZERO };

template <ZeroTest test>
void TestAgainstZero() {
  std::uint16_t type;
  std::uint32_t raw;
  if (!PopTypedEntry(&type, &raw)) return;
  bool truth = false;
  if (type == SCRIPT_TYPE_FLOAT) {
    float x = FloatFromBits(raw);
    // A NaN counts as zero for "not" and as below zero for the order tests.
    bool nan = std::isnan(x);
    switch (test) {
      case IS_ZERO: truth = nan || x == 0.0f; break;
      case NOT_ZERO: truth = !nan && x != 0.0f; break;
      case BELOW_ZERO: truth = nan || x < 0.0f; break;
      case ABOVE_ZERO: truth = !nan && x > 0.0f; break;
      case AT_MOST_ZERO: truth = nan || x <= 0.0f; break;
      case AT_LEAST_ZERO: truth = !nan && x >= 0.0f; break;
    }
  } else {
    std::int32_t x = Signed(raw);
    switch (test) {
      case IS_ZERO: truth = x == 0; break;
      case NOT_ZERO: truth = x != 0; break;
      case BELOW_ZERO: truth = x < 0; break;
      case ABOVE_ZERO: truth = x > 0; break;
      case AT_MOST_ZERO: truth = x <= 0; break;
      case AT_LEAST_ZERO: truth = x >= 0; break;
    }
  }
  PushTruth(truth);
}

// The top entry's class for the in-place numeric operators.
bool IsPlainNumberType(std::uint16_t type) {
  return type == SCRIPT_TYPE_INTEGER || type == SCRIPT_TYPE_FIXED || type == SCRIPT_TYPE_FLOAT;
}

// A value of `limit` converted for a float comparison.
double LimitAsDouble(std::uint16_t type, std::uint32_t v) {
  if (type == SCRIPT_TYPE_FLOAT) return FloatFromBits(v);
  if (type == SCRIPT_TYPE_FIXED) return Signed(v) / 65536.0;
  return Signed(v);
}

}  // namespace

void HandleRemainder() {
  IntegerPair p = PopIntegerPair();
  if (ScriptMachine.status <= 0) return;
  if (p.b == 0) {
    ScriptMachine.status = SCRIPT_MATHS_ERROR;
    return;
  }
  // -2147483648 remainder -1 would trap the processor; its answer is 0.
  if (Signed(p.b) == -1) return PushInteger(0);
  PushInteger(static_cast<std::uint32_t>(Signed(p.a) % Signed(p.b)));
}

void HandleShiftLeft() {
  IntegerPair p = PopIntegerPair();
  PushInteger(p.a << (p.b & 31));
}

void HandleShiftRight() {
  IntegerPair p = PopIntegerPair();
  PushInteger(static_cast<std::uint32_t>(Signed(p.a) >> (p.b & 31)));
}

void HandleBitAnd() {
  IntegerPair p = PopIntegerPair();
  PushInteger(p.a & p.b);
}
void HandleBitOr() {
  IntegerPair p = PopIntegerPair();
  PushInteger(p.a | p.b);
}
void HandleBitXor() {
  IntegerPair p = PopIntegerPair();
  PushInteger(p.a ^ p.b);
}
void HandleBitNot() { PushInteger(~PopInteger()); }

void HandleBitSet() {
  IntegerPair p = PopIntegerPair();
  PushInteger(p.a | (1u << (p.b & 31)));
}
void HandleBitClear() {
  IntegerPair p = PopIntegerPair();
  PushInteger(p.a & ~(1u << (p.b & 31)));
}
void HandleBitChange() {
  IntegerPair p = PopIntegerPair();
  PushInteger(p.a ^ (1u << (p.b & 31)));
}
void HandleBitTest() {
  IntegerPair p = PopIntegerPair();
  PushTruth((p.a & (1u << (p.b & 31))) != 0);
}

void HandleLogicalAnd() {
  IntegerPair p = PopIntegerPair();
  PushTruth(p.a != 0 && p.b != 0);
}
void HandleLogicalOr() {
  IntegerPair p = PopIntegerPair();
  PushTruth(p.a != 0 || p.b != 0);
}
void HandleLogicalXor() {
  IntegerPair p = PopIntegerPair();
  PushTruth((p.a != 0) != (p.b != 0));
}

void HandleNot() { TestAgainstZero<IS_ZERO>(); }
void HandleNotZero() { TestAgainstZero<NOT_ZERO>(); }
void HandleBelowZero() { TestAgainstZero<BELOW_ZERO>(); }
void HandleAboveZero() { TestAgainstZero<ABOVE_ZERO>(); }
void HandleAtMostZero() { TestAgainstZero<AT_MOST_ZERO>(); }
void HandleAtLeastZero() { TestAgainstZero<AT_LEAST_ZERO>(); }

// Port input and output have no hardware behind them on this system.
void HandlePortInput() { ScriptMachine.status = SCRIPT_INVALID_OPERATION; }
void HandlePortOutput() {
  PopInteger();
  PopInteger();
  if (ScriptMachine.status > 0) ScriptMachine.status = SCRIPT_INVALID_OPERATION;
}

// The scaling worlds depend on: below 65536 it is (n x low half of r) >> 16,
// and every term is bounded so that the sum stays below n.
std::uint32_t ScaleRandom(std::uint32_t n, std::uint32_t r) {
  std::uint32_t nh = n >> 16, nl = n & 0xFFFF;
  std::uint32_t rh = r >> 16, rl = r & 0xFFFF;
  std::uint32_t p = nl * rl;
  std::uint32_t t = nl * rh + (p >> 16);
  return nh * rh + (p >> 16) + (((t & 0xFFFF) + nh * rl) >> 16);
}

void HandleRandom() {
  std::uint32_t n = PopInteger();
  if (Signed(n) <= 0) return PushInteger(n);
  PushInteger(ScaleRandom(n, Random(0)));
}

void HandleRandomSeed() { Random(PopInteger()); }

void HandleSine() {
  std::int32_t a = Signed(PopScriptValue(SCRIPT_TYPE_FIXED));
  PushInteger(static_cast<std::uint32_t>(static_cast<std::int32_t>(TableSine(DegreesToUnits(a)))));
}

void HandleCosine() {
  std::int32_t a = Signed(PopScriptValue(SCRIPT_TYPE_FIXED));
  std::int32_t units = static_cast<std::int32_t>(static_cast<std::uint32_t>(DegreesToUnits(a)) + 16384u);
  PushInteger(static_cast<std::uint32_t>(static_cast<std::int32_t>(TableSine(units))));
}

void HandleArcSine() {
  auto s = static_cast<std::int16_t>(PopInteger());
  // ArcSine answers -90 to 90 degrees in the angle's u16 form.
  PushFixed(UnitsToDegrees(static_cast<std::int16_t>(ArcSine(s))));
}

void HandleArcCosine() {
  auto c = static_cast<std::int16_t>(PopInteger());
  PushFixed(UnitsToDegrees(ArcCosine(c)));
}

void HandleArcTangent() {
  IntegerPair p = PopIntegerPair();
  std::int32_t a = Signed(p.a), b = Signed(p.b);
  // The arc tangent works on table-sized operands: both are halved together,
  // which keeps their ratio.
  while (a < -16384 || a > 16384 || b < -16384 || b > 16384) {
    a /= 2;
    b /= 2;
  }
  PushFixed(UnitsToDegrees(ArcTangent2(a, b)));
}

void HandleDegreesToUnits() { PushInteger(static_cast<std::uint32_t>(DegreesToUnits(Signed(PopScriptValue(SCRIPT_TYPE_FIXED))))); }

void HandleUnitsToDegrees() { PushFixed(UnitsToDegrees(Signed(PopInteger()))); }

void HandleSquareRoot() {
  double x = PopScriptFloat(SCRIPT_TYPE_FLOAT);
  if (ScriptMachine.status <= 0) return;
  if (x < 0.0) {
    ScriptMachine.status = SCRIPT_NEGATIVE_ROOT;
    return;
  }
  PushScriptFloatValue(static_cast<float>(std::sqrt(x)));
}

// Unary minus and abs change the top entry in place; an empty stack is the
// loop's to catch.
namespace {
template <bool only_when_negative>
void NegateTop() {
  ScriptMachineState& m = ScriptMachine;
  int d = m.valueDepth - 1;
  if (d < 0) return;
  std::uint16_t type = m.valueTypes[d];
  std::uint32_t& v = m.values[d];
  if (!IsPlainNumberType(type)) {
    m.status = SCRIPT_TYPE_MISMATCH;
    return;
  }
  if (type == SCRIPT_TYPE_FLOAT) {
    if (!only_when_negative || (v & 0x80000000u) != 0) v ^= 0x80000000u;
    return;
  }
  if (!only_when_negative || Signed(v) < 0) v = 0u - v;
}
}  // namespace

void HandleNegate() { NegateTop<false>(); }
void HandleAbs() { NegateTop<true>(); }

void HandleSign() {
  std::uint16_t type;
  std::uint32_t v;
  if (!PopTypedEntry(&type, &v)) return;
  if (!IsPlainNumberType(type)) {
    ScriptMachine.status = SCRIPT_TYPE_MISMATCH;
    return;
  }
  std::int32_t sign;
  if (type == SCRIPT_TYPE_FLOAT) {
    float x = FloatFromBits(v);
    sign = std::isnan(x) ? -1 : x > 0.0f ? 1 : x < 0.0f ? -1 : 0;
  } else {
    sign = Signed(v) > 0 ? 1 : Signed(v) < 0 ? -1 : 0;
  }
  PushInteger(static_cast<std::uint32_t>(sign));
}

void HandleLimit() {
  if (!HaveEntries(3)) return;
  ScriptMachineState& m = ScriptMachine;
  int d = m.valueDepth;
  std::uint16_t ht = m.valueTypes[d - 1], lt = m.valueTypes[d - 2], vt = m.valueTypes[d - 3];
  std::uint32_t hi = m.values[d - 1], lo = m.values[d - 2], v = m.values[d - 3];
  m.valueDepth = static_cast<std::int16_t>(d - 3);

  auto choose_signed = [&](std::uint32_t value, std::uint32_t low, std::uint32_t high) {
    if (Signed(value) < Signed(low)) return 1;
    if (Signed(value) > Signed(high)) return 2;
    return 0;
  };

  if (vt == lt && lt == ht && vt != SCRIPT_TYPE_FLOAT) {
    int c = choose_signed(v, lo, hi);
    std::uint16_t t = c == 1 ? lt : c == 2 ? ht : vt;
    return PushEntry(t, c == 1 ? lo : c == 2 ? hi : v);
  }
  bool any_float = vt == SCRIPT_TYPE_FLOAT || lt == SCRIPT_TYPE_FLOAT || ht == SCRIPT_TYPE_FLOAT;
  if (any_float) {
    double x = LimitAsDouble(vt, v), l = LimitAsDouble(lt, lo), h = LimitAsDouble(ht, hi);
    double r = x < l ? l : x > h ? h : x;
    return PushEntry(SCRIPT_TYPE_FLOAT, BitsFromFloat(static_cast<float>(r)));
  }
  bool any_fixed = vt == SCRIPT_TYPE_FIXED || lt == SCRIPT_TYPE_FIXED || ht == SCRIPT_TYPE_FIXED;
  if (any_fixed) {
    auto widen = [](std::uint16_t t, std::uint32_t x) { return t == SCRIPT_TYPE_INTEGER ? x << 16 : x; };
    std::uint32_t x = widen(vt, v), l = widen(lt, lo), h = widen(ht, hi);
    int c = choose_signed(x, l, h);
    return PushEntry(SCRIPT_TYPE_FIXED, c == 1 ? l : c == 2 ? h : x);
  }
  // Object numbers or references mixed with integers: reported, and the
  // clamp still done on the raw values.
  m.status = SCRIPT_TYPE_MISMATCH;
  int c = choose_signed(v, lo, hi);
  PushEntry(c == 1 ? lt : c == 2 ? ht : vt, c == 1 ? lo : c == 2 ? hi : v);
}

void HandleExtendShort() {
  PushInteger(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(PopInteger()))));
}
void HandleExtendByte() {
  PushInteger(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(PopInteger()))));
}

void HandleNull() { PushEntry(SCRIPT_TYPE_NULL_REFERENCE, 0); }
