/*
 * Runs single script operations on a prepared value stack and checks the status returned and the
 * stack left behind. A table drives the first part: one parameterised test feeds a row's operands
 * to its opcode and compares both outcomes. The random generator and the arc functions follow,
 * judged by ranges, by a parallel copy of the generator or by repeating a run. The generator keeps
 * its state from one operation to the next, so the tests that compare its numbers seed it first.
 * The last test runs assembled byte code to show that an error ends the run.
 */
#include <cmath>
#include <limits>

#include "engine/base/fixed_math.h"
#include "engine/base/random.h"
#include "script/tests/builtins_test_support.h"

namespace {

// Operands in args go from the bottom of the stack to its top, so {I(-7), I(3)} divides -7 by 3.
// The stack field uses the same order and describes failures too.
struct Case {
  const char* what;
  std::uint16_t opcode;
  std::vector<Entry> args;
  std::int16_t status;
  std::vector<Entry> stack;  // after the operation
};

constexpr std::int16_t OK = SCRIPT_RUNNING;
// A quiet NaN as raw bits: the exponent is all ones and the top fraction bit is set. Rows place it
// in an entry as a word, without passing through a float.
constexpr std::uint32_t NaNBits = 0x7FC00000u;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class IntegerBuiltins : public BuiltinTest, public ::testing::WithParamInterface<Case> {};

TEST_P(IntegerBuiltins, GivesResultAndStatus) {
  const Case& c = GetParam();
  EXPECT_EQ(Apply(c.opcode, c.args), c.status) << c.what;
  // The stack is checked after errors as well, because operations differ in what they consume:
  // remainder by zero removes both operands, while negating a reference leaves it in place.
  EXPECT_EQ(Entries(), c.stack) << c.what;
}

// Truth values are -1 for true and 0 for false. Shift counts and bit numbers wrap at 32: shifting
// 1 by 33 shifts by 1 and gives 2, and setting bit 35 sets bit 3, worth 8. Sines and cosines are
// scaled so that 1.0 is 16384. Angle units divide a full turn into 65536, which makes 90 degrees
// 16384 as well. NaN gives false for nonzero and above zero, true for below zero, and a sign of
// -1.
const Case kCases[] = {
    {"remainder keeps the sign of a", 0x34, {I(-7), I(3)}, OK, {I(-1)}},
    {"remainder of a fixed operand uses its integer part", 0x34, {X(7.5), I(4)}, OK, {I(3)}},
    {"remainder by zero", 0x34, {I(5), I(0)}, SCRIPT_MATHS_ERROR, {}},
    {"remainder of the lowest integer by -1 does not trap", 0x34, {I(INT32_MIN), I(-1)}, OK, {I(0)}},
    {"shift left takes the count modulo 32", 0x36, {I(1), I(33)}, OK, {I(2)}},
    {"shift right is arithmetic", 0x37, {I(-16), I(2)}, OK, {I(-4)}},
    {"and", 0x60, {I(0xF0F0), I(0x0FF0)}, OK, {I(0x00F0)}},
    {"or", 0x61, {I(0xF000), I(0x000F)}, OK, {I(0xF00F)}},
    {"exclusive or", 0x62, {I(0xFF), I(0x0F)}, OK, {I(0xF0)}},
    {"complement", 0x63, {I(0)}, OK, {I(-1)}},
    {"bit set", 0x64, {I(0), I(35)}, OK, {I(8)}},
    {"bit clear", 0x65, {I(0xF), I(1)}, OK, {I(0xD)}},
    {"bit change", 0x66, {I(0xF), I(4)}, OK, {I(0x1F)}},
    {"bit test set", 0x67, {I(0x80000000), I(31)}, OK, {I(-1)}},
    {"bit test clear", 0x67, {I(1), I(1)}, OK, {I(0)}},
    {"logical and", 0x68, {I(2), I(5)}, OK, {I(-1)}},
    {"logical and with a zero", 0x68, {I(2), I(0)}, OK, {I(0)}},
    {"logical or", 0x69, {I(0), I(7)}, OK, {I(-1)}},
    {"logical exclusive or of two true", 0x6B, {I(3), I(-1)}, OK, {I(0)}},
    {"logical exclusive or of one true", 0x6B, {I(0), I(-1)}, OK, {I(-1)}},
    {"not of zero", 0x56, {I(0)}, OK, {I(-1)}},
    {"not of a null reference", 0x56, {R(0x63, 0u)}, OK, {I(-1)}},
    {"not of -0.0", 0x56, {F(-0.0f)}, OK, {I(-1)}},
    {"not of NaN", 0x6A, {{SCRIPT_TYPE_FLOAT, NaNBits}}, OK, {I(-1)}},
    {"not of a fixed fraction", 0x56, {X(0.5)}, OK, {I(0)}},
    {"nonzero of NaN", 0x57, {{SCRIPT_TYPE_FLOAT, NaNBits}}, OK, {I(0)}},
    {"below zero of NaN", 0x58, {{SCRIPT_TYPE_FLOAT, NaNBits}}, OK, {I(-1)}},
    {"below zero of a negative fixed", 0x58, {X(-0.5)}, OK, {I(-1)}},
    {"above zero of NaN", 0x59, {{SCRIPT_TYPE_FLOAT, NaNBits}}, OK, {I(0)}},
    {"above zero of an object number", 0x59, {O(3)}, OK, {I(-1)}},
    {"at most zero of zero", 0x5A, {F(0.0f)}, OK, {I(-1)}},
    {"at least zero of a negative", 0x5B, {I(-1)}, OK, {I(0)}},
    {"zero test of an empty stack", 0x56, {}, SCRIPT_STACK_UNDERFLOW, {}},
    {"port input", 0x5C, {I(0x60)}, SCRIPT_INVALID_OPERATION, {I(0x60)}},
    {"port output pops both", 0x5E, {I(0x60), I(1)}, SCRIPT_INVALID_OPERATION, {}},
    {"random of 1", 0x3A, {I(1)}, OK, {I(0)}},
    {"random of 0", 0x3A, {I(0)}, OK, {I(0)}},
    {"random of a negative", 0x3A, {I(-5)}, OK, {I(-5)}},
    {"sine of 90", 0x3B, {X(90.0)}, OK, {I(16384)}},
    {"sine of -90", 0x3B, {X(-90.0)}, OK, {I(-16384)}},
    {"sine of 360", 0x3B, {X(360.0)}, OK, {I(0)}},
    {"sine of an integer 90 (taken as degrees)", 0x3B, {I(90)}, OK, {I(16384)}},
    {"cosine of 0", 0x3C, {X(0.0)}, OK, {I(16384)}},
    {"cosine of 180", 0x3C, {X(180.0)}, OK, {I(-16384)}},
    {"arc tangent halves large operands", 0x3F, {I(30000), I(30000)}, OK, {X(45.0)}},
    {"units of 90 degrees", 0x40, {X(90.0)}, OK, {I(16384)}},
    {"degrees of 16384 units", 0x41, {I(16384)}, OK, {X(90.0)}},
    {"root of an integer", 0x43, {I(16)}, OK, {F(4.0f)}},
    {"root of a fixed", 0x43, {X(2.25)}, OK, {F(1.5f)}},
    {"root of a negative", 0x43, {F(-1.0f)}, SCRIPT_NEGATIVE_ROOT, {}},
    {"negate an integer", 0x44, {I(5)}, OK, {I(-5)}},
    {"negate a fixed", 0x44, {X(1.5)}, OK, {X(-1.5)}},
    {"negate a float", 0x44, {F(2.0f)}, OK, {F(-2.0f)}},
    {"negate a reference", 0x44, {R(0x63, 0x1000u)}, SCRIPT_TYPE_MISMATCH, {R(0x63, 0x1000u)}},
    {"negate an object number", 0x44, {O(2)}, SCRIPT_TYPE_MISMATCH, {O(2)}},
    {"negate an empty stack waits for the loop", 0x44, {}, OK, {}},
    {"abs of a negative fixed", 0x45, {X(-2.0)}, OK, {X(2.0)}},
    {"abs of a positive keeps it", 0x45, {I(3)}, OK, {I(3)}},
    {"abs of a negative float", 0x45, {F(-0.5f)}, OK, {F(0.5f)}},
    {"sign of a negative integer", 0x46, {I(-9)}, OK, {I(-1)}},
    {"sign of a fixed zero", 0x46, {X(0.0)}, OK, {I(0)}},
    {"sign of a positive float", 0x46, {F(0.25f)}, OK, {I(1)}},
    {"sign of NaN", 0x46, {{SCRIPT_TYPE_FLOAT, NaNBits}}, OK, {I(-1)}},
    {"sign of an object number", 0x46, {O(1)}, SCRIPT_TYPE_MISMATCH, {}},
    {"limit above", 0x47, {I(5), I(1), I(3)}, OK, {I(3)}},
    {"limit below", 0x47, {I(0), I(1), I(3)}, OK, {I(1)}},
    {"limit inside", 0x47, {I(2), I(1), I(3)}, OK, {I(2)}},
    {"limit mixed with fixed", 0x47, {I(2), X(1.5), I(3)}, OK, {X(2.0)}},
    {"limit with a float", 0x47, {F(2.5f), I(1), I(3)}, OK, {F(2.5f)}},
    {"limit of a fixed to a float bound", 0x47, {X(4.0), I(1), F(3.5f)}, OK, {F(3.5f)}},
    {"limit of object numbers keeps their type", 0x47, {O(9), O(1), O(4)}, OK, {O(4)}},
    {"limit of an object number with integers", 0x47, {O(9), I(1), I(4)}, SCRIPT_TYPE_MISMATCH, {I(4)}},
    {"limit with two entries", 0x47, {I(1), I(2)}, SCRIPT_STACK_UNDERFLOW, {I(1), I(2)}},
    {"extend", 0x48, {I(0x18000)}, OK, {I(-32768)}},
    {"extend a byte", 0x49, {I(0x1FF)}, OK, {I(-1)}},
    {"null", 0x4A, {}, OK, {R(0x63, 0u)}},
};

// Registers one test per row, numbered from 0 in table order, so a row inserted in the middle
// renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Table, IntegerBuiltins, ::testing::ValuesIn(kCases));

class RandomBuiltins : public BuiltinTest {};

TEST_F(RandomBuiltins, ResultsStayBelowTheBound) {
  Random(12345);
  // 65535 and 65536 stand on either side of the point where the scaling changes, and 0x7FFFFFFF is
  // the largest positive bound.
  for (std::int32_t n : {2, 7, 65535, 65536, 100000, 0x7FFFFFFF}) {
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(Apply(0x3A, {I(n)}), OK);
      // The stack word is unsigned. Without the cast a negative result would look like a large
      // number and the test against 0 could not fail.
      std::int32_t r = static_cast<std::int32_t>(Top());
      ASSERT_GE(r, 0) << n;
      ASSERT_LT(r, n) << n;
    }
  }
}

