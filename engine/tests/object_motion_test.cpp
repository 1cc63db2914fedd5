/*
 * Builds small worlds out of record bytes, runs UpdateObjectMotion on the root once for a frame
 * and reads the changed fields back. The records keep their state between calls, so repeated
 * updates act as successive frames, and a test sets the starting state through Activate and the
 * setters of MotionWorld. Animation steps are also tried on a bare entry, without a world. The
 * camera tests need more, because the viewpoint chain, the camera and the view mode are globals:
 * CameraSteps sets them up before a test and puts them back afterwards.
 */
#include "engine/object_motion.h"

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "engine/viewpoint_record.h"
#include "world/motion_paths.h"
#include "platform/address_space.h"
#include "engine/tests/motion_world.h"

namespace {

// A mover (object 1) under the root with a motion record, made active.
TestObject Mover(std::array<std::int32_t, 3> position, std::array<std::int32_t, 3> size = {10, 10, 10}) {
  TestObject o = Solid(1, position, size);
  o.records.push_back(RotationRecordBytes());
  o.records.push_back(MotionRecordBytes());
  return o;
}

// SetM32 writes the whole type word, so MOTION_ACTIVE has to go in together with the other flags a
// test needs; a later write without it switches the motion off. The object is coupled to itself,
// so its drive follows its own rotation unless OBJECT_FLAG_DECOUPLED is set.
void Activate(const MotionWorld& w, int n, std::uint32_t extra = 0) {
  w.SetM32(n, MOTION_TYPE, MOTION_ACTIVE | extra);
  w.SetM16(n, MOTION_COUPLED, n);
}

// Object 1 with its child 2, both movers high above the ground.
TestObject ParentAndChild() {
  TestObject parent = Mover({0, 100000, 0});
  TestObject child = Mover({0, 100000, 0});
  // Mover numbers what it builds 1, so the child needs its own number before push_back copies it
  // into the parent.
  child.number = 2;
  parent.children.push_back(child);
  return parent;
}

// Both drive along x in world axes, without gravity.
void DriveBoth(const MotionWorld& w, std::int32_t drive) {
  for (int n : {1, 2}) {
    // MOTION_GROUNDED is what leaves gravity out, and OBJECT_FLAG_DECOUPLED below is what keeps
    // the drive in world axes.
    Activate(w, n, MOTION_GROUNDED);
    w.SetFlags(n, OBJECT_FLAG_DECOUPLED);
    w.SetM32(n, MOTION_DRIVE, drive);
  }
}

TEST(ObjectMotion, VelocityMovesEachFrameAndGravityStopsOnTheGround) {
  MotionWorld w({WorldRoot({Mover({0, 25, 0})})});
  Activate(w, 1);
  w.SetFlags(1, OBJECT_FLAG_DECOUPLED);
  w.SetM32(1, MOTION_DRIVE, 5);
  w.SetM16(1, MOTION_GRAVITY, 10);
  w.SetM16(1, MOTION_INITIAL_GRAVITY, 10);
  struct Frame {
    std::int32_t x, y;
    std::int16_t gvel;
  };
  // gvel gathers -10, -20; the third frame's -30 would pass below y = 0, so
  // the object lands there and its gathered speed is gone.
  const Frame frames[] = {{5, 15, -10}, {10, 0, 0}, {10, 0, 0}};
  int frame = 0;
  // The height goes 25 - 10 = 15, then 15 - 20 = -5, which is below the ground, so the second
  // frame leaves the object at 0 with no ground velocity. The third frame shows that it rests
  // there.
  for (const Frame& f : frames) {
    UpdateObjectMotion(w.root());
    SCOPED_TRACE(frame++);
    EXPECT_EQ(w.Position(1, 1), f.y);
    EXPECT_EQ(w.M16(1, MOTION_GROUND_VELOCITY), f.gvel);
  }
  // Landing clears the drive: the object stands where it came down.
  EXPECT_EQ(w.Position(1, 0), 10);
  // The drive still counted in the landing frame, giving x = 5 + 5 = 10; once it is 0 the third
  // frame adds nothing.
  EXPECT_EQ(w.M32(1, MOTION_DRIVE), 0);
  EXPECT_EQ(w.M16(1, MOTION_HIT_OBJECT), 0);
  // A hit object of 0 would not by itself show that there was a contact; the trigger bit does.
  EXPECT_NE(w.Triggers(1) & TRIGGER_HIT, 0);
}

// The clamp is written back into the record and not just applied to the step: 5000 becomes 1000 in
// the drive field, and the object moves by 1000. Each axis has its own limit, so z, at offset 8,
// passes unchanged.
TEST(ObjectMotion, DriveIsClampedToItsLimitInTheRecord) {
  MotionWorld w({WorldRoot({Mover({0, 1000, 0})})});
  Activate(w, 1, MOTION_GROUNDED);
  w.SetFlags(1, OBJECT_FLAG_DECOUPLED);
  w.SetM32(1, MOTION_DRIVE, 5000);
  w.SetM32(1, MOTION_DRIVE_LIMIT, 1000);
  w.SetM32(1, MOTION_DRIVE + 8, -7000);  // limit 0: no limit below 0x3FFFFFFF
  UpdateObjectMotion(w.root());
  EXPECT_EQ(w.M32(1, MOTION_DRIVE), 1000);
  EXPECT_EQ(w.M32(1, MOTION_DRIVE + 8), -7000);
  EXPECT_EQ(w.Position(1, 0), 1000);
  EXPECT_EQ(w.Position(1, 2), -7000);
}

TEST(ObjectMotion, ExternalVelocityRunsDownWithFriction) {
  struct Case {
    std::int32_t start;
    std::int16_t friction;
    std::vector<std::int32_t> frames;
  };
  // Friction is a fraction of 16384, so 4096 takes a quarter off in a frame: 3 * 0.75 = 2.25 is
  // cut to 2, then 1.5 to 1 and 0.75 to 0. Cutting by a shift rounds downwards, which would hold a
  // negative speed at -1 for good without the extra move to 0.
  const Case cases[] = {
      {3, 4096, {2, 1, 0, 0}},
      {1, 1, {0, 0}},
      {-1, 1, {0}},         // the shift leaves -1; it is moved to 0
      {-100, 16384, {0}},   // friction 1.0 stops at once
      {40, 0, {40, 40}},    // no friction: kept
  };
  for (const Case& c : cases) {
    // A fresh world for each case keeps the speed left by one case out of the next.
    MotionWorld w({WorldRoot({Mover({0, 100000, 0})})});
    Activate(w, 1, MOTION_GROUNDED);
    w.SetM32(1, MOTION_EXTERNAL, c.start);
    w.SetM16(1, MOTION_FRICTION, c.friction);
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      UpdateObjectMotion(w.root());
      EXPECT_EQ(w.M32(1, MOTION_EXTERNAL), c.frames[f]) << c.start << " friction " << c.friction << " frame " << f;
    }
  }
}

