/*
 * Checks MoveObjectWithCollision in small worlds built from a few boxes. Apart from the damage
 * test at the end, a test builds its objects, wraps them in a MotionWorld, calls Prepare, sets
 * further motion fields, makes a move and reads back the position, the hit fields and the
 * triggers. An object's position is its low corner, so a mover 10 wide heading for a wall at x 50
 * stops at 40. The last test expects no particular values: it damages records at random and only
 * has to finish.
 */
#include "engine/collision.h"

#include <gtest/gtest.h>

#include "engine/tests/motion_world.h"

namespace {

// Object 1 moves; the others are obstacles. Every object is 10 on a side
// unless given otherwise.
TestObject MovingObject(std::array<std::int32_t, 3> position) {
  TestObject o = Solid(1, position, {10, 10, 10});
  // Prepare and the SetM calls write into this record, so it must be attached before the world is
  // built.
  o.records.push_back(MotionRecordBytes());
  return o;
}

// The default box is a wall 10 thick in x. Placed at z -40 it spans z -40 to 60 and y 0 to 100, so
// a mover at the origin meets its face and not an edge. Pass withMotion when the test uses the
// obstacle's own hit fields, triggers or motion type.
TestObject Obstacle(std::uint16_t n, std::array<std::int32_t, 3> position,
                    std::array<std::int32_t, 3> size = {10, 100, 100}, bool withMotion = false) {
  TestObject o = Solid(n, position, size);
  if (withMotion) o.records.push_back(MotionRecordBytes());
  return o;
}

// The mover's motion record as a test starts it: active, coupled to no
// object, no gravity.
void Prepare(const MotionWorld& w) {
  // This sets the whole word. A test that adds type bits afterwards has to repeat MOTION_ACTIVE,
  // as the wall and ghost tests do.
  w.SetM32(1, MOTION_TYPE, MOTION_ACTIVE);
  w.SetM16(1, MOTION_COUPLED, 0xFFFF);
}

// A fall of 150 from height 100 would end at -50, so the move is cut short at y 0. The ground hit
// is recorded with object number 0, and the ground velocity is cleared.
TEST(Collision, FallingObjectStopsOnTheGroundPlane) {
  MotionWorld w({WorldRoot({MovingObject({0, 100, 0})})});
  Prepare(w);
  w.SetM16(1, MOTION_GROUND_VELOCITY, -150);
  MoveObjectWithCollision(w.object(1), 0, -150, 0);
  EXPECT_EQ(w.Position(1, 1), 0);
  EXPECT_EQ(w.M16(1, MOTION_HIT_OBJECT), 0);
  EXPECT_EQ(w.M16(1, MOTION_HIT_CUBE), 1);
  EXPECT_EQ(w.M16(1, MOTION_GROUND_VELOCITY), 0);
  EXPECT_EQ(w.M16(1, MOTION_OBJECT_ON), 0);
  EXPECT_EQ(w.Triggers(1), TRIGGER_HIT);
}

// Both sides of a hit are recorded: each object names the other, and each receives the trigger
// number held in the other's type word as a bit. The mover's 3 becomes bit 3 on the wall, and the
// wall's 5 becomes bit 5 on the mover.
TEST(Collision, WallStopsTheMoveInTheSameFrameAndRecordsTheHit) {
  MotionWorld w({WorldRoot({MovingObject({0, 0, 0}), Obstacle(2, {50, 0, -40}, {10, 100, 100}, true)})});
  Prepare(w);
  w.SetM32(1, MOTION_TYPE, MOTION_ACTIVE | 3);  // gives trigger 3 to what it hits
  w.SetM32(2, MOTION_TYPE, 5);                  // and takes trigger 5
  w.SetM32(1, MOTION_DRIVE, 100);
  MoveObjectWithCollision(w.object(1), 100, 0, 0);
  EXPECT_EQ(w.Position(1, 0), 40);
  EXPECT_EQ(w.M16(1, MOTION_HIT_OBJECT), 2);
  EXPECT_EQ(w.M16(2, MOTION_HIT_OBJECT), 1);
  EXPECT_EQ(w.M16(2, MOTION_HIT_CUBE), 1);
  EXPECT_EQ(w.Triggers(2), TRIGGER_HIT | (1 << 3));
  EXPECT_EQ(w.Triggers(1), TRIGGER_HIT | (1 << 5));
  EXPECT_EQ(w.M32(1, MOTION_DRIVE), 0) << "a bounce clears the drive";
}

// Box numbers count from 1. The mover's second box reaches from 30 to 40, so it meets the wall at
// 60 when the object itself is at 20. The wall's first box lies 1000 away, which makes its second
// box the one that is met.
TEST(Collision, HitCubeNamesTheMoversBox) {
  TestObject mover = MovingObject({0, 0, 0});
  // The second box sticks out ahead of the first and meets the wall first.
  mover.records.push_back(BoxRecordBytes({{{10, 10, 10}, {0, 0, 0}}, {{10, 10, 10}, {30, 0, 0}}}));
  TestObject wall = Obstacle(2, {60, 0, -40}, {10, 100, 100}, true);
  wall.records.push_back(BoxRecordBytes({{{5, 5, 5}, {1000, 0, 0}}, {{10, 100, 100}, {0, 0, 0}}}));
  MotionWorld w({WorldRoot({mover, wall})});
  Prepare(w);
  MoveObjectWithCollision(w.object(1), 100, 0, 0);
  EXPECT_EQ(w.Position(1, 0), 20);
  EXPECT_EQ(w.M16(1, MOTION_HIT_CUBE), 2);
  EXPECT_EQ(w.M16(2, MOTION_HIT_CUBE), 2);
}

// The mover spans x 40 to 50 and already touches the wall, so the blocked x part is dropped and
// the move goes on along z. Friction is a fraction of 16384: 4096 takes a quarter, and of the 40
// asked for 30 remain.
TEST(Collision, TouchingObjectSlidesAlongTheWallWithFriction) {
  MotionWorld w({WorldRoot({MovingObject({40, 0, 0}), Obstacle(2, {50, 0, -40})})});
  Prepare(w);
  w.SetM32(1, MOTION_DRIVE, 100);  // pushes into the wall
  w.SetM32(1, MOTION_DRIVE + 8, 40);
  w.SetM32(1, MOTION_EXTERNAL, 77);
  // The friction entries are 16 bits wide, one for each axis, so + 4 is z. The drive, external and
  // velocity entries are 32 bits wide, and there z is + 8.
  w.SetM16(1, MOTION_FRICTION + 4, 4096);
  MoveObjectWithCollision(w.object(1), 100, 0, 40);
  EXPECT_EQ(w.Position(1, 0), 40);
  EXPECT_EQ(w.Position(1, 2), 40 * (16384 - 4096) >> 14);
  EXPECT_EQ(w.M32(1, MOTION_EXTERNAL), 0);
  EXPECT_EQ(w.Triggers(1) & TRIGGER_HIT, 0) << "the second pass met nothing";
}

// Same place and same move as in the sliding test, but the drive points away from the wall. The
// sign of the drive therefore decides: the contact counts as an ordinary hit, and the z part of
// the move is lost as well.
TEST(Collision, DriveAwayFromTheWallDoesNotSlide) {
  MotionWorld w({WorldRoot({MovingObject({40, 0, 0}), Obstacle(2, {50, 0, -40})})});
  Prepare(w);
  w.SetM32(1, MOTION_DRIVE, -100);
  MoveObjectWithCollision(w.object(1), 100, 0, 40);
  EXPECT_EQ(w.Position(1, 0), 40);
  EXPECT_EQ(w.Position(1, 2), 0);
  EXPECT_EQ(w.M16(1, MOTION_HIT_OBJECT), 2);
}

// The step is 20 high and the climb limit 30. Without gravity the mover is lifted to y 20 and
// stands on object 2, yet x still ends at 40: this move raises it but does not carry it forward.
// With gravity 5 the same step acts as a wall.
TEST(Collision, LowStepIsClimbedOnlyWithoutGravity) {
  struct Case {
    std::int16_t grav;
    std::int32_t y;
    std::int16_t objon;
  };
  // Stopped on the plane, it stands on no object (-1).
  for (const Case& c : {Case{0, 20, 2}, Case{5, 0, -1}}) {
    MotionWorld w({WorldRoot({MovingObject({0, 0, 0}), Obstacle(2, {50, 0, -40}, {100, 20, 100})})});
    Prepare(w);
    w.SetM16(1, MOTION_CLIMB, 30);
    w.SetM16(1, MOTION_GRAVITY, c.grav);
    MoveObjectWithCollision(w.object(1), 100, 0, 0);
    EXPECT_EQ(w.Position(1, 0), 40) << c.grav;
    EXPECT_EQ(w.Position(1, 1), c.y) << c.grav;
    EXPECT_EQ(w.M16(1, MOTION_OBJECT_ON), c.objon) << c.grav;
  }
}

// Restitution is a fraction of 16384, so 8192 returns half the landing speed as external velocity.
// Half of 120 is 60 and half of 100 is 50, and both rebounds are kept. The 45 that 90 would give
// is dropped: the object stays down and its gravity goes to 0. A speed of exactly 100 is not yet a
// hard landing.
TEST(Collision, LandingBouncesWithRestitution) {
  struct Case {
    std::int32_t yvel;
    std::int32_t yextern;
    std::int16_t grav;
    std::uint16_t triggers;
  };
  // ymxvel 100: faster than that is a hard landing.
  const Case cases[] = {{-120, 60, 10, TRIGGER_HIT | TRIGGER_HARD_LANDING},
                        {-90, 0, 0, TRIGGER_HIT},
                        {-100, 50, 10, TRIGGER_HIT}};
  for (const Case& c : cases) {
    MotionWorld w({WorldRoot({MovingObject({0, 50, 0})})});
    Prepare(w);
    w.SetM16(1, MOTION_GRAVITY, 10);
    w.SetM16(1, MOTION_RESTITUTION + 2, 8192);
    w.SetM32(1, MOTION_VELOCITY + 4, c.yvel);
    w.SetM32(1, MOTION_SPEED_LIMIT + 4, 100);
    // The same speed is given twice, as the stored velocity and as the distance of this move. From
    // height 50 each of the three cases reaches the ground.
    MoveObjectWithCollision(w.object(1), 0, c.yvel, 0);
    EXPECT_EQ(w.Position(1, 1), 0) << c.yvel;
    EXPECT_EQ(w.M32(1, MOTION_EXTERNAL + 4), c.yextern) << c.yvel;
    EXPECT_EQ(w.M16(1, MOTION_GRAVITY), c.grav) << c.yvel;
    EXPECT_EQ(w.M32(1, MOTION_VELOCITY + 4), 0) << c.yvel;
    EXPECT_EQ(w.Triggers(1), c.triggers) << c.yvel;
  }
}

// When the object stays down, MOTION_GROUNDED in the initial type changes the outcome: gravity
// returns to its initial 7 instead of 0, and the grounded bit is set in the current type.
TEST(Collision, StayingDownGroundsWhenTheInitialTypeSaysSo) {
  MotionWorld w({WorldRoot({MovingObject({0, 50, 0})})});
  Prepare(w);
  w.SetM32(1, MOTION_INITIAL_TYPE, MOTION_GROUNDED);
  w.SetM16(1, MOTION_GRAVITY, 10);
  w.SetM16(1, MOTION_INITIAL_GRAVITY, 7);
  w.SetM32(1, MOTION_VELOCITY + 4, -60);
  MoveObjectWithCollision(w.object(1), 0, -60, 0);
  EXPECT_EQ(w.M16(1, MOTION_GRAVITY), 7);
  EXPECT_NE(w.M32(1, MOTION_TYPE) & MOTION_GROUNDED, 0u);
}

// The tangible flag works in opposite ways for visible and invisible objects: it makes a visible
// one passable and an invisible one solid. The end position tells which it was, 40 when stopped
// and 100 when let through.
TEST(Collision, WhoIsSolid) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::uint32_t options;
    bool solid;
  };
  const Case cases[] = {
      {"plain", 0, 0, true},
      {"visible and tangible", OBJECT_FLAG_TANGIBLE, 0, false},
      {"invisible and tangible", OBJECT_FLAG_TANGIBLE | OBJECT_FLAG_INVISIBLE, 0, true},
      {"invisible", OBJECT_FLAG_INVISIBLE, 0, false},
      {"hidden", 0, OPTION_HIDDEN, false},
  };
  for (const Case& c : cases) {
    MotionWorld w({WorldRoot({MovingObject({0, 0, 0}), Obstacle(2, {50, 0, -40})})});
    Prepare(w);
    w.SetFlags(2, c.flags);
    WriteU32LE(w.object(2) + OBJECT_OPTIONS, c.options);
    MoveObjectWithCollision(w.object(1), 100, 0, 0);
    EXPECT_EQ(w.Position(1, 0), c.solid ? 40 : 100) << c.name;
  }
}

