// Geometry and object tree built-ins: directions, distances, world points and
// angles, field references, tree walks, re-linking and adoption.
#include "engine/base/fixed_math.h"
#include "engine/viewpoint_record.h"
#include "script/builtins_object.h"
#include "script/value_stack.h"
#include "script/tests/object_builtin_world.h"

namespace {

// Root 0 holds 1, 2 and 5; 2 holds 3 and 4; 3 holds 7.
std::vector<TestObject> GeometryWorld() {
  // Subtrees are built from the leaves up. Object 3 gets its child before it goes into the list of
  // object 2, because a braced list copies its elements and later changes to three would be lost.
  TestObject three = Solid(3, {1, 1, 1}, {0, 0, 0});
  three.children = {Solid(7, {0, 0, 0}, {0, 0, 0})};
  // Its centre is (3,0,4) plus half of its size, (4,1,5), and that of object 1 is (1,1,1). The
  // difference of 3, 0, 4 is what the distance and direction tests work with.
  TestObject two = Solid(2, {3, 0, 4}, {2, 2, 2});
  // The motion record makes the position of object 2 writable for scripts. In the same way the
  // initial-size record of object 5 opens its size.
  two.records = {MotionRecordBytes(), RotationRecordBytes()};
  two.children = {three, Solid(4, {0, 0, 0}, {1, 1, 1})};
  TestObject five = Solid(5, {200, 200, 200}, {10, 10, 10});
  five.records = {BlankRecord(SLOT_INITIAL_SIZE, 16)};
  TestObject root = WorldRoot({Solid(1, {0, 0, 0}, {2, 2, 2}), two, five});
  for (int i = 0; i < 3; ++i) root.size[i] = 1000;
  return {root};
}

class GeometryBuiltins : public ObjectBuiltins {
 protected:
  void SetUp() override {
    ObjectBuiltins::SetUp();
    Build(GeometryWorld());
    // Object 2 turns about its own centre, so its centre stays in place.
    std::uint8_t* r = W().record(2, SLOT_ROTATION);
    // The centre of rotation is 1 on each axis, half of the size 2. With another centre, TurnTwo
    // would move the box and change the expected distances.
    for (int i = 0; i < 3; ++i) WriteU32LE(r + ROTATION_CENTRE + 4 * i, 1);
    // Some tests call handlers directly instead of running byte code, so the status must already
    // say running.
    ScriptMachine.status = SCRIPT_RUNNING;
  }
  // Angles are in units of 65536 to the turn, so 0x4000 is 90 degrees. The z angle is not touched.
  void TurnTwo(std::uint16_t x, std::uint16_t y) {
    std::uint8_t* r = W().record(2, SLOT_ROTATION);
    WriteU16LE(r + ROTATION_ANGLES, x);
    WriteU16LE(r + ROTATION_ANGLES + 2, y);
  }
  // A low block of longs for built-ins that store through references.
  // Cells of a live block handed to scripts (the world is the motion world).
  std::uint8_t* Cells(int count) {
    // The filler 0xEE makes an untouched long read as 0xEEEEEEEE, which tells a cell never stored
    // to from one that received 0.
    std::uint8_t* block = PlaceOutside(std::vector<std::uint8_t>(4 * count, 0xEE));
    // The block has to be made known to the script memory checks. An address they don't know is
    // refused with SCRIPT_NOT_ADDRESS, as a later test shows.
    HandScriptBlock(block, 4 * static_cast<std::size_t>(count), true);
    return block;
  }
  static void PushRef(std::uint16_t type, const std::uint8_t* p) { PushScriptReference(type, Address32(p)); }
  static std::int32_t Long(const std::uint8_t* cells, int i) { return ReadI32LE(cells + 4 * i); }
};

TEST_F(GeometryBuiltins, DistancesBetweenWorldCentres) {
  // Opcode 0x103 adds the axis differences, 3 + 0 + 4 = 7. Opcode 0x102 gives the squared distance
  // as a float, 9 + 0 + 16 = 25, with no root taken. Expected values are raw stack words.
  struct Case {
    std::uint16_t opcode;
    std::uint16_t a, b;
    std::uint16_t type;
    std::uint32_t expected;
  } cases[] = {
      {0x103, 1, 2, SCRIPT_TYPE_INTEGER, 7},                   // (1,1,1) to (4,1,5)
      {0x103, 2, 2, SCRIPT_TYPE_INTEGER, 0},
      {0x103, 1, 50, SCRIPT_TYPE_INTEGER, 3},                  // a missing object sits at 0
      {0x102, 1, 2, SCRIPT_TYPE_FLOAT, FloatBitsOf(25.0f)},
      {0x102, 2, 1, SCRIPT_TYPE_FLOAT, FloatBitsOf(25.0f)},
      {0x102, 2, 2, SCRIPT_TYPE_FLOAT, FloatBitsOf(0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    EXPECT_EQ(Result(c.opcode, {Obj(c.a), Obj(c.b)}), Entry(c.type, c.expected));
  }
}

TEST_F(GeometryBuiltins, DistancesOfFarApartObjectsStayInRange) {
  W().SetPosition(1, {-2000000000, -2000000000, 0});
  W().SetPosition(5, {2000000000, 2000000000, 0});
  // The centres are about 4,000,000,000 apart on two axes. The sum of some 8,000,000,000 does not
  // fit a signed long and is held at the largest one.
  EXPECT_EQ(Result(0x103, {Obj(1), Obj(5)}).second, 0x7FFFFFFFu);
  // Two squares of 1.6e19 add up to 3.2e19, more than even an unsigned 64-bit integer can hold.
  EXPECT_GT(FloatOf(Result(0x102, {Obj(1), Obj(5)}).second), 3.1e19f);
}

TEST_F(GeometryBuiltins, ViewDistanceMeasuresFromTheEye) {
  // The camera record is global, so it is put back at the end for the tests that follow.
  const ViewpointRecord saved = CameraRecord;
  CameraRecord.xview = 1;
  CameraRecord.yview = 1;
  CameraRecord.zview = 11;
  // The eye at (1,1,11) is 10 from the centre (1,1,1). A missing object counts as lying at 0,
  // which gives 1 + 1 + 11 = 13.
  EXPECT_EQ(Result(0x104, {Obj(1)}).second, 10u);
  EXPECT_EQ(Result(0x104, {Obj(99)}).second, 13u);
  CameraRecord = saved;
}

TEST_F(GeometryBuiltins, DirectionGivesElevationAndHeadingInFixedDegrees) {
  std::uint16_t e = 0;
  // The vector is the first object's centre minus the second's, (4,1,5) - (1,1,1). Multiplying
  // units by 360 gives fixed degrees: 16384 * 360 is 90.0 with 16 fraction bits.
  const std::uint16_t h = VectorAngles(3, 0, 4, &e);
  Run(CallWith(0x101, {Obj(2), Obj(1)}));
  // The heading ends on top of the stack, with the elevation below it.
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{
                         {SCRIPT_TYPE_FIXED, e * 360u}, {SCRIPT_TYPE_FIXED, h * 360u}}));
  EXPECT_EQ(Result(0x100, {Obj(2), Obj(1)}), Entry(SCRIPT_TYPE_FIXED, h * 360u));
}

TEST_F(GeometryBuiltins, DirectionTurnsByTheFromObjectsAnglesAndItsChain) {
  TurnTwo(0, 0x1000);
  // b's own y angle and the same angle again as its chain's sum.
  std::uint16_t e = 0;
  const std::uint16_t h = VectorAngles(-3, 0, -4, &e);
  // The turn of 0x1000 counts twice, hence 0x2000. The cast wraps the sum at a full turn before it
  // is scaled, otherwise a heading near the end of the circle would exceed 360 degrees.
  EXPECT_EQ(Result(0x100, {Obj(1), Obj(2)}).second, static_cast<std::uint16_t>(h + 0x2000) * 360u);
}

TEST_F(GeometryBuiltins, Angle3dStoresTheElevationThroughItsReference) {
  std::uint8_t* cells = Cells(1);
  std::uint16_t e = 0;
  const std::uint16_t h = VectorAngles(0, 0, 0, &e);
  // Naming the same object twice gives a zero vector. The result must still agree with
  // VectorAngles, and the cell must lose its filler.
  PushEntry(SCRIPT_TYPE_OBJECT, 1);
  PushEntry(SCRIPT_TYPE_OBJECT, 1);
  PushRef(0x64, cells);  // writable fixed
  HandleAngle3d();
  EXPECT_EQ(ScriptMachine.status, SCRIPT_RUNNING);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{SCRIPT_TYPE_FIXED, h * 360u}}));
  EXPECT_EQ(ReadU32LE(cells), e * 360u);
}