// With MOTION_IMPULSE the external velocity moves the object in one frame and is then zeroed.
// Without the flag and without friction it would be kept, as the 40 in the friction cases is, and
// two frames would give 140.
TEST(ObjectMotion, ImpulseIsTakenOnce) {
  MotionWorld w({WorldRoot({Mover({0, 100000, 0})})});
  Activate(w, 1, MOTION_GROUNDED | MOTION_IMPULSE);
  w.SetM32(1, MOTION_EXTERNAL + 8, 70);
  UpdateObjectMotion(w.root());
  UpdateObjectMotion(w.root());
  EXPECT_EQ(w.Position(1, 2), 70);
  EXPECT_EQ(w.M32(1, MOTION_EXTERNAL + 8), 0);
}

// The speed grows before the object moves, so the first frame already falls by 10. MOTION_GROUNDED
// stops the growth but not the fall: the fourth frame still moves by the gathered 30, for 90 in
// all.
TEST(ObjectMotion, GravityGathersUntilGrounded) {
  MotionWorld w({WorldRoot({Mover({0, 1000000, 0})})});
  Activate(w, 1);
  w.SetM16(1, MOTION_GRAVITY, 10);
  for (int f = 1; f <= 3; ++f) {
    UpdateObjectMotion(w.root());
    EXPECT_EQ(w.M16(1, MOTION_GROUND_VELOCITY), -10 * f);
  }
  w.SetM32(1, MOTION_TYPE, MOTION_ACTIVE | MOTION_GROUNDED);
  UpdateObjectMotion(w.root());
  EXPECT_EQ(w.M16(1, MOTION_GROUND_VELOCITY), -30);
  EXPECT_EQ(w.Position(1, 1), 1000000 - 10 - 20 - 30 - 30);
}