// A ghost ignores the ground plane as well as the wall, so y goes down to -30, and no trigger is
// set.
TEST(Collision, GhostsPassThrough) {
  MotionWorld w({WorldRoot({MovingObject({0, 0, 0}), Obstacle(2, {50, 0, -40})})});
  Prepare(w);
  w.SetM32(1, MOTION_TYPE, MOTION_ACTIVE | MOTION_GHOST);
  MoveObjectWithCollision(w.object(1), 100, -30, 0);
  EXPECT_EQ(w.Position(1, 0), 100);
  EXPECT_EQ(w.Position(1, 1), -30);
  EXPECT_EQ(w.Triggers(1), 0);
}

// A push hands the mover's speed to the obstacle axis by axis, comparing sizes without sign. In x
// 100 replaces 3, while in z 20 does not replace -500.
TEST(Collision, PushableObjectIsPushedAndTheMoverKeepsItsDrive) {
  MotionWorld w({WorldRoot({MovingObject({0, 0, 0}), Obstacle(2, {50, 0, -40}, {10, 100, 100}, true)})});
  Prepare(w);
  w.SetM32(2, MOTION_TYPE, MOTION_PUSHABLE);
  w.SetM32(2, MOTION_EXTERNAL, 3);
  w.SetM32(2, MOTION_EXTERNAL + 8, -500);
  w.SetM16(2, MOTION_GROUND_VELOCITY, -9);
  w.SetM32(1, MOTION_DRIVE, 100);
  MoveObjectWithCollision(w.object(1), 100, 0, 20);
  EXPECT_EQ(w.M32(2, MOTION_EXTERNAL), 100);
  EXPECT_EQ(w.M32(2, MOTION_EXTERNAL + 8), -500) << "only a smaller speed is replaced";
  EXPECT_EQ(w.M16(2, MOTION_GROUND_VELOCITY), 0);
  EXPECT_EQ(w.M32(1, MOTION_DRIVE), 100);
  // A mover that does not push bounces instead.
  w.SetPosition(1, {0, 0, 0});
  // Object 2 stays pushable, so the mover's flag alone turns the push into a bounce. The external
  // speed is reset first, so that a push would show.
  w.SetM32(1, MOTION_TYPE, MOTION_ACTIVE | MOTION_NO_PUSH);
  w.SetM32(2, MOTION_EXTERNAL, 0);
  MoveObjectWithCollision(w.object(1), 100, 0, 0);
  EXPECT_EQ(w.M32(2, MOTION_EXTERNAL), 0);
  EXPECT_EQ(w.M32(1, MOTION_DRIVE), 0);
}