TEST_F(GeometryBuiltins, WorldPointsAndAnglesArePushedLastAxisFirst) {
  // The point (1,2,3) moved by (4,1,5) is (5,3,8). It is pushed as 8, 3, 5, so that x is on top
  // and a script pops x first.
  Run(CallWith(0x105, {Num(1), Num(2), Num(3), Obj(3)}));  // 3 lies at (4, 1, 5)
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 8}, {0, 3}, {0, 5}}));
  TurnTwo(0x4000, 0x2000);
  // Object 7 has no turn of its own. The angles come from object 2, two levels up, and z is again
  // pushed first.
  Run(CallWith(0x106, {Obj(7)}));
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{
                         {SCRIPT_TYPE_FIXED, 0}, {SCRIPT_TYPE_FIXED, 0x2000 * 360u}, {SCRIPT_TYPE_FIXED, 0x4000 * 360u}}));
  // For a missing object the point stays as given and the three angles are 0, yet six entries are
  // still pushed. A script can count on the same stack depth.
  Run(CallWith(0x107, {Num(0), Num(0), Num(0), Obj(99)}));
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>(
                         {{0, 0}, {0, 0}, {0, 0}, {SCRIPT_TYPE_FIXED, 0}, {SCRIPT_TYPE_FIXED, 0}, {SCRIPT_TYPE_FIXED, 0}})));
}