// OBJECT_FLAG_DECOUPLED is left unset here, so the drive along z is turned by the object's
// rotation and comes out along x. Angles take 65536 to a full turn, which makes 16384 a quarter.
TEST(ObjectMotion, DriveTurnsWithTheCoupledObject) {
  MotionWorld w({WorldRoot({Mover({0, 100000, 0})})});
  Activate(w, 1, MOTION_GROUNDED);
  WriteU16LE(w.record(1, SLOT_ROTATION) + 6, 16384);  // a quarter turn about y
  w.SetM32(1, MOTION_DRIVE + 8, 100);
  UpdateObjectMotion(w.root());
  std::int32_t expected[3] = {0, 0, 100};
  std::int16_t m[MATRIX_ELEMENTS];
  // The arguments are evaluated before the call, so RotationMatrixB has filled m by the time
  // TransformPoint reads it. Taking the expected point from the same matrix code leaves the sign
  // of the turn open; the next check fixes only its size.
  TransformPoint(expected, m, RotationMatrixB(0, 16384, 0, m));
  EXPECT_EQ(std::abs(expected[0]), 100);
  EXPECT_EQ(w.M32(1, MOTION_VELOCITY), expected[0]);
  EXPECT_EQ(w.M32(1, MOTION_VELOCITY + 8), 0);
  EXPECT_EQ(w.Position(1, 0), expected[0]);
}

// The three states differ in what they do to the child. A dead parent holds both at 0, while a
// stopped or inactive parent stays at 0 itself and lets the child go on by 3 in each update, to 3
// and then 6.
TEST(ObjectMotion, InactiveStoppedAndDeadObjects) {
  MotionWorld w({WorldRoot({ParentAndChild()})});
  DriveBoth(w, 3);
  w.SetFlags(1, OBJECT_FLAG_DEAD);
  UpdateObjectMotion(w.root());
  EXPECT_EQ(w.Position(1, 0), 0);
  EXPECT_EQ(w.Position(2, 0), 0) << "a dead object's children do not move";
  // SetFlags has to replace the dead flag here, not add to it, or the child would stay held.
  w.SetFlags(1, OBJECT_FLAG_DECOUPLED | OBJECT_FLAG_STOPPED);
  UpdateObjectMotion(w.root());
  EXPECT_EQ(w.Position(1, 0), 0);
  EXPECT_EQ(w.Position(2, 0), 3);
  w.SetFlags(1, OBJECT_FLAG_DECOUPLED);
  w.SetM32(1, MOTION_TYPE, MOTION_GROUNDED);  // not active
  UpdateObjectMotion(w.root());
  EXPECT_EQ(w.Position(1, 0), 0);
  EXPECT_EQ(w.Position(2, 0), 6);
}

// Angles are 16 bits wide, so 65000 + 1000 = 66000 comes out as 66000 - 65536 = 464. The stop flag
// then holds that angle. Activate is not called, so the turning does not rest on it.
TEST(ObjectMotion, AngularVelocityWrapsUnlessStopped) {
  TestObject o = Mover({0, 100000, 0});
  Bytes angular = BlankRecord(SLOT_ANGULAR_VELOCITY, 16);
  WriteU16LE(angular.data() + 12, 1000);  // initial yangv
  o.records.push_back(angular);
  MotionWorld w({WorldRoot({o})});
  WriteU16LE(w.record(1, SLOT_ROTATION) + 6, 65000);
  UpdateObjectMotion(w.root());
  EXPECT_EQ(ReadU16LE(w.record(1, SLOT_ROTATION) + 6), 464);
  w.SetFlags(1, OBJECT_FLAG_ANGULAR_STOPPED);
  UpdateObjectMotion(w.root());
  EXPECT_EQ(ReadU16LE(w.record(1, SLOT_ROTATION) + 6), 464);
}

