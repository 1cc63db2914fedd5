/*
 * Runs the float maths opcodes from one table and checks, for each row, either the single float
 * left on the stack or the error status. Angles are in degrees both ways: FSIN of 90 gives 1,
 * FATAN2 of (1, 0) gives 90.
 */
#include <cmath>

#include "script/tests/builtins_test_support.h"

namespace {

constexpr std::int16_t OK = SCRIPT_RUNNING;
constexpr std::uint16_t POW = 0x160, LOG = 0x161, LOG10 = 0x162, EXP = 0x163, FABS = 0x164;
constexpr std::uint16_t FSIN = 0x165, FCOS = 0x166, FTAN = 0x167, FASIN = 0x168, FACOS = 0x169;
constexpr std::uint16_t FATAN = 0x16E, FATAN2 = 0x16F;
const Entry NaN{SCRIPT_TYPE_FLOAT, 0x7FC00000u};

struct Case {
  std::uint16_t opcode;
  std::vector<Entry> args;
  std::int16_t status;
  float result;  // checked to single precision when the status is OK
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) { *os << "opcode 0x" << std::hex << c.opcode; }

class FloatMaths : public BuiltinTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FloatMaths, ResultOrDomainError) {
  const Case& c = GetParam();
  EXPECT_EQ(Apply(c.opcode, c.args), c.status) << c.opcode;
  // A failed opcode must leave neither its arguments nor a result behind.
  if (c.status != OK) {
    EXPECT_TRUE(Entries().empty()) << c.opcode;
    return;
  }
  ASSERT_EQ(Entries().size(), 1u) << c.opcode;
  EXPECT_EQ(TopType(), SCRIPT_TYPE_FLOAT);
  // The bound is relative plus absolute: about 0.00018 for 180, and never below 1e-6 for results
  // near 0.
  EXPECT_NEAR(FloatOf(Top()), c.result, std::fabs(c.result) * 1e-6f + 1e-6f) << c.opcode;
}

// Unlike std::pow, POW refuses 0 to the power 0; a negative base passes only with the whole
// exponent here.
const Case kCases[] = {
    {POW, {I(2), F(0.5f)}, OK, 1.4142135f},
    {POW, {F(-8.0f), F(1.0f / 3.0f)}, SCRIPT_MATHS_ERROR, 0},
    {POW, {I(0), I(0)}, SCRIPT_MATHS_ERROR, 0},
    {POW, {I(-2), I(3)}, OK, -8.0f},
    {POW, {NaN, I(1)}, SCRIPT_MATHS_ERROR, 0},
    {LOG, {F(2.7182817f)}, OK, 1.0f},
    {LOG, {I(0)}, SCRIPT_MATHS_ERROR, 0},
    {LOG10, {X(100.0)}, OK, 2.0f},
    {LOG10, {NaN}, SCRIPT_MATHS_ERROR, 0},
    {EXP, {I(0)}, OK, 1.0f},
    {FABS, {F(-3.5f)}, OK, 3.5f},
    {FSIN, {I(90)}, OK, 1.0f},
    {FCOS, {I(0)}, OK, 1.0f},
    {FTAN, {I(45)}, OK, 1.0f},
    {FASIN, {I(1)}, OK, 90.0f},
    {FASIN, {F(1.5f)}, SCRIPT_MATHS_ERROR, 0},
    {FACOS, {I(-1)}, OK, 180.0f},
    {FACOS, {NaN}, SCRIPT_MATHS_ERROR, 0},
    {FATAN, {I(1)}, OK, 45.0f},
    {FATAN2, {I(1), I(0)}, OK, 90.0f},
    {FATAN2, {I(0), I(-1)}, OK, 180.0f},
};

INSTANTIATE_TEST_SUITE_P(Table, FloatMaths, ::testing::ValuesIn(kCases));

}  // namespace