// The flag suppresses the hit fields on both sides and the wall's trigger, but not the stop itself
// or the mover's own TRIGGER_HIT. The 77 is a marker that shows the field was not written.
TEST(Collision, NoHitBookkeepingLeavesTheRecordsAlone) {
  MotionWorld w({WorldRoot({MovingObject({0, 0, 0}), Obstacle(2, {50, 0, -40}, {10, 100, 100}, true)})});
  Prepare(w);
  w.SetFlags(1, OBJECT_FLAG_NO_HIT_BOOKKEEPING);
  w.SetM16(1, MOTION_HIT_OBJECT, 77);
  MoveObjectWithCollision(w.object(1), 100, 0, 0);
  EXPECT_EQ(w.Position(1, 0), 40);
  EXPECT_EQ(w.M16(1, MOTION_HIT_OBJECT), 77);
  EXPECT_EQ(w.M16(2, MOTION_HIT_OBJECT), 0);
  EXPECT_EQ(w.Triggers(2), 0);
  EXPECT_EQ(w.Triggers(1), TRIGGER_HIT);
}

// Even a move of zero looks for support. The obstacle's top is at y 20, where the mover rests, so
// gravity is switched off. At x 200 it is past the edge at 50, and the initial gravity of 4 comes
// back.
TEST(Collision, GroundProbeFindsWhatTheObjectStandsOn) {
  MotionWorld w({WorldRoot({MovingObject({0, 20, 0}), Obstacle(2, {-50, 0, -50}, {100, 20, 100})})});
  Prepare(w);
  w.SetM16(1, MOTION_INITIAL_GRAVITY, 4);
  MoveObjectWithCollision(w.object(1), 0, 0, 0);
  EXPECT_EQ(w.M16(1, MOTION_OBJECT_ON), 2);
  EXPECT_EQ(w.M16(1, MOTION_GRAVITY), 0);
  // Off the edge it is in the air and starts to fall.
  MoveObjectWithCollision(w.object(1), 200, 0, 0);
  EXPECT_EQ(w.M16(1, MOTION_OBJECT_ON), 0);
  EXPECT_EQ(w.M16(1, MOTION_GRAVITY), 4);
}