// ---- Animation -------------------------------------------------------------------

struct AnimationCase {
  // The length of positions sets how many steps are run; modeAfter and speedAfter are compared
  // once, after the last of them.
  const char* name;
  std::uint8_t mode, first, last;
  std::int16_t position, speed;
  std::vector<std::int16_t> positions;  // after each step
  std::uint8_t modeAfter;
  std::int16_t speedAfter;
};

TEST(ObjectMotion, AnimationStepsByMode) {
  // Positions count 256 to an animation frame, so frames 1 to 2 cover 256 up to 767. A bounce that
  // would leave the range keeps its position and flips its speed: 656 + 200 = 856 is outside, so
  // 656 stays. Reflect mirrors at the start of the last frame instead: 500 + 100 = 600 is 88 past
  // 512, giving 424. Modes that stop set themselves to 0.
  const AnimationCase cases[] = {
      {"wrap runs on", 1, 1, 2, 512, 256, {256, 512, 256}, 1, 256},
      {"wrap stops before leaving", 5, 1, 4, 256, 256, {512, 768, 1024, 1024}, 0, 256},
      {"bounce turns", 2, 1, 2, 256, 200, {456, 656, 656, 456}, 2, -200},
      {"one wrap step", 3, 1, 4, 256, 256, {512, 512}, 0, 256},
      {"one bounce step", 4, 1, 2, 600, 200, {600, 600}, 0, -200},
      {"bounce stops at the first turn", 7, 1, 2, 600, 200, {600, 600}, 0, -200},
      {"reflect", 8, 1, 2, 400, 100, {500, 424}, 8, -100},
      {"reflect stops at the turn", 10, 1, 2, 500, 100, {424, 424}, 0, -100},
      {"out and back", 6, 1, 2, 600, 200, {600, 400, 400}, 0, 200},
      {"none", 0, 1, 2, 300, 50, {300}, 0, 50},
      {"unknown modes do nothing", 12, 1, 2, 300, 50, {300}, 12, 50},
  };
  for (const AnimationCase& c : cases) {
    std::uint8_t e[ANIMATION_ENTRY_SIZE] = {};
    e[ANIM_FIRST] = c.first;
    e[ANIM_LAST] = c.last;
    e[ANIM_MODE] = c.mode;
    WriteU16LE(e + ANIM_POSITION, static_cast<std::uint16_t>(c.position));
    WriteU16LE(e + ANIM_SPEED, static_cast<std::uint16_t>(c.speed));
    for (std::size_t s = 0; s < c.positions.size(); ++s) {
      StepAnimationEntry(e);
      EXPECT_EQ(ReadI16LE(e + ANIM_POSITION), c.positions[s]) << c.name << " step " << s;
    }
    EXPECT_EQ(e[ANIM_MODE], c.modeAfter) << c.name;
    EXPECT_EQ(ReadI16LE(e + ANIM_SPEED), c.speedAfter) << c.name;
  }
}