TEST_F(GeometryBuiltins, AposAndAposrotStoreInArgumentOrder) {
  std::uint8_t* cells = Cells(3);
  std::uint8_t* angles = Cells(3);
  for (int v : {1, 2, 3}) PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(v));
  PushEntry(SCRIPT_TYPE_OBJECT, 3);
  // References are pushed for x, y and z in that order and filled in that order, unlike the
  // pushing variant, which leaves z deepest.
  for (int i = 0; i < 3; ++i) PushRef(0x63, cells + 4 * i);
  HandleAbsolutePosition();
  EXPECT_EQ(ScriptMachine.status, SCRIPT_RUNNING);
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
  EXPECT_EQ(Long(cells, 0), 5);
  EXPECT_EQ(Long(cells, 1), 3);
  EXPECT_EQ(Long(cells, 2), 8);

  TurnTwo(0x4000, 0);
  for (int v : {0, 0, 0}) PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(v));
  PushEntry(SCRIPT_TYPE_OBJECT, 4);
  for (int i = 0; i < 3; ++i) PushRef(0x63, cells + 4 * i);
  // Type 0x62 is a 16-bit angle, so these targets lie 2 bytes apart and not 4.
  for (int i = 0; i < 3; ++i) PushRef(0x62, angles + 2 * i);  // writable angles
  HandleAbsolutePositionRotation();
  EXPECT_EQ(ScriptMachine.status, SCRIPT_RUNNING);
  EXPECT_EQ(ReadU16LE(angles), 0x4000);  // 90 degrees back in angle units
  EXPECT_EQ(ReadU16LE(angles + 2), 0);
}