// The child's position is relative to the group, so 40 + 60 puts it at x 100 and the mover stops
// at 90. Had the group's own box been solid, the stop would have been at 30.
TEST(Collision, GroupBoxesOnlyOpenTheirChildren) {
  TestObject group = Obstacle(2, {40, 0, -100}, {200, 200, 200});
  group.options = OPTION_GROUP_BOUNDS;
  group.children.push_back(Obstacle(3, {60, 0, 60}, {10, 100, 100}));  // at x 100 in the world
  MotionWorld w({WorldRoot({MovingObject({0, 0, 0}), group})});
  Prepare(w);
  WriteU32LE(w.object(2) + OBJECT_OPTIONS, OPTION_GROUP_BOUNDS);
  MoveObjectWithCollision(w.object(1), 150, 0, 0);
  EXPECT_EQ(w.Position(1, 0), 90);
  EXPECT_EQ(w.M16(1, MOTION_HIT_OBJECT), 3);
}

TEST(Collision, TurnedObstacleCollidesAsItsUprightHull) {
  // A thin wall turned a quarter about y lies across the mover's path.
  TestObject wall = Obstacle(2, {50, 0, 0}, {100, 100, 10});
  wall.records.push_back(RotationRecordBytes());
  MotionWorld w({WorldRoot({MovingObject({0, 0, -5}), wall})});
  Prepare(w);
  std::uint8_t* r = w.record(2, SLOT_ROTATION);
  // A full turn is 65536, so 16384 is a quarter.
  WriteU16LE(r + 6, 16384);
  for (int i = 0; i < 3; ++i) WriteU32LE(r + 18 + 4 * i, 0);
  // Takes the smallest x of the wall's eight turned corners, each bit of k choosing the near or
  // far side on one axis. The expected stop comes from the same geometry code and not from a fixed
  // number.
  std::int32_t lo = 1 << 30;
  for (int k = 0; k < 8; ++k) {
    std::int32_t p[3] = {(k & 4) ? 100 : 0, (k & 2) ? 100 : 0, (k & 1) ? 10 : 0};
    GetObjectWorldPosition(p, 2, 0, nullptr);
    lo = std::min(lo, p[0]);
  }
  MoveObjectWithCollision(w.object(1), 100, 0, 0);
  EXPECT_EQ(w.Position(1, 0), lo - 10);
}

