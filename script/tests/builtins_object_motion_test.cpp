// Motion built-ins: jumps and moves, with the collision step for objects with
// a motion record, and what objects stand on.
#include "script/tests/object_builtin_world.h"

namespace {

// The root holds 1 (a mover), 2 (a wall in its way), 3 (static) and 4 (an
// absolute object without records); 5 and 6 follow the root at the top level.
std::vector<TestObject> MotionBuiltinWorld() {
  TestObject one = Solid(1, {0, 0, 0}, {10, 10, 10});
  one.records = {MotionRecordBytes()};
  // The wall spans z from -40 to 60 and y from 0 to 100, so a mover 10 wide that starts at the
  // origin meets it head on. Its near side is at x = 50, which makes 40 the furthest x that 1 can
  // reach.
  TestObject two = Solid(2, {50, 0, -40}, {10, 100, 100});
  two.records = {MotionRecordBytes()};
  TestObject four = Solid(4, {300, 0, 0}, {10, 10, 10});
  four.options = OPTION_ABSOLUTE;
  TestObject five = Solid(5, {0, 500, 0}, {1, 1, 1});
  // 5 and 6 need motion records because the word that says what an object stands on is a field of
  // that record.
  five.records = {MotionRecordBytes()};
  TestObject six = Solid(6, {0, 600, 0}, {1, 1, 1});
  six.records = {MotionRecordBytes()};
  return {WorldRoot({one, two, Solid(3, {200, 0, 0}, {10, 10, 10}), four}), five, six};
}

class MotionBuiltins : public ObjectBuiltins {
 protected:
  void SetUp() override {
    ObjectBuiltins::SetUp();
    Build(MotionBuiltinWorld());
    // These fields are set after Build, since they are written into the records of the world that
    // Build has just made.
    W().SetM32(1, MOTION_TYPE, MOTION_ACTIVE);
    W().SetM16(1, MOTION_COUPLED, 0xFFFF);
  }
  std::array<std::int32_t, 3> Place3(int n) { return {W().Position(n, 0), W().Position(n, 1), W().Position(n, 2)}; }
};

using P = std::array<std::int32_t, 3>;

TEST_F(MotionBuiltins, JumpsAndMovesOfMovableObjects) {
  // A static object stays put under both jumps and moves, while an absolute one obeys them even
  // without a motion record. With a motion record a jump ignores the wall, but a move of 100 ends
  // at 50 - 10 = 40.
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint16_t object;
    P argument;
    P expected;
  } cases[] = {
      {"jumpby static", 0x175, 3, {0, 100, 0}, {200, 0, 0}},
      {"jumpby absolute", 0x175, 4, {1, 2, 3}, {301, 2, 3}},
      {"jumpto absolute", 0x176, 4, {7, 8, 9}, {7, 8, 9}},
      {"moveby without motion record", 0x177, 4, {-1, -2, -3}, {299, -2, -3}},
      {"moveto without motion record", 0x178, 4, {5, 5, 5}, {5, 5, 5}},
      {"moveto static", 0x178, 3, {5, 5, 5}, {200, 0, 0}},
      {"jumpto through the wall", 0x176, 1, {100, 0, 0}, {100, 0, 0}},
      {"moveby into the wall", 0x177, 1, {100, 0, 0}, {40, 0, 0}},
      {"moveto into the wall", 0x178, 1, {100, 0, 0}, {40, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases move 1 and 4, so both go back to their start before each run. Without this, an
    // expected place would depend on the cases before it.
    W().SetPosition(1, {0, 0, 0});
    W().SetPosition(4, {300, 0, 0});
    EXPECT_EQ(Run(CallWith(c.opcode, {Num(c.argument[0]), Num(c.argument[1]), Num(c.argument[2]), Obj(c.object)})),
              SCRIPT_STOPPED);
    EXPECT_EQ(ScriptMachine.valueDepth, 0);
    EXPECT_EQ(Place3(c.object), c.expected);
  }
}

TEST_F(MotionBuiltins, MovetoIntoAWallRecordsTheContactForHitobjAndHitcube) {
  EXPECT_EQ(Run(CallWith(0x178, {Num(100), Num(0), Num(0), Obj(1)})), SCRIPT_STOPPED);
  const auto hit = Result(0x0C6, {Obj(1)});
  EXPECT_EQ(ReadU16LE(Target(hit.second)), 2);
  const auto face = Result(0x0C7, {Obj(1)});
  // The mover came along +x, and this approach is recorded as 1.
  EXPECT_EQ(ReadU16LE(Target(face.second)), 1);
  EXPECT_EQ(Result(0x0CB, {Obj(1)}).second, Truth(true));  // hit?
}

TEST_F(MotionBuiltins, CoordinatesArePoppedAsIntegers) {
  Asm code;
  // Fractions are cut towards zero, not rounded down: 2.5 adds 2 and -3.75 adds -3, which takes
  // (300, 0, 0) to (302, -3, 4).
  code.Fixed(2.5).Float(-3.75f).Int(4).Object(4);
  Call(code, 0x175).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Place3(4), (P{302, -3, 4}));
}

TEST_F(MotionBuiltins, JumpsSaturateInsteadOfWrapping) {
  // The x start is 15 below the largest 32-bit value and the y start is 16 above the smallest, so
  // steps of 100 would overflow both. Each axis has to stop at its own limit.
  W().SetPosition(4, {0x7FFFFFF0, -0x7FFFFFF0, 0});
  EXPECT_EQ(Run(CallWith(0x175, {Num(100), Num(-100), Num(0), Obj(4)})), SCRIPT_STOPPED);
  EXPECT_EQ(Place3(4), (P{0x7FFFFFFF, -0x7FFFFFFF - 1, 0}));
}

TEST_F(MotionBuiltins, DiscardedCoordinatesMustBeIntegers) {
  // 3 exists but is static, and 90 does not exist. In both cases the three coordinates must still
  // come off the stack, or they would be left for the next operation.
  for (std::uint16_t object : {std::uint16_t{3}, std::uint16_t{90}}) {
    SCOPED_TRACE(object);
    EXPECT_EQ(Run(CallWith(0x177, {Num(1), Num(2), Num(3), Obj(object)})), SCRIPT_STOPPED);
    EXPECT_EQ(ScriptMachine.valueDepth, 0);
    Asm code;
    // 2.0 is a whole number, but its entry has the fixed type. When the coordinates are thrown
    // away nothing converts them, so the type alone decides and the script ends with an error.
    code.Int(1).Fixed(2.0).Int(3).Object(object);
    Call(code, 0x175).Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_TYPE_MISMATCH);
  }
  // A missing object does not shorten the argument list: with one coordinate in place of three,
  // the pops run out.
  EXPECT_EQ(Run(CallWith(0x175, {Num(1), Obj(90)})), SCRIPT_STACK_UNDERFLOW);
}