TEST(ObjectMotion, AutomaticAnimationAdvancesEveryEntry) {
  TestObject o = Mover({0, 100000, 0});
  // The body is a 16-bit count followed by the entries. In the built record a 4-byte header comes
  // first, hence the + 6 in the checks below.
  Bytes body(2 + 2 * ANIMATION_ENTRY_SIZE, 0);
  WriteU16LE(body.data(), 2);
  for (int e = 0; e < 2; ++e) {
    std::uint8_t* entry = body.data() + 2 + ANIMATION_ENTRY_SIZE * e;
    entry[0] = 1;
    entry[1] = 8;
    WriteU16LE(entry + 4, 256);          // phase: the starting position
    WriteU16LE(entry + 8, 64 * (e + 1)); // initial speed
    entry[11] = 1;                       // initial mode
  }
  o.records.push_back(Record(SLOT_ANIMATION, body));
  MotionWorld w({WorldRoot({o})});
  UpdateObjectMotion(w.root());
  const std::uint8_t* r = w.record(1, SLOT_ANIMATION);
  EXPECT_EQ(ReadU16LE(r + 6 + ANIM_POSITION), 256) << "manual animation does not step";
  // Both entries start at 256 and have speeds 64 and 128, so one automatic step gives 320 and 384;
  // different speeds show that the second entry is stepped by its own values.
  w.SetFlags(1, OBJECT_FLAG_AUTO_ANIMATION);
  UpdateObjectMotion(w.root());
  EXPECT_EQ(ReadU16LE(r + 6 + ANIM_POSITION), 320);
  EXPECT_EQ(ReadU16LE(r + 6 + ANIMATION_ENTRY_SIZE + ANIM_POSITION), 384);
}

// ---- Broken trees -------------------------------------------------------------------

TEST(ObjectMotion, LoopingLinksEndTheWalk) {
  MotionWorld w({WorldRoot({ParentAndChild()})});
  DriveBoth(w, 1);
  // The child's child is the root, the child's sibling itself; the parent
  // of the first object is itself.
  std::uint8_t* child = w.object(2);
  // Child and sibling links are offsets from the record that holds them, so a link back to the
  // root is a negative difference wrapped to 32 bits. The parent link is an address instead.
  WriteU32LE(child + OBJECT_CHILD, static_cast<std::uint32_t>(w.root() - child));
  WriteU32LE(w.object(1) + OBJECT_SIBLING, static_cast<std::uint32_t>(child - w.object(1)));
  WriteU32LE(w.object(1) + OBJECT_PARENT, Address32(w.object(1)));
  WriteU32LE(child + OBJECT_SIBLING, 0x40000000);  // far outside the bank
  UpdateObjectMotion(w.root());
  std::int32_t p[3] = {0, 0, 0};
  // Finding a world position climbs the parent links from object 2 to object 1, whose parent is
  // now itself. No value is checked: the test passes when both calls return.
  GetObjectWorldPosition(p, 2, 0, nullptr);
  SUCCEED();
}

// MotionRecordOf gives null for a motion record of this size, and the update leaves the object at
// its height instead of reading past the record's end.
TEST(ObjectMotion, ShortRecordsCountAsAbsent) {
  TestObject o = Solid(1, {0, 100000, 0}, {10, 10, 10});
  o.records.push_back(BlankRecord(SLOT_MOTION, 100));
  MotionWorld w({WorldRoot({o})});
  EXPECT_EQ(MotionRecordOf(1), nullptr);
  UpdateObjectMotion(w.root());
  EXPECT_EQ(w.Position(1, 1), 100000);
}

// ---- Cameras ------------------------------------------------------------------------

// A world viewpoint riding the root on a path of `frames` frames, one key.
Bytes RidingViewpoint(std::uint16_t frames) {
  // The entry starts with its own length, 26 + 16 = 42, and RootWithViewpoints lays two such
  // entries back to back.
  Bytes e(26 + 16, 0);
  WriteU16LE(e.data(), static_cast<std::uint16_t>(e.size()));
  WriteU16LE(e.data() + 2, 0);        // rides the root
  WriteU16LE(e.data() + 4, 0xFFFF);
  WriteU16LE(e.data() + 16, frames);
  WriteU16LE(e.data() + 18, 1);       // one position key
  e[26 + 3] = 1;
  return e;
}