// The bad target is the middle one of three. The first cell must keep its filler, which means that
// the operands are checked before anything is stored.
TEST_F(GeometryBuiltins, ReadOnlyOrPlainTargetsAreRefusedAndNothingIsStored) {
  std::uint8_t* cells = Cells(3);
  const std::uint16_t refused[] = {0x43, 0x00, 0x03, 0xE3};
  for (std::uint16_t bad : refused) {
    SCOPED_TRACE(bad);
    // The handler is called directly, so the mismatch of the previous round would otherwise still
    // be in the status.
    ScriptMachine.status = SCRIPT_RUNNING;
    ScriptMachine.valueDepth = 0;
    PushEntry(SCRIPT_TYPE_OBJECT, 2);
    PushRef(0x63, cells);
    PushRef(bad, cells + 4);
    PushRef(0x63, cells + 8);
    HandleAbsoluteRotation();
    EXPECT_EQ(ScriptMachine.status, SCRIPT_TYPE_MISMATCH);
    EXPECT_EQ(ScriptMachine.valueDepth, 0);
    EXPECT_EQ(ReadU32LE(cells), 0xEEEEEEEEu);
  }
}

TEST_F(GeometryBuiltins, TargetsOutsideScriptMemoryAreNotAddresses) {
  PushEntry(SCRIPT_TYPE_OBJECT, 2);
  PushEntry(SCRIPT_TYPE_INTEGER, 0);
  // The type is right for a store, but 0x1000 is not in memory known to scripts. This gives a
  // status of its own, distinct from a type mismatch.
  for (int i = 0; i < 3; ++i) PushScriptReference(0x63, 0x1000);
  HandleOffset();
  EXPECT_EQ(ScriptMachine.status, SCRIPT_NOT_ADDRESS);
}

TEST_F(GeometryBuiltins, OffsetGivesBoxCorners) {
  std::uint8_t* cells = Cells(3);
  PushEntry(SCRIPT_TYPE_OBJECT, 1);
  // Object 1 starts at 0 and is 2 long on each axis, so the corner far along all three is (2,2,2).
  PushEntry(SCRIPT_TYPE_INTEGER, 7);  // the far corner
  for (int i = 0; i < 3; ++i) PushRef(0x63, cells + 4 * i);
  HandleOffset();
  EXPECT_EQ(ScriptMachine.status, SCRIPT_RUNNING);
  EXPECT_EQ(Long(cells, 0), 2);
  EXPECT_EQ(Long(cells, 1), 2);
  EXPECT_EQ(Long(cells, 2), 2);
}

TEST_F(GeometryBuiltins, FieldReferencesAreWritableOnlyWhereTheObjectAllowsIt) {
  // Type 0x43 is a read-only long and 0x63 a writable one. Position needs a motion record, as on
  // object 2, and size an initial-size record, as on object 5. A missing object gives a null
  // reference that keeps the read-only type.
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint16_t object;
    std::uint16_t type;
    std::size_t field;  // SIZE_MAX: the null reference
  } cases[] = {
      {"xpos static", 0x110, 1, 0x43, OBJECT_POSITION},
      {"ypos with motion", 0x111, 2, 0x63, OBJECT_POSITION + 4},
      {"zpos missing", 0x112, 60, 0x43, SIZE_MAX},
      {"xsize plain", 0x113, 1, 0x43, OBJECT_SIZE},
      {"zsize with initial size", 0x115, 5, 0x63, OBJECT_SIZE + 8},
      {"oflags", 0x116, 1, 0x63, OBJECT_FLAGS},
      {"dflags", 0x117, 1, 0x43, OBJECT_OPTIONS},
      {"after position", 0x118, 1, 0x43, OBJECT_POSITION + 12},
      {"type", 0x119, 1, 0x49, OBJECT_SHAPE},
      {"type missing", 0x119, 61, 0x49, SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [type, address] = Result(c.opcode, {Obj(c.object)});
    EXPECT_EQ(type, c.type);
    if (c.field == SIZE_MAX) EXPECT_EQ(address, 0u);
    else EXPECT_EQ(Target(address), W().object(c.object) + c.field);
  }
  W().SetFlags(1, 0);
  // The absolute option also makes the position writable, although object 1 has no motion record.
  WriteU32LE(W().object(1) + OBJECT_OPTIONS, OPTION_ABSOLUTE);
  EXPECT_EQ(Result(0x110, {Obj(1)}).first, 0x63);
}

