/*
 * Exercises the operators that choose their arithmetic from the types of both operands. Apply
 * pushes two typed entries and calls the handler straight from the table, and the test then reads
 * the result's type and bits from the stack. Tables of cases cover arithmetic, comparison,
 * movement of references and refusals. The last test runs the same operators as byte code, where
 * an error has to end the run.
 */
#include <cmath>

#include "script/tests/script_test_support.h"

namespace {

struct Entry {
  std::uint16_t type;
  std::uint32_t value;
};

class TypedOperators : public ScriptTest {
 protected:
  // Runs opcode on (left, right); gives the status and leaves the result on
  // the stack.
  std::int16_t Apply(std::uint16_t opcode, Entry left, Entry right) {
    // The result of the operation before is still on the stack, so the depth is reset to make the
    // later depth checks count this one alone.
    ScriptMachine.valueDepth = 0;
    ScriptMachine.status = SCRIPT_RUNNING;
    PushScriptValue(left.type, left.value);
    PushScriptValue(right.type, right.value);
    // Left was pushed first and right lies on top, which matters for SUB, DIV and the order
    // comparisons.
    ScriptHandlerTable[opcode]();
    return ScriptMachine.status;
  }
};

// These numbers serve both as indexes into the handler table and as bytes in assembled code.
constexpr std::uint16_t ADD = 0x30, SUB = 0x31, MUL = 0x32, DIV = 0x33;
constexpr std::uint16_t EQ = 0x50, NE = 0x51, LT = 0x52, GT = 0x53, LE = 0x54, GE = 0x55;

// Short makers for typed entries; X and F store the bit pattern of the number, so results are
// compared bit for bit.
Entry I(std::int32_t v) { return {0, static_cast<std::uint32_t>(v)}; }
Entry X(double v) { return {3, FixedBits(v)}; }
Entry F(float v) { return {4, FloatBitsOf(v)}; }
Entry O(std::uint32_t v) { return {1, v}; }
Entry R(std::uint16_t type, std::uint32_t address) { return {type, address}; }

// Holds no status, because the tables built from it expect SCRIPT_RUNNING throughout.
struct Case {
  const char* what;
  std::uint16_t opcode;
  Entry left, right;
  Entry result;
};

TEST_F(TypedOperators, ChooseTheArithmeticFromBothTypes) {
  // A float on either side makes the result float; otherwise a fixed on either side makes it
  // fixed. 1 + 0.5 becomes 0x10000 + 0x8000 = 0x18000. An integer times a fixed needs no scaling:
  // 3 * 0x18000 = 0x48000, or 4.5. The smallest integer over -1 has no 32-bit quotient and stays
  // 0x80000000.
  const Case cases[] = {
      {"1 + 0.5 is fixed", ADD, I(1), X(0.5), X(1.5)},
      {"1 + 0.5f is float", ADD, I(1), F(0.5f), F(1.5f)},
      {"integer sum wraps", ADD, I(0x7FFFFFFF), I(1), I(static_cast<std::int32_t>(0x80000000u))},
      {"fixed + float", ADD, X(0.25), F(1.0f), F(1.25f)},
      {"integer - fixed", SUB, I(2), X(0.5), X(1.5)},
      {"fixed - integer", SUB, X(2.5), I(1), X(1.5)},
      {"7 / 2", DIV, I(7), I(2), I(3)},
      {"-7 / 2 truncates", DIV, I(-7), I(2), I(-3)},
      {"fixed 7.0 / 2", DIV, X(7.0), I(2), X(3.5)},
      {"fixed / fixed", DIV, X(1.0), X(4.0), X(0.25)},
      {"integer / fixed", DIV, I(1), X(0.5), X(2.0)},
      {"float / integer", DIV, F(1.0f), I(4), F(0.25f)},
      {"fixed / float", DIV, X(3.0), F(2.0f), F(1.5f)},
      {"float / fixed", DIV, F(3.0f), X(2.0), F(1.5f)},
      {"smallest / -1 wraps", DIV, I(static_cast<std::int32_t>(0x80000000u)), I(-1),
       I(static_cast<std::int32_t>(0x80000000u))},
      {"1.5 * 1.5 fixed", MUL, X(1.5), X(1.5), X(2.25)},
      {"fixed out of range", MUL, X(200.0), X(200.0), I(0)},  // checked below
      {"integer * fixed raw", MUL, I(3), X(1.5), X(4.5)},
      {"float * fixed", MUL, F(2.0f), X(0.5), F(1.0f)},
      {"6 * 7", MUL, I(6), I(7), I(42)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Apply(c.opcode, c.left, c.right), SCRIPT_RUNNING) << c.what;
    ASSERT_EQ(ScriptMachine.valueDepth, 1) << c.what;
    // Found by its text, so the string here and in the row must stay alike. 200 * 200 is 40000,
    // beyond the fixed range that ends just under 32768, and the product becomes 0x80000000; the
    // row's own result is not compared.
    if (std::string(c.what) == "fixed out of range") {
      EXPECT_EQ(TopType(), SCRIPT_TYPE_FIXED);
      EXPECT_EQ(Top(), 0x80000000u);
      continue;
    }
    EXPECT_EQ(TopType(), c.result.type) << c.what;
    EXPECT_EQ(Top(), c.result.value) << c.what;
  }
}

TEST_F(TypedOperators, ComparisonsGiveTruthValues) {
  // True is -1, with every bit set, and false is 0, whatever the operands were. References of
  // different kinds may be compared when one is null. 0x61 and 0x41 count as one kind, since they
  // differ just in bit 0x20.
  const Case cases[] = {
      {"3 < 2.5 compares 0x30000 with 0x28000", LT, I(3), X(2.5), I(0)},
      {"2 < 2.5", LT, I(2), X(2.5), I(-1)},
      {"signed integers", LT, I(-1), I(1), I(-1)},
      {"float with integer", GT, F(2.5f), I(2), I(-1)},
      {"equal objects", EQ, O(4), O(4), I(-1)},
      {"<= on equal fixed", LE, X(1.0), X(1.0), I(-1)},
      {">= below", GE, I(1), I(2), I(0)},
      {"!= on different", NE, I(1), I(2), I(-1)},
      {"null equals a null reference of another kind", EQ, R(0x63, 0), R(0x40, 0), I(-1)},
      {"null differs from a live reference", EQ, R(0x63, 0), R(0x40, 0x1000), I(0)},
      {"same kind compares addresses", LT, R(0x61, 0x1000), R(0x41, 0x1002), I(-1)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Apply(c.opcode, c.left, c.right), SCRIPT_RUNNING) << c.what;
    EXPECT_EQ(Top(), c.result.value) << c.what;
    EXPECT_EQ(TopType(), SCRIPT_TYPE_INTEGER) << c.what;
  }
}

TEST_F(TypedOperators, ReferencesMoveByWholeElements) {
  // The element size is 1 byte for 0x40, 2 for 0x61 and 4 for 0x43 and 0x63. A fraction is scaled
  // before it is cut: 1.5 shorts move 3 bytes, while 2.9 chars move 2. Two long references 12
  // bytes apart differ by 3 elements, as an integer. Null plus 5 stays 0 instead of becoming
  // address 20.
  const Case cases[] = {
      {"short array + 3 moves 6 bytes", ADD, R(0x61, 0x1000), I(3), R(0x61, 0x1006)},
      {"short + fixed 1.5 moves 3 bytes", ADD, R(0x61, 0x1000), X(1.5), R(0x61, 0x1003)},
      {"integer + long reference", ADD, I(2), R(0x43, 0x1000), R(0x43, 0x1008)},
      {"char + float 2.9", ADD, R(0x40, 0x1000), F(2.9f), R(0x40, 0x1002)},
      {"long - 1", SUB, R(0x63, 0x1010), I(1), R(0x63, 0x100C)},
      {"null stays null", ADD, R(0x63, 0), I(5), R(0x63, 0)},
      {"elements between two long references", SUB, R(0x63, 0x1010), R(0x43, 0x1004), I(3)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Apply(c.opcode, c.left, c.right), SCRIPT_RUNNING) << c.what;
    EXPECT_EQ(TopType(), c.result.type) << c.what;
    EXPECT_EQ(Top(), c.result.value) << c.what;
  }
}

TEST_F(TypedOperators, MismatchesAndDivisionByZeroPushNothing) {
  struct Bad {
    const char* what;
    std::uint16_t opcode;
    Entry left, right;
    // The rows with 0x62 and with two live addresses of 4 mark the limits: one kind of reference
    // cannot be moved at all, and equal addresses do not make different kinds comparable.
    std::int16_t status;
  } cases[] = {
      {"angle reference + 1", ADD, R(0x62, 0x1000), I(1), SCRIPT_TYPE_MISMATCH},
      {"object + integer", ADD, O(1), I(1), SCRIPT_TYPE_MISMATCH},
      {"two references", ADD, R(0x63, 0x1000), R(0x63, 0x1000), SCRIPT_TYPE_MISMATCH},
      {"integer - reference", SUB, I(1), R(0x63, 0x1000), SCRIPT_TYPE_MISMATCH},
      {"references of different kinds", SUB, R(0x63, 0x1000), R(0x61, 0x1000),
       SCRIPT_TYPE_MISMATCH},
      {"reference * 2", MUL, R(0x63, 0x1000), I(2), SCRIPT_TYPE_MISMATCH},
      {"reference < integer", LT, R(0x63, 0x1000), I(1), SCRIPT_TYPE_MISMATCH},
      {"object == integer", EQ, O(1), I(1), SCRIPT_TYPE_MISMATCH},
      {"live references of different kinds", EQ, R(0x63, 4), R(0x61, 4), SCRIPT_TYPE_MISMATCH},
      {"integer / 0", DIV, I(1), I(0), SCRIPT_MATHS_ERROR},
      {"fixed / fixed 0", DIV, X(1.0), X(0.0), SCRIPT_MATHS_ERROR},
      {"float / float 0", DIV, F(1.0f), F(0.0f), SCRIPT_MATHS_ERROR},
  };
  for (const Bad& c : cases) {
    EXPECT_EQ(Apply(c.opcode, c.left, c.right), c.status) << c.what;
    // Both operands are consumed and no result follows, so a refused operation leaves nothing
    // behind.
    EXPECT_EQ(ScriptMachine.valueDepth, 0) << c.what;
  }
  // -0.0 is not caught: an infinity.
  EXPECT_EQ(Apply(DIV, F(1.0f), F(-0.0f)), SCRIPT_RUNNING);
  // 1.0 over -0.0 is minus infinity; isinf accepts either sign.
  EXPECT_TRUE(std::isinf(FloatOf(Top())));
}

TEST_F(TypedOperators, RunInByteCode) {
  // (7 - 2) * 3 == 15
  Asm code;
  // The stack goes 7, 2, then 5, then 5, 3, then 15, and 15 == 15 leaves -1, which is 0xFFFFFFFF.
  code.Int(7).Op(OP_TWO).Op(SUB).Int(3).Op(MUL).Int(15).Op(EQ).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Top(), 0xFFFFFFFFu);
  // Reaching OP_END would give SCRIPT_STOPPED, so the maths error shows that the run ended at the
  // division.
  EXPECT_EQ(Run(Asm().Op(OP_ONE).Op(OP_ZERO).Op(DIV).Op(OP_END)), SCRIPT_MATHS_ERROR);
}

}  // namespace