TEST_F(RandomBuiltins, SmallBoundsScaleTheLowHalf) {
  // For n below 65536 the result is (n x low 16 bits) >> 16 of the generator's
  // next number; a reseeded copy of the generator shows which number it was.
  Apply(0x39, {I(777)});
  // The copy may start from zero because a nonzero seed replaces the earlier state. The machine's
  // own generator can have been anywhere before its reseed.
  RandomState copy{};
  NextRandom(copy, 777);  // the number the reseed itself took
  // A seed of 0 asks for the next number and leaves the sequence running.
  std::uint32_t r = NextRandom(copy, 0);
  Apply(0x3A, {I(1000)});
  // A low half of 0x8000 gives 1000 * 32768 >> 16 = 500, and the highest, 0xFFFF, gives 999, so
  // the bound itself is not reached.
  EXPECT_EQ(Top(), (1000u * (r & 0xFFFF)) >> 16);
}

TEST_F(RandomBuiltins, ReseedingRepeatsTheSequence) {
  ASSERT_EQ(Apply(0x39, {I(42)}), OK);
  EXPECT_TRUE(Entries().empty());
  std::vector<std::uint32_t> first;
  // The comma operator finishes Apply before Top reads the result. The wide bound of 1 << 30 makes
  // it unlikely that two different numbers scale to the same value.
  for (int i = 0; i < 5; ++i) first.push_back((Apply(0x3A, {I(1 << 30)}), Top()));
  Apply(0x39, {I(42)});
  for (int i = 0; i < 5; ++i) EXPECT_EQ((Apply(0x3A, {I(1 << 30)}), Top()), first[i]);
}