TEST_F(GeometryBuiltins, AssigningToAStaticObjectsPositionIsRefused) {
  Asm code;
  code.Object(1);
  Call(code, 0x110).Int(50).Op(0x42).Op(OP_END);  // xpos 1 = 50
  // The refusal comes from the reference's type when the assignment runs, not from taking the
  // reference. The same code on object 2 succeeds.
  EXPECT_EQ(Run(code), SCRIPT_READ_ONLY);
  EXPECT_EQ(W().Position(1, 0), 0);
  Asm movable;
  movable.Object(2);
  Call(movable, 0x110).Int(50).Op(0x42).Op(OP_END);
  EXPECT_EQ(Run(movable), SCRIPT_STOPPED);
  EXPECT_EQ(W().Position(2, 0), 50);
}

TEST_F(GeometryBuiltins, TreeWalksGiveZeroWhenTheChainIsShorter) {
  // Opcodes 0x108, 0x109 and 0x10A step to the first child, the next sibling and the parent.
  // 0x12D, 0x12E and 0x12F repeat the parent, first-child and sibling step n times: from 7, two
  // parents up is 3 and then 2, and two siblings on from 1 is 2 and then 5. A chain that runs out
  // gives 0, which is also the number of the root.
  struct Case {
    std::uint16_t opcode;
    std::uint16_t object;
    std::int32_t n;  // -1: a one-link keyword
    std::uint32_t expected;
  } cases[] = {
      {0x108, 2, -1, 3},  {0x108, 1, -1, 0},  {0x109, 3, -1, 4},  {0x109, 4, -1, 0},
      {0x10A, 7, -1, 3},  {0x10A, 88, -1, 0}, {0x12D, 7, 0, 7},   {0x12D, 7, 2, 2},
      {0x12D, 7, 3, 0},   {0x12D, 7, 9, 0},   {0x12D, 7, -1, 0},  {0x12E, 2, 2, 7},
      {0x12E, 1, 1, 0},   {0x12F, 1, 1, 2},   {0x12F, 1, 2, 5},   {0x12F, 2, 2, 0},
      {0x12F, 99, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.opcode << " " << c.object << " " << c.n);
    // The opcodes from 0x12D on take n as a second operand, so there -1 is a real count and gives
    // 0.
    const auto r = c.opcode >= 0x12D ? Result(c.opcode, {Obj(c.object), Num(c.n)}) : Result(c.opcode, {Obj(c.object)});
    EXPECT_EQ(r, Entry(SCRIPT_TYPE_OBJECT, c.expected));
  }
}

TEST_F(GeometryBuiltins, AdoptRefusesLoopsMissingObjectsAndTheRoot) {
  // The pairs are parent and child: an object adopting itself, a child and a grandchild adopting
  // their ancestor 2, the root as the child, and a missing object on either side. Accepting the
  // second or third would close the tree into a loop.
  const std::pair<std::uint16_t, std::uint16_t> refused[] = {{2, 2}, {3, 2}, {7, 2}, {2, 0}, {40, 1}, {1, 40}};
  for (const auto& [parent, child] : refused) {
    SCOPED_TRACE(testing::Message() << parent << " adopts " << child);
    EXPECT_EQ(Result(0x126, {Obj(parent), Obj(child)}), Entry(SCRIPT_TYPE_INTEGER, 0xFFFFFFFFu));
  }
  EXPECT_EQ(Result(0x108, {Obj(2)}).second, 3u);
}

