// Rotation, centre, angular velocity and visibility references, and the tree
// queries: counts, neighbours and the nearest top-level object.
#include "script/tests/object_builtin_world.h"

namespace {

// The top-level chain is the root, 2, 3 and 4; the root holds 1, which holds
// 11, 12 and 13 and has every record these built-ins read.
std::vector<TestObject> RotationWorld() {
  // The blank records are just long enough for their last field: the detail word at 12 ends at 14,
  // and the angular velocity word at 14 ends at 16. A shorter record would turn the expected
  // reference into a null one.
  TestObject one = Solid(1, {0, 0, 0}, {10, 10, 10});
  one.records = {RotationRecordBytes(), BlankRecord(SLOT_DETAIL, 14), BlankRecord(SLOT_ANGULAR_VELOCITY, 16),
                 MotionRecordBytes()};
  one.children = {Solid(11, {0, 0, 0}, {1, 1, 1}), Solid(12, {0, 0, 0}, {1, 1, 1}), Solid(13, {0, 0, 0}, {1, 1, 1})};
  TestObject root = WorldRoot({one});
  // The huge size makes the root count as far away, so it does not compete with the small objects
  // in the closest tests.
  for (int i = 0; i < 3; ++i) root.size[i] = 1000000;
  return {root, Solid(2, {100, 0, 0}, {10, 10, 10}), Solid(3, {50, 0, 0}, {10, 10, 10}),
          Solid(4, {300, 0, 0}, {2, 2, 2})};
}

class RotationBuiltins : public ObjectBuiltins {
 protected:
  void SetUp() override {
    ObjectBuiltins::SetUp();
    Build(RotationWorld());
    // 3 is 50 away from 1 and 2 is 100 away, so hiding 3 makes a search that ignored the flag give
    // the wrong answer.
    W().SetFlags(3, OBJECT_FLAG_INVISIBLE);
  }
};

TEST_F(RotationBuiltins, RecordFieldReferences) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint16_t type;
    int slot;
    std::size_t field;
  } cases[] = {
      {"xrot", 0x130, 0x62, SLOT_ROTATION, 4},          {"zrot", 0x132, 0x62, SLOT_ROTATION, 8},
      {"ixrot", 0x133, 0x42, SLOT_ROTATION, 10},        {"izrot", 0x135, 0x42, SLOT_ROTATION, 14},
      {"xcent", 0x136, 0x43, SLOT_ROTATION, 18},        {"zcent", 0x138, 0x43, SLOT_ROTATION, 26},
      {"xangv", 0x148, 0x62, SLOT_ANGULAR_VELOCITY, 4}, {"yangv", 0x149, 0x62, SLOT_ANGULAR_VELOCITY, 6},
      {"ixangv", 0x14B, 0x42, SLOT_ANGULAR_VELOCITY, 10}, {"izangv", 0x14D, 0x42, SLOT_ANGULAR_VELOCITY, 14},
      {"visdis", 0x140, 0x43, SLOT_DETAIL, 4},          {"invdis", 0x141, 0x43, SLOT_DETAIL, 8},
      {"replace", 0x142, 0x49, SLOT_DETAIL, 12},        {"coupled", 0x139, 0x46, SLOT_MOTION, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [type, address] = Result(c.opcode, {Obj(1)});
    // Both halves of the result matter: the type fixes how the script may use the field, and the
    // address must lie in the record itself, so that a write through it reaches the object.
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(Target(address), W().record(1, c.slot) + c.field);
    // Without the record, or without the object: the null reference of the type.
    EXPECT_EQ(Result(c.opcode, {Obj(2)}), Entry(c.type, 0));
    EXPECT_EQ(Result(c.opcode, {Obj(500)}), Entry(c.type, 0));
  }
}

TEST_F(RotationBuiltins, AngleReferencesTakeFixedDegrees) {
  Asm code;
  code.Object(1);
  // A full turn is 65536 units, so 45 degrees is stored as 65536 / 8 = 8192.
  Call(code, 0x149).Fixed(45.0).Op(0x42).Op(OP_END);  // yangv 1 = 45.0
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU16LE(W().record(1, SLOT_ANGULAR_VELOCITY) + 6), 8192);
  // In the table above, the neighbouring initial angles have type 0x42 where the current ones have
  // 0x62. An assignment through such a reference stops the script with an error.
  Asm initial;
  initial.Object(1);
  Call(initial, 0x14C).Fixed(45.0).Op(0x42).Op(OP_END);  // iyangv is read-only
  EXPECT_EQ(Run(initial), SCRIPT_READ_ONLY);
}

