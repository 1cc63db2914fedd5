/*
 * Exercises the script machine's value stack through its pushes and its typed pops. A test pushes
 * a type with 32 raw bits, pops it under a requested type, then compares the result, the status
 * and the depth. The machine is global and a failure stays in its status, so tests set
 * SCRIPT_RUNNING before the pops they judge. A refused conversion differs by pop: the value and
 * float pops still hand the bits back, the string pop gives 0.
 */
#include <cmath>
#include <limits>

#include "platform/low_arena.h"
#include "script/tests/script_test_support.h"

namespace {

class ScriptValues : public ScriptTest {
 protected:
  // Pushes one entry and pops it with the request.
  std::uint32_t Convert(std::uint16_t type, std::uint32_t value, std::int16_t request) {
    // Cleared for each conversion, as a status left by the case before would otherwise be read as
    // this one's.
    ScriptMachine.status = SCRIPT_RUNNING;
    PushScriptValue(type, value);
    return PopScriptValue(request);
  }
};

struct PopCase {
  const char* what;
  std::uint16_t type;
  std::uint32_t value;
  std::int16_t request;
  // Checked on a mismatch too: the raw value then comes back unconverted beside the error status.
  std::uint32_t expected;
  std::int16_t status;
};

TEST_F(ScriptValues, PopConvertsByTheRequestedType) {
  // Fixed values carry 16 fraction bits. 0xFFFF8000 is -0.5, and dropping the fraction by rounding
  // down gives -1, while float -1.9 is cut toward zero and also gives -1. 40000 * 65536 passes the
  // signed range, so its bits 0x9C400000 read as negative. A float that no 32-bit integer can
  // hold, NaN included, gives 0x80000000.
  const PopCase cases[] = {
      {"integer as integer", 0, 5, 0, 5, SCRIPT_RUNNING},
      {"any request", 0x63, 0x1234, -1, 0x1234, SCRIPT_RUNNING},
      {"fixed -0.5 to integer rounds down", 3, 0xFFFF8000u, 0, 0xFFFFFFFFu, SCRIPT_RUNNING},
      {"fixed 2.75 to integer", 3, FixedBits(2.75), 0, 2, SCRIPT_RUNNING},
      {"integer 40000 to fixed wraps", 0, 40000, 3, 0x9C400000u, SCRIPT_RUNNING},
      {"float 1.9 to integer", 4, FloatBitsOf(1.9f), 0, 1, SCRIPT_RUNNING},
      {"float -1.9 to integer", 4, FloatBitsOf(-1.9f), 0, 0xFFFFFFFFu, SCRIPT_RUNNING},
      {"float 2.5 to fixed", 4, FloatBitsOf(2.5f), 3, 0x28000, SCRIPT_RUNNING},
      {"float -0.7 to fixed truncates toward zero", 4, FloatBitsOf(-0.7f), 3,
       static_cast<std::uint32_t>(static_cast<std::int32_t>(-0.7f * 65536.0)), SCRIPT_RUNNING},
      {"huge float to integer", 4, FloatBitsOf(3e10f), 0, 0x80000000u, SCRIPT_RUNNING},
      {"NaN to integer", 4, FloatBitsOf(std::numeric_limits<float>::quiet_NaN()), 0, 0x80000000u,
       SCRIPT_RUNNING},
      {"text for a writable char request", 0x40, 0x1000, 0x60, 0x1000, SCRIPT_RUNNING},
      {"read-only short for writable short", 0x41, 0x2000, 0x61, 0x2000, SCRIPT_RUNNING},
      {"text as integer is a mismatch", 0x40, 0x1000, 0, 0x1000, SCRIPT_TYPE_MISMATCH},
      {"object number as integer is a mismatch", 1, 7, 0, 7, SCRIPT_TYPE_MISMATCH},
      {"integer as object is a mismatch", 0, 7, 1, 7, SCRIPT_TYPE_MISMATCH},
      {"integer is not converted to float", 0, 7, 4, 7, SCRIPT_TYPE_MISMATCH},
      {"writable for read-only is a mismatch", 0x61, 9, 0x41, 9, SCRIPT_TYPE_MISMATCH},
  };
  for (const PopCase& c : cases) {
    EXPECT_EQ(Convert(c.type, c.value, c.request), c.expected) << c.what;
    EXPECT_EQ(ScriptMachine.status, c.status) << c.what;
    // The entry is consumed even on a mismatch, so a refused pop leaves the stack balanced.
    EXPECT_EQ(ScriptMachine.valueDepth, 0) << c.what;
  }
}

TEST_F(ScriptValues, PopFloatConvertsIntegersAndFixedForAFloatRequest) {
  ScriptMachine.status = SCRIPT_RUNNING;
  PushScriptValue(0, static_cast<std::uint32_t>(-3));
  EXPECT_EQ(PopScriptFloat(4), -3.0);
  PushScriptValue(3, FixedBits(1.5));
  EXPECT_EQ(PopScriptFloat(4), 1.5);
  PushScriptValue(4, FloatBitsOf(0.25f));
  EXPECT_EQ(PopScriptFloat(4), 0.25);
  EXPECT_EQ(ScriptMachine.status, SCRIPT_RUNNING);
  // The mismatch comes last because the status would stay set for the checks before it. The
  // object's bits are still read as a float, hence 2.0 beside the error.
  PushScriptValue(1, FloatBitsOf(2.0f));
  EXPECT_EQ(PopScriptFloat(4), 2.0);
  EXPECT_EQ(ScriptMachine.status, SCRIPT_TYPE_MISMATCH);
}

TEST_F(ScriptValues, PopStringIgnoresTheUnsignedAndWritableDifferences) {
  // Types that differ just in bits 0x08 and 0x20 pass for one another, so 0x48 and 0x60 satisfy a
  // request for 0x40, but 0x41 does not. An integer passes when it is 0, as a null address, and
  // request -1 takes the entry whatever its type.
  struct Case {
    std::uint16_t type;
    std::uint32_t address;
    std::int16_t request;
    bool passes;
  } cases[] = {
      {0x40, 0x100, 0x40, true},   {0x48, 0x100, 0x40, true},  {0x60, 0x100, 0x40, true},
      {0x40, 0x100, 0x60, true},   {0x68, 0x100, 0x60, true},  {0x41, 0x100, 0x40, false},
      {0x00, 0x100, 0x40, false},  {0x00, 0, 0x40, true},      {0x43, 0x100, -1, true},
  };
  for (const Case& c : cases) {
    ScriptMachine.status = SCRIPT_RUNNING;
    PushScriptValue(c.type, c.address);
    std::uint32_t got = PopScriptString(c.request);
    EXPECT_EQ(got, c.passes ? c.address : 0u) << std::hex << c.type << " " << c.request;
    // The integer 0 row passes with address 0, the same value a refusal gives, so the status alone
    // tells the two apart.
    EXPECT_EQ(ScriptMachine.status, c.passes ? SCRIPT_RUNNING : SCRIPT_TYPE_MISMATCH)
        << std::hex << c.type << " " << c.request;
  }
}

TEST_F(ScriptValues, PopFromAnEmptyStackReportsUnderflowAndReadsNothing) {
  ScriptMachine.status = SCRIPT_RUNNING;
  EXPECT_EQ(PopScriptValue(0), 0u);
  EXPECT_EQ(ScriptMachine.status, SCRIPT_STACK_UNDERFLOW);
  // The depth drops below the bottom even though nothing was read, and the next push merely brings
  // it back to 0.
  EXPECT_EQ(ScriptMachine.valueDepth, -1);
  // A push below the bottom stores nothing and the underflow stays reported.
  PushScriptValue(0, 5);
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
  EXPECT_EQ(ScriptMachine.status, SCRIPT_STACK_UNDERFLOW);
}

TEST_F(ScriptValues, PushBeyondTheSpareRoomIsRefused) {
  ScriptMachine.status = SCRIPT_RUNNING;
  // Fills the stack to its last permitted entry; the push after the loop is the first one refused,
  // and it leaves the depth where it was.
  for (int i = 0; i < SCRIPT_VALUE_STACK_ROOM; ++i) PushScriptValue(0, i);
  EXPECT_EQ(ScriptMachine.status, SCRIPT_RUNNING);
  PushScriptValue(0, 99);
  EXPECT_EQ(ScriptMachine.status, SCRIPT_STACK_OVERFLOW);
  EXPECT_EQ(ScriptMachine.valueDepth, SCRIPT_VALUE_STACK_ROOM);
}

TEST_F(ScriptValues, PopObjectAttributeGivesNullForMissingObjectsAndRecords) {
  AddObject(3);
  std::uint8_t* text = Record(13, {'h', 'i', 0});
  // Object 4 gets the text record in slot 13 and object 3 none, which separates a missing record
  // from a missing object. Both give null without an error status.
  SetSlot(4, 13, text);
  RemoveObject(5);  // deleted
  struct Case {
    std::uint16_t type;
    std::uint32_t object;
    std::int16_t slot;
    std::uint8_t* expected;
    std::int16_t status;
  } cases[] = {
      {1, 4, 13, text, SCRIPT_RUNNING},
      {1, 3, 13, nullptr, SCRIPT_RUNNING},   // no text record
      {1, 5, 0, nullptr, SCRIPT_RUNNING},    // deleted
      {1, 32700, 0, nullptr, SCRIPT_RUNNING},
      {0, 4, 13, text, SCRIPT_TYPE_MISMATCH},  // an integer is used as given
  };
  for (const Case& c : cases) {
    ScriptMachine.status = SCRIPT_RUNNING;
    PushScriptValue(c.type, c.object);
    EXPECT_EQ(PopObjectAttribute(c.slot), c.expected) << c.object;
    EXPECT_EQ(ScriptMachine.status, c.status) << c.object;
  }
}

}  // namespace