TEST_F(GeometryBuiltins, AdoptMakesTheChildFirstAndKeepsItsWorldPlace) {
  EXPECT_EQ(Result(0x126, {Obj(3), Obj(5)}), Entry(SCRIPT_TYPE_INTEGER, 0));
  EXPECT_EQ(Result(0x108, {Obj(3)}).second, 5u);
  // The new child goes in front of the old one, so 7 now follows 5.
  EXPECT_EQ(Result(0x109, {Obj(5)}).second, 7u);
  EXPECT_EQ(Result(0x10A, {Obj(5)}).second, 3u);
  EXPECT_EQ(Result(0x109, {Obj(2)}).second, 0u);  // gone from the root's children
  std::int32_t p[3] = {0, 0, 0};
  // Object 3 lies at (4,1,5), so the stored position of 5 has to become relative to that for its
  // world position to remain 200.
  GetObjectWorldPosition(p, 5, 0, nullptr);
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[1], 200);
  EXPECT_EQ(p[2], 200);
}

TEST_F(GeometryBuiltins, RelinkPutsTheObjectUnderTheBoxThatHoldsIt) {
  W().SetPosition(1, {100, 100, 100});
  std::uint8_t* box = W().object(1);
  ASSERT_NE(box, nullptr);
  // Object 1 now spans 100 to 300 and so encloses object 5, which spans 200 to 210.
  for (int i = 0; i < 3; ++i) WriteU32LE(box + OBJECT_SIZE + 4 * i, 200);
  EXPECT_EQ(Run(CallWith(0x11A, {Obj(5)})), SCRIPT_STOPPED);
  EXPECT_EQ(Result(0x10A, {Obj(5)}).second, 1u);
  // The position is now relative to the new parent: 200 - 100 = 100.
  EXPECT_EQ(W().Position(5, 0), 100);
  // The root and missing objects stay where they are.
  EXPECT_EQ(Run(CallWith(0x11A, {Obj(0)})), SCRIPT_STOPPED);
  EXPECT_EQ(Run(CallWith(0x11A, {Obj(77)})), SCRIPT_STOPPED);
  EXPECT_EQ(Result(0x108, {Obj(0)}).second, 1u);
}

TEST_F(GeometryBuiltins, MovableSetsOrClearsTheAbsoluteBit) {
  EXPECT_EQ(Run(CallWith(0x11B, {Obj(4), Num(1)})), SCRIPT_STOPPED);
  EXPECT_NE(ReadU32LE(W().object(4) + OBJECT_OPTIONS) & OPTION_ABSOLUTE, 0u);
  // An absolute object lives on the top level, after the root, at its world
  // position.
  EXPECT_EQ(Result(0x109, {Obj(0)}).second, 4u);
  EXPECT_EQ(ReadU32LE(W().object(4) + OBJECT_PARENT), 0u);
  // Object 4 was the last child of 2. Taking it out must end the chain at 3 and leave the link
  // from 2 to 5 intact.
  EXPECT_EQ(Result(0x109, {Obj(2)}).second, 5u);
  EXPECT_EQ(Result(0x108, {Obj(2)}).second, 3u);
  EXPECT_EQ(Result(0x109, {Obj(3)}).second, 0u);
  // Its position was 0 within object 2, so the world position is that of 2, with x 3 and z 4.
  EXPECT_EQ(W().Position(4, 0), 3);
  EXPECT_EQ(W().Position(4, 2), 4);
  EXPECT_EQ(Run(CallWith(0x11B, {Obj(4), Num(0)})), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU32LE(W().object(4) + OBJECT_OPTIONS) & OPTION_ABSOLUTE, 0u);
  // A missing object is passed over without an error.
  EXPECT_EQ(Run(CallWith(0x11B, {Obj(70), Num(1)})), SCRIPT_STOPPED);
}

}  // namespace