TEST_F(RotationBuiltins, ShortRecordsGiveNullReferences) {
  // A detail record cut short of its replacement word.
  WriteU16LE(W().record(1, SLOT_DETAIL) + 2, 12);
  // The word takes bytes 12 and 13, so a length of 12 puts it outside the record, although the
  // bytes are still in memory. The stated length decides, and the result is the same null
  // reference as for a missing record.
  EXPECT_EQ(Result(0x142, {Obj(1)}), Entry(0x49, 0));
}

TEST_F(RotationBuiltins, CountsAndNeighbours) {
  // numsibs counts the object itself, so 12 gives 3 for 11, 12 and 13, and 3 gives 4 for the root,
  // 2, 3 and 4. A first child has no previous sibling and gives 0. The top-level 2 gives 0 as
  // well, as the root comes before it. firstsib of a first child is that child.
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint16_t object;
    std::uint16_t type;
    std::uint32_t expected;
  } cases[] = {
      {"numchild", 0x13D, 1, SCRIPT_TYPE_INTEGER, 3},  {"numchild leaf", 0x13D, 12, SCRIPT_TYPE_INTEGER, 0},
      {"numchild missing", 0x13D, 99, SCRIPT_TYPE_INTEGER, 0},
      {"numsibs", 0x13E, 12, SCRIPT_TYPE_INTEGER, 3},  {"numsibs top", 0x13E, 3, SCRIPT_TYPE_INTEGER, 4},
      {"prevsib first", 0x13C, 11, SCRIPT_TYPE_OBJECT, 0}, {"prevsib", 0x13C, 13, SCRIPT_TYPE_OBJECT, 12},
      {"prevsib top", 0x13C, 2, SCRIPT_TYPE_OBJECT, 0}, {"prevsib top later", 0x13C, 4, SCRIPT_TYPE_OBJECT, 3},
      {"prevsib missing", 0x13C, 99, SCRIPT_TYPE_OBJECT, 0},
      {"firstsib", 0x13F, 13, SCRIPT_TYPE_OBJECT, 11}, {"firstsib of a child of the root", 0x13F, 1, SCRIPT_TYPE_OBJECT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Result(c.opcode, {Obj(c.object)}), Entry(c.type, c.expected));
  }
}

TEST_F(RotationBuiltins, NumobjsCountsTheRootToo) {
  // The eight are the root, 1 and its three children, and the top-level 2, 3 and 4.
  EXPECT_EQ(Result(0x12B, {}), Entry(SCRIPT_TYPE_INTEGER, 8));
}

TEST_F(RotationBuiltins, ClosestSkipsHiddenAndDeadObjectsAndHonoursTheLimit) {
  EXPECT_EQ(Result(0x13B, {Obj(1), Num(-1)}), Entry(SCRIPT_TYPE_OBJECT, 2));  // 3 is nearer but hidden
  // The limit is exclusive: at 100 an object exactly 100 away is left out, and at 101 it is found.
  EXPECT_EQ(Result(0x13B, {Obj(1), Num(100)}).second, 0u);                   // 2 lies exactly 100 away
  EXPECT_EQ(Result(0x13B, {Obj(1), Num(101)}).second, 2u);
  // The flags set from here on add up. With 2 dead and 3 hidden the answer moves on to 4, and once
  // 4 is hidden too there is none.
  W().SetFlags(2, OBJECT_FLAG_DEAD);
  EXPECT_EQ(Result(0x13B, {Obj(1), Num(-1)}).second, 4u);
  W().SetFlags(4, OBJECT_FLAG_INVISIBLE);
  EXPECT_EQ(Result(0x13B, {Obj(1), Num(-1)}).second, 0u);  // only the far root is left
  // 1 is near enough to be of interest but is a child of the root, and the search looks at the top
  // level alone.
  EXPECT_EQ(Result(0x13B, {Obj(4), Num(-1)}).second, 0u);
  EXPECT_EQ(Result(0x13B, {Obj(600), Num(-1)}).second, 0u);
}

TEST_F(RotationBuiltins, ClosestLeavesItselfOutAndTheFirstOfEqualsWins) {
  W().SetFlags(3, 0);
  // 2 and 3 now share a place, both 100 away from 1. The tie goes to 2, which comes first in the
  // chain.
  W().SetPosition(3, {100, 0, 0});
  EXPECT_EQ(Result(0x13B, {Obj(1), Num(-1)}).second, 2u);
  // 2 is at distance 0 from itself and would win if it were not left out. 3, also at distance 0,
  // is the answer.
  EXPECT_EQ(Result(0x13B, {Obj(2), Num(-1)}).second, 3u);
}

}  // namespace