TEST_F(MotionBuiltins, MotionRecordReferences) {
  struct Case {
    std::uint16_t opcode;
    std::uint16_t type;
    std::size_t field;
  } cases[] = {{0x16A, 0x61, MOTION_GROUND_VELOCITY}, {0x16B, 0x49, MOTION_OBJECT_ON - 2}, {0x16C, 0x49, MOTION_OBJECT_ON}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    const auto [type, address] = Result(c.opcode, {Obj(1)});
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(Target(address), W().motion(1) + c.field);
    // 3 has no motion record and 95 does not exist. Both keep the reference type and give address
    // 0.
    EXPECT_EQ(Result(c.opcode, {Obj(3)}), Entry(c.type, 0));
    EXPECT_EQ(Result(c.opcode, {Obj(95)}), Entry(c.type, 0));
  }
}

TEST_F(MotionBuiltins, ObjaboveFindsTheFirstTopLevelObjectStandingOnIt) {
  W().SetM16(1, MOTION_OBJECT_ON, 3);  // not at the top level: not looked at
  W().SetM16(5, MOTION_OBJECT_ON, 4);
  W().SetM16(6, MOTION_OBJECT_ON, 3);
  // The search passes 5, which stands on 4, and goes on to 6.
  EXPECT_EQ(Result(0x16D, {Obj(3)}), Entry(SCRIPT_TYPE_OBJECT, 6));
  EXPECT_EQ(Result(0x16D, {Obj(4)}), Entry(SCRIPT_TYPE_OBJECT, 5));
  EXPECT_EQ(Result(0x16D, {Obj(2)}).second, 0u);
  EXPECT_EQ(Result(0x16D, {Obj(97)}).second, 0u);
}

}  // namespace
