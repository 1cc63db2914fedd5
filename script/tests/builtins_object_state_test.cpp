// The state built-ins: trigger bits, object flags, layers, picks and `wait`.
#include "platform/tick.h"
#include "engine/frame_cycle.h"
#include "engine/steering_commands.h"
#include "script/tests/object_builtin_world.h"
#include "world/layers.h"

namespace {

// Root 0 holds 1, 2 and 5; 2 (with a motion record) holds 3 and 6; 3 holds 4.
std::vector<TestObject> StateWorld() {
  TestObject four = Solid(4, {1, 1, 1}, {2, 2, 2});
  TestObject three = Solid(3, {5, 5, 5}, {4, 4, 4});
  three.children = {four};
  TestObject two = Solid(2, {100, 10, 100}, {20, 20, 20});
  // 2 is the one object here with a motion record, so 5 can stand for the case of an object that
  // exists but lacks the record.
  two.records = {MotionRecordBytes()};
  two.children = {three, Solid(6, {0, 0, 0}, {2, 2, 2})};
  return {WorldRoot({Solid(1, {0, 0, 0}, {1000, 10, 1000}), two, Solid(5, {500, 10, 500}, {10, 10, 10})})};
}

using StateBuiltins = ObjectBuiltins;

// One setter case. The whole flag word is given before and after, so a change to an unrelated bit
// fails the test as well.
struct FlagChange {
  const char* name;
  std::uint16_t opcode;
  std::uint32_t before;
  std::uint32_t after;
};

TEST_F(StateBuiltins, SettersChangeOnlyTheirBit) {
  // This bit belongs to none of the setters and has to survive them all.
  const std::uint32_t other = 0x00000001;
  // Each case starts in the opposite state, so a setter that did nothing would fail. Some names
  // run against their bit: couple and vis clear one, while decouple and invis set it.
  const FlagChange cases[] = {
      {"auto", 0x0D0, other, other | 0x08000000},     {"manual", 0x0D1, other | 0x08000000, other},
      {"couple", 0x0D3, other | 0x01000000, other},   {"decouple", 0x0D4, other, other | 0x01000000},
      {"kill", 0x0D6, other, other | 0x20000000},     {"unkill", 0x0D7, other | 0x20000000, other},
      {"vis", 0x0D9, other | 0x80000000, other},      {"invis", 0x0DA, other, other | 0x80000000},
      {"togvis on", 0x0DC, other, other | 0x80000000}, {"togvis off", 0x0DC, other | 0x80000000, other},
      {"stop", 0x0DD, other, other | 0x10000000},     {"restart", 0x0DE, other | 0x10000000, other},
      {"stopc", 0x0E0, other, other | 0x00400000},    {"restartc", 0x0E1, other | 0x00400000, other},
      {"stopa", 0x0E3, other, other | 0x00200000},    {"restarta", 0x0E4, other | 0x00200000, other},
      {"tang", 0x2BB, other, other | 0x00004000},     {"intang", 0x2BC, other | 0x00004000, other},
  };
  Build(StateWorld());
  for (const FlagChange& c : cases) {
    SCOPED_TRACE(c.name);
    W().SetFlags(5, c.before);
    EXPECT_EQ(Run(CallWith(c.opcode, {Obj(5)})), SCRIPT_STOPPED);
    EXPECT_EQ(W().Flags(5), c.after);
    EXPECT_EQ(ScriptMachine.valueDepth, 0);
    // A missing object is nothing to do.
    EXPECT_EQ(Run(CallWith(c.opcode, {Obj(40)})), SCRIPT_STOPPED);
    // A number far above the highest in this world, 6, must end as quietly as 40 does.
    EXPECT_EQ(Run(CallWith(c.opcode, {Obj(32000)})), SCRIPT_STOPPED);
  }
}

// One test case: the flag word to plant, and the answer as a plain bool that Truth turns into the
// script's value.
struct FlagTest {
  const char* name;
  std::uint16_t opcode;
  std::uint32_t flags;
  bool expected;
};

TEST_F(StateBuiltins, TestsAnswerTrueOrFalseAndFalseForMissingObjects) {
  // coupled? and vis? answer true when their bit is clear, the others when it is set. The case for
  // astop? with the bit of cstop? checks that the two neighbouring bits are not mixed up.
  const FlagTest cases[] = {
      {"auto? set", 0x0D2, 0x08000000, true},     {"auto? clear", 0x0D2, 0, false},
      {"coupled? clear", 0x0D5, 0, true},         {"coupled? decoupled", 0x0D5, 0x01000000, false},
      {"dead? set", 0x0D8, 0x20000000, true},     {"dead? clear", 0x0D8, 0, false},
      {"vis? visible", 0x0DB, 0, true},           {"vis? hidden", 0x0DB, 0x80000000, false},
      {"stopped? set", 0x0DF, 0x10000000, true},  {"stopped? clear", 0x0DF, 0, false},
      {"cstop? set", 0x0E2, 0x00400000, true},    {"astop? set", 0x0E5, 0x00200000, true},
      {"astop? other", 0x0E5, 0x00400000, false}, {"tang? set", 0x2BD, 0x00004000, true},
  };
  Build(StateWorld());
  for (const FlagTest& c : cases) {
    SCOPED_TRACE(c.name);
    W().SetFlags(5, c.flags);
    EXPECT_EQ(Result(c.opcode, {Obj(5)}), Entry(SCRIPT_TYPE_INTEGER, Truth(c.expected)));
    // For coupled? and vis? a flag word of 0 means true, so a missing object cannot be treated as
    // one without flags. It needs its own path to false.
    EXPECT_EQ(Result(c.opcode, {Obj(41)}).second, 0u);
  }
}

TEST_F(StateBuiltins, TogvisTwiceLeavesTheObjectAsItWas) {
  Build(StateWorld());
  // The top bit is clear here, so the first call gives 0x92345678 and the second takes the bit
  // away again. The other bits are mixed to show any that get lost.
  W().SetFlags(5, 0x12345678);
  Asm code;
  code.Object(5);
  // The object is pushed again because the first call has already taken its argument off the
  // stack.
  Call(code, 0x0DC).Object(5);
  Call(code, 0x0DC).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(W().Flags(5), 0x12345678u);
}

TEST_F(StateBuiltins, SettrigThenActivateGivesTrueOnce) {
  Build(StateWorld());
  // settrig takes the number first and the object last, while trig? and activate take them the
  // other way round. Bit 3 gives 1 << 3 = 8.
  EXPECT_EQ(Run(CallWith(0x0CD, {Num(3), Obj(5)})), SCRIPT_STOPPED);
  EXPECT_EQ(W().Triggers(5), 8);
  EXPECT_EQ(Result(0x0C8, {Obj(5), Num(8)}).second, Truth(true));   // trig?
  // trig? takes a mask and not a bit number: 8 matches bit 3, while 7 covers bits 0 to 2 and finds
  // nothing. It leaves the word alone, so activate can still find the bit.
  EXPECT_EQ(Result(0x0C8, {Obj(5), Num(7)}).second, Truth(false));
  EXPECT_EQ(Result(0x0C9, {Obj(5), Num(3)}).second, Truth(true));   // activate
  // The first activate cleared the bit as it answered, so a trigger is used up by the first script
  // that asks for it.
  EXPECT_EQ(Result(0x0C9, {Obj(5), Num(3)}).second, Truth(false));
  EXPECT_EQ(W().Triggers(5), 0);
}

TEST_F(StateBuiltins, TriggerNumbersWrapAtThirtyTwoAndHighNumbersNameNoBit) {
  Build(StateWorld());
  EXPECT_EQ(Run(CallWith(0x0CD, {Num(35), Obj(5)})), SCRIPT_STOPPED);  // 35 & 31 = 3
  EXPECT_EQ(W().Triggers(5), 8);
  // The trigger word has 16 bits, so 1 << 20 falls outside it and changes nothing. If numbers
  // wrapped at sixteen, 20 would set bit 4 and the word would become 24.
  EXPECT_EQ(Run(CallWith(0x0CD, {Num(20), Obj(5)})), SCRIPT_STOPPED);  // no bit 20
  EXPECT_EQ(W().Triggers(5), 8);
  EXPECT_EQ(Result(0x0C9, {Obj(5), Num(20)}).second, Truth(false));
  EXPECT_EQ(Run(CallWith(0x0CE, {Obj(5), Num(3)})), SCRIPT_STOPPED);  // clrtrig
  EXPECT_EQ(W().Triggers(5), 0);
}

TEST_F(StateBuiltins, HitTestTakesTheCollisionBitOnce) {
  Build(StateWorld());
  // Bit 15 is the collision bit that hit? takes. Bit 0 is an ordinary trigger that must still be
  // there afterwards.
  WriteU16LE(W().object(2) + OBJECT_TRIGGERS, 0x8001);
  EXPECT_EQ(Result(0x0CB, {Obj(2)}).second, Truth(true));
  EXPECT_EQ(Result(0x0CB, {Obj(2)}).second, Truth(false));
  EXPECT_EQ(W().Triggers(2), 1);
  EXPECT_EQ(Result(0x0CB, {Obj(55)}).second, Truth(false));
}

TEST_F(StateBuiltins, ActchildFindsAndClearsTheBitBelowButNotInSiblings) {
  Build(StateWorld());
  WriteU16LE(W().object(4) + OBJECT_TRIGGERS, 0x0001);  // grandchild of 2
  WriteU16LE(W().object(6) + OBJECT_TRIGGERS, 0x0001);  // child of 2, sibling of 3
  WriteU16LE(W().object(5) + OBJECT_TRIGGERS, 0x0001);  // sibling of 2
  // One call clears the bit in both 4 and 6, so the search does not stop at its first find. 5
  // keeps its bit because it lies beside 2, not below it.
  EXPECT_EQ(Result(0x144, {Obj(2), Num(0)}).second, Truth(true));
  EXPECT_EQ(W().Triggers(4), 0);
  EXPECT_EQ(W().Triggers(6), 0);
  EXPECT_EQ(W().Triggers(5), 1);
  EXPECT_EQ(Result(0x144, {Obj(2), Num(0)}).second, Truth(false));
  EXPECT_EQ(Result(0x144, {Obj(50), Num(0)}).second, Truth(false));
}

TEST_F(StateBuiltins, AttrTestAnswersOneOrZero) {
  Build(StateWorld());
  EXPECT_EQ(Result(0x0CA, {Obj(2), Num(SLOT_MOTION)}).second, 1u);
  EXPECT_EQ(Result(0x0CA, {Obj(5), Num(SLOT_MOTION)}).second, 0u);
  EXPECT_EQ(Result(0x0CA, {Obj(5), Num(0)}).second, 1u);
  // Slot numbers come from the script as 32-bit values, so one below zero and one too large for 16
  // bits both have to answer 0 instead of reaching a record.
  EXPECT_EQ(Result(0x0CA, {Obj(5), Num(-1)}).second, 0u);
  EXPECT_EQ(Result(0x0CA, {Obj(5), Num(70000)}).second, 0u);
  EXPECT_EQ(Result(0x0CA, {Obj(44), Num(0)}).second, 0u);
}

TEST_F(StateBuiltins, HitReferencesReachTheMotionRecordOrAreNull) {
  Build(StateWorld());
  W().SetM16(2, MOTION_HIT_OBJECT, 5);
  W().SetM16(2, MOTION_HIT_CUBE, 3);
  auto [type, address] = Result(0x0C6, {Obj(2)});
  EXPECT_EQ(type, 0x61);
  EXPECT_EQ(ReadU16LE(Target(address)), 5);
  // The reference points into the motion record and not at a copy, so a script that keeps it sees
  // later contacts.
  EXPECT_EQ(Target(address), W().motion(2) + MOTION_HIT_OBJECT);
  auto cube = Result(0x0C7, {Obj(2)});
  EXPECT_EQ(ReadU16LE(Target(cube.second)), 3);
  // 5 has no motion record and 60 does not exist. The script gets a typed null in both cases and
  // no error.
  EXPECT_EQ(Result(0x0C6, {Obj(5)}), Entry(0x61, 0));
  EXPECT_EQ(Result(0x0C7, {Obj(60)}), Entry(0x61, 0));
}

TEST_F(StateBuiltins, LayerIsAReadOnlyReferenceAndSetlayerChangesOnlyValidLayers) {
  Build(StateWorld());
  WriteU16LE(W().object(5) + OBJECT_LAYER, 17);
  auto [type, address] = Result(0x0E7, {Obj(5)});
  EXPECT_EQ(type, 0x41);
  EXPECT_EQ(ReadU16LE(Target(address)), 17);
  EXPECT_EQ(Result(0x0E7, {Obj(61)}), Entry(0x41, 0));

  // The hidden layers are global state, so they are cleared first to make the exact word below
  // predictable.
  std::memset(LayerBits, 0, sizeof LayerBits);
  EXPECT_EQ(Run(CallWith(0x0E6, {Num(17), Num(0)})), SCRIPT_STOPPED);
  EXPECT_TRUE(LayerHidden(17));
  // A set bit means hidden, with 16 layers to a word: layer 17 is word 17 / 16 = 1, bit 17 % 16 =
  // 1, which has the value 2.
  EXPECT_EQ(LayerBits[1], 2);
  // Any nonzero second argument, such as 5 here, shows the layer again.
  EXPECT_EQ(Run(CallWith(0x0E6, {Num(17), Num(5)})), SCRIPT_STOPPED);
  EXPECT_FALSE(LayerHidden(17));
  // The 16 words hold layers 0 to 255. Layer 300 would land in word 18 and -1 before the start, so
  // both calls must leave the words as they are, without stopping the script with an error.
  std::uint16_t before[16];
  std::memcpy(before, LayerBits, sizeof before);
  EXPECT_EQ(Run(CallWith(0x0E6, {Num(300), Num(0)})), SCRIPT_STOPPED);
  EXPECT_EQ(Run(CallWith(0x0E6, {Num(-1), Num(0)})), SCRIPT_STOPPED);
  EXPECT_EQ(std::memcmp(before, LayerBits, sizeof before), 0);
}

TEST_F(StateBuiltins, ActobjGivesTheStationsPickOnce) {
  // The station number is global, so it is put back at the end for the tests that follow.
  const std::int16_t savedStation = CurrentStation;
  CurrentStation = 2;
  PickedObjects[2] = 7;
  EXPECT_EQ(Result(0x0CF, {}), Entry(SCRIPT_TYPE_OBJECT, 7));
  // Reading the pick empties the station's slot, which is why the second call gives 0.
  EXPECT_EQ(PickedObjects[2], 0);
  EXPECT_EQ(Result(0x0CF, {}).second, 0u);
  CurrentStation = savedStation;
}

TEST_F(StateBuiltins, WaitReturnsAtOnceForZeroAndNegativeTimes) {
  // Read as unsigned, -1 would be a wait of about 49 days, so negative times have to be caught
  // before the wait starts.
  for (std::int32_t ms : {0, -1, -2000000000}) {
    const std::uint32_t start = TickCount();
    EXPECT_EQ(Run(CallWith(0x0CC, {Num(ms)})), SCRIPT_STOPPED);
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    // The bound is wide so that a slow machine does not fail the test.
    EXPECT_LT(TickCount() - start, 1000u);
  }
  const std::uint32_t start = TickCount();
  EXPECT_EQ(Run(CallWith(0x0CC, {Num(30)})), SCRIPT_STOPPED);
  // There is no upper bound here, because a busy system may resume the thread late.
  EXPECT_GE(TickCount() - start, 30u);
}

TEST_F(StateBuiltins, WrongArgumentTypesAreRefused) {
  Build(StateWorld());
  Asm code;
  code.Float(1.5f);
  Call(code, 0x0D6).Op(OP_END);  // kill of a float
  EXPECT_EQ(Run(code), SCRIPT_TYPE_MISMATCH);
  // 1.5 cut to an integer would name object 1, so this checks that the refused call did not kill
  // it all the same.
  EXPECT_EQ(W().Flags(1) & 0x20000000, 0u);
  EXPECT_EQ(Run(CallWith(0x0D6, {})), SCRIPT_STACK_UNDERFLOW);
}

}  // namespace