// Damage a world as a broken file or a stray script write might: links,
// positions, sizes, flags and parent pointers of object records, and every
// field of the motion, box and rotation records. Motion, collision and the
// geometry walks must stay inside the bank, end, and never overflow.
TEST(Collision, DamagedWorldsStayInsideTheirBank) {
  // A fixed seed repeats the same damage on every run, so a failure can be reproduced. The
  // sequence runs on across the rounds, which gives each fresh world different damage.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  std::vector<TestObject> children;
  for (int n = 1; n <= 12; ++n) {
    TestObject o = Solid(static_cast<std::uint16_t>(n), {n * 30, n % 3 * 20, 0}, {25, 25, 25});
    o.records.push_back(RotationRecordBytes());
    o.records.push_back(BoxRecordBytes({{{10, 10, 10}, {0, 0, 0}}, {{5, 30, 5}, {2, 2, 2}}}));
    o.records.push_back(MotionRecordBytes());
    children.push_back(o);
  }
  children[3].children.push_back(Solid(20, {1, 1, 1}, {3, 3, 3}));
  for (int round = 0; round < 40; ++round) {
    MotionWorld w({WorldRoot(children)});
    for (int n = 1; n <= 12; ++n) {
      w.SetM32(n, MOTION_TYPE, MOTION_ACTIVE);
      // next() returns 24 bits, so the drive lies between -0x800000 and 0x7FFFFF.
      w.SetM32(n, MOTION_DRIVE, static_cast<std::int32_t>(next()) - 0x800000);
    }
    for (int hit = 0; hit < 30; ++hit) {
      const int n = 1 + static_cast<int>(next() % 12);
      std::uint8_t* target = nullptr;
      // The damage starts behind the first bytes of a record: 4 as a rule, 6 for the box record.
      std::size_t from = 4;
      std::size_t to = OBJECT_RECORD_SIZE;
      switch (next() % 4) {
        case 0: target = w.object(n); break;
        case 1: target = w.motion(n); to = MOTION_RECORD_SIZE; break;
        case 2: target = w.record(n, SLOT_ROTATION); to = ROTATION_RECORD_SIZE; break;
        default: target = w.record(n, SLOT_COLLISION_BOXES); from = 6; to = 6 + 2 * COLLISION_BOX_SIZE; break;
      }
      const std::size_t at = from + next() % (to - from);
      if (target == w.object(n) && at < 8) continue;  // the number stays what the index says
      target[at] = static_cast<std::uint8_t>(next());
      // One hit in three also overwrites a whole four-byte word, which gives far wilder values
      // than a single changed byte.
      if (next() % 3 == 0) WriteU32LE(target + (at & ~std::size_t{3}), next() * 977u);
    }
    for (int frame = 0; frame < 4; ++frame) UpdateObjectMotion(w.root());
    std::int32_t p[3] = {1, 2, 3};
    GetObjectWorldPosition(p, 20, 0, nullptr);
    // Distances at the limits of 32 bits would overflow any plain addition to a position.
    MoveObjectWithCollision(w.object(5), 0x7FFFFFFF, -0x7FFFFFFF, 12345);
  }
  SUCCEED();
}

}  // namespace