// Fixture with two chained viewpoints, 1 then 2, riding world viewpoints 0 and 1. The pointer
// table leads into views_, so it must be restored before the fixture goes away.
class CameraSteps : public testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedTable_, ViewpointPointerTable, sizeof savedTable_);
    savedHead_ = ViewpointChainHead;
    savedCurrent_ = CurrentViewpoint;
    savedMode_ = ViewModeByte;
    savedCamera_ = CameraRecord;
    ResetFramePhases();
    for (int n = 1; n <= 2; ++n) {
      views_[n] = ViewpointRecord{};
      views_[n].worldvp = static_cast<std::uint16_t>(n - 1);
      views_[n].nextwin = static_cast<std::int16_t>(n == 1 ? 2 : -1);
      ViewpointPointerTable[n] = reinterpret_cast<std::uint8_t*>(&views_[n]);
    }
    ViewpointChainHead = 1;
    CurrentViewpoint = 1;
    // The camera starts as a copy of the current viewpoint's record; the update works on this copy
    // and stores it back when it walks a chain.
    CameraRecord = views_[1];
    ViewModeByte = 16;
    LocalStation = CurrentStation = 0;
  }
  void TearDown() override {
    std::memcpy(ViewpointPointerTable, savedTable_, sizeof savedTable_);
    ViewpointChainHead = savedHead_;
    CurrentViewpoint = savedCurrent_;
    ViewModeByte = savedMode_;
    CameraRecord = savedCamera_;
    FreeMotionPaths();
  }
  static TestObject RootWithViewpoints() {
    TestObject root = WorldRoot({});
    Bytes body(2, 0);
    WriteU16LE(body.data(), 2);
    for (int n = 0; n < 2; ++n) {
      // Four frames leave room for the single steps the tests take, so a counter of 1 means
      // exactly one step.
      const Bytes e = RidingViewpoint(4);
      body.insert(body.end(), e.begin(), e.end());
    }
    root.records.push_back(Record(SLOT_VIEWPOINTS, body));
    return root;
  }
  static int Frame(int n) { return ReadU16LE(WorldViewpointEntry(n) + WVP_FRAME); }

  std::uint8_t* savedTable_[VIEWPOINT_TABLE_SIZE] = {};
  std::int16_t savedHead_ = 0;
  std::uint16_t savedCurrent_ = 0;
  std::uint8_t savedMode_ = 0;
  ViewpointRecord savedCamera_{};
  ViewpointRecord views_[3]{};
};

TEST_F(CameraSteps, EveryViewpointOfTheChainStepsAlongItsPath) {
  MotionWorld w({RootWithViewpoints()});
  CameraRecord.backdrop = 7;  // what the frame's commands did to the camera
  UpdateObjectMotion(w.root());
  EXPECT_EQ(Frame(0), 1);
  EXPECT_EQ(Frame(1), 1);
  // The unary plus turns the field into a plain int, so EXPECT_EQ binds to a temporary and not to
  // the field inside the record.
  EXPECT_EQ(+views_[1].backdrop, 7) << "the camera was stored before the chain was walked";
  // The walk ends on viewpoint 2, whose worldvp is 1, so reading 0 here shows that viewpoint 1 was
  // loaded again.
  EXPECT_EQ(+CameraRecord.worldvp, 0) << "and the current viewpoint loaded again";
}

// Each update breaks one condition: the first has another view mode, the second a current station
// that is not the local one. The counters are read after both, so neither may have stepped.
TEST_F(CameraSteps, OnlyTheRunningViewOfTheLocalStationSteps) {
  MotionWorld w({RootWithViewpoints()});
  ViewModeByte = 32;
  UpdateObjectMotion(w.root());
  ViewModeByte = 16;
  CurrentStation = 1;
  UpdateObjectMotion(w.root());
  EXPECT_EQ(Frame(0), 0);
  EXPECT_EQ(Frame(1), 0);
}

TEST_F(CameraSteps, ASingleViewpointStepsTheCameraItself) {
  MotionWorld w({RootWithViewpoints()});
  views_[1].nextwin = -1;
  // The stored record still says 0. That entry 1 steps and entry 0 does not shows that a chain of
  // one uses CameraRecord as it is, without loading it from the table.
  CameraRecord.worldvp = 1;
  UpdateObjectMotion(w.root());
  EXPECT_EQ(Frame(0), 0);
  EXPECT_EQ(Frame(1), 1);
}

}  // namespace