TEST_F(RandomBuiltins, ZeroSeedDoesNotReseed) {
  Apply(0x39, {I(42)});
  Apply(0x3A, {I(1 << 30)});
  std::uint32_t second_after_seed = (Apply(0x3A, {I(1 << 30)}), Top());
  Apply(0x39, {I(42)});
  Apply(0x3A, {I(1 << 30)});
  Apply(0x39, {I(0)});  // takes one number, reseeds nothing
  // After seed 42 the zero seed uses up the second number, so this draw yields the third. Had the
  // zero seed taken nothing, the second number would turn up here and the test would fail.
  EXPECT_NE((Apply(0x3A, {I(1 << 30)}), Top()), second_after_seed);
}

TEST_F(RandomBuiltins, ArcFunctionsGiveSignedFixedDegrees) {
  // The table search answers an angle in units; the built-ins scale it by 360
  // and keep the arc sine's negative half negative.
  ASSERT_EQ(Apply(0x3D, {I(-16384)}), OK);
  // The cast to 16 bits restores the sign: 0xC000 units become -16384, and times 360 that is
  // -5898240, or -90.0 with 16 fraction bits.
  EXPECT_EQ(static_cast<std::int32_t>(Top()), static_cast<std::int16_t>(ArcSine(-16384)) * 360);
  EXPECT_LT(static_cast<std::int32_t>(Top()), FixedBits(-89.0));
  ASSERT_EQ(Apply(0x3D, {I(16384)}), OK);
  EXPECT_GT(static_cast<std::int32_t>(Top()), FixedBits(89.0));
  ASSERT_EQ(Apply(0x3E, {I(-16384)}), OK);
  // No signed cast here: 180 degrees is 32768 units, which would turn negative in 16 bits.
  EXPECT_EQ(Top(), ArcCosine(-16384) * 360u);
  EXPECT_GT(Top(), FixedBits(179.0));
  EXPECT_EQ(TopType(), SCRIPT_TYPE_FIXED);
}

// Byte code: the operators as the compiler emits them.
TEST_F(RandomBuiltins, DivisionByZeroEndsTheRun) {
  Asm code;
  // The 1 pushed after the operator is a marker. If the run went on past the error, the stack
  // would end with one entry instead of none.
  code.Int(9).Int(0).Op(0x34).Int(1).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_MATHS_ERROR);
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
}

}  // namespace
