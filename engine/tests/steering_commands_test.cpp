/*
 * Sends numbered steering commands to the viewer and checks the camera record, object records and
 * global steps they change. The fixture builds three objects and two world viewpoints, and each
 * test sets the state it needs, issues commands and reads the results back. Time stands still
 * unless a test advances the tick, because many commands ignore a repeat that comes too soon.
 * Angles are 16-bit with 65536 to the full turn, so 16384 is a quarter and a negative turn wraps
 * round.
 */
#include <gtest/gtest.h>

#include "engine/host/viewer_service_record.h"
#include "engine/tests/viewpoint_test_support.h"

namespace {

// Camera offsets count from the object that the camera's world viewpoint rides, here object 1,
// until a preset view or a detach turns them into world co-ordinates. The expected numbers in the
// tests depend on the positions and sizes set here.
class SteeringTest : public ViewpointTest {
 protected:
  void SetUp() override {
    ViewpointTest::SetUp();
    std::int32_t origin[3] = {0, 0, 0};
    // The two flags give the object a motion record and a rotation record. Object 0 has neither,
    // object 1 has both, and object 2 has only the rotation record, which the turn test without
    // motion relies on.
    MakeObject(0, origin, origin, false, false);
    std::int32_t at[3] = {100, 200, 300}, size[3] = {1000, 2000, 4000};
    MakeObject(1, at, size, true, true);
    std::int32_t other[3] = {0, 0, 0};
    MakeObject(2, other, other, false, true);
    // The last argument is the controlled object: 1 for world viewpoint 0 and 2 for world
    // viewpoint 1. The offset 50 in the second one's point is what the go-to test expects in the
    // camera.
    UseWorldViewpoints({WorldViewpoint(1, 1, {{0, 0, 0, 0}}, {}, 0, 0, 1),
                        WorldViewpoint(1, 1, {{0, 50, 60, 70}}, {}, 0, 0, 2)});
    CameraRecord.worldvp = 0;
    // Object commands find their object through this entry, while the camera rides by its own
    // worldvp. A test can therefore change the controlled object without moving the camera.
    StationViewpoints[0] = 0;
    tick = 100000;
  }

  static ViewpointRecord& Cam() { return CameraRecord; }
  static std::uint8_t* Motion(int n) { return Objects()[n].motion; }
  static std::uint32_t Flags(int n) { return ReadU32LE(Objects()[n].record + 62); }
};

// The three angles are set before the command; x, y and z are the offsets expected after it,
// starting from zero. A parameter of 0 means the current movement step, 1000 here.
struct MoveCase {
  int code;
  std::uint16_t parameter;
  std::uint16_t pitch, yaw, roll;
  std::int32_t x, y, z;
};

TEST_F(SteeringTest, MovementStepsFollowTheCameraAngles) {
  for (const MoveCase& c : {
           MoveCase{77, 0, 0, 0, 0, 0, 0, 1000},           // forward along the view
           MoveCase{77, 0, 0, 16384, 0, -1000, 0, 0},      // turned a quarter: along -x
           MoveCase{78, 0, 0, 0, 0, 0, 0, -1000},
           MoveCase{77, 0, 16384, 0, 0, 0, -1000, 0},      // looking down: down
           MoveCase{75, 0, 0, 0, 0, 1000, 0, 0},           // right along the horizon
           MoveCase{75, 0, 0, 0, 16384, 0, -1000, 0},      // rolled a quarter
           MoveCase{83, 0, 0, 16384, 0, 0, 0, 1000},
           MoveCase{85, 0, 0, 0, 0, 0, 0, 1000},
           MoveCase{86, 0, 0, 0, 0, 0, 0, -1000},
           MoveCase{24, 0, 0, 0, 0, 0, 1000, 0},
           MoveCase{27, 0, 0, 0, 0, -1000, 0, 0},
           MoveCase{29, 7, 0, 0, 0, 0, 0, -7},               // the parameter is the step
           MoveCase{28, 0xFFFE, 0, 0, 0, 0, 0, -2},          // sign-extended
           MoveCase{81, 0, 0, 0, 0, 0, 1000, 0},
           MoveCase{82, 0, 0, 0, 0, 0, -1000, 0},
       }) {
    // Moves add to the offsets, so they are cleared for each case to compare a single step and not
    // a running sum.
    Cam().xvoff = Cam().yvoff = Cam().zvoff = 0;
    Cam().xvroff = c.pitch;
    Cam().yvroff = c.yaw;
    Cam().zvroff = c.roll;
    Command(c.code, c.parameter);
    EXPECT_EQ(V(Cam().xvoff), c.x) << c.code << " yaw " << c.yaw;
    EXPECT_EQ(V(Cam().yvoff), c.y) << c.code << " yaw " << c.yaw;
    EXPECT_EQ(V(Cam().zvoff), c.z) << c.code << " yaw " << c.yaw;
  }
}

// Here the angles are the result expected from a camera that starts at zero. With parameter 0 a
// turn uses the rotation step 911, about 5 degrees; turning back gives 65536 - 911 = 64625.
struct TurnCase {
  int code;
  std::uint16_t parameter;
  std::uint16_t pitch, yaw, roll;
};

TEST_F(SteeringTest, TurnsStepTheCameraAngles) {
  for (const TurnCase& c : {TurnCase{65, 0, 0, 64625, 0}, TurnCase{66, 0, 0, 911, 0}, TurnCase{67, 0, 64625, 0, 0},
                            TurnCase{68, 100, 100, 0, 0}, TurnCase{69, 0, 0, 0, 911}, TurnCase{70, 0, 0, 0, 64625},
                            TurnCase{79, 0, 0, 32768, 0}}) {
    Cam().xvroff = Cam().yvroff = Cam().zvroff = 0;
    Command(c.code, c.parameter);
    EXPECT_EQ(V(Cam().xvroff), c.pitch) << c.code;
    EXPECT_EQ(V(Cam().yvroff), c.yaw) << c.code;
    EXPECT_EQ(V(Cam().zvroff), c.roll) << c.code;
  }
  Cam().xvroff = 5;
  Cam().zvroff = 6;
  Command(64);
  EXPECT_EQ(V(Cam().xvroff), 0);
  EXPECT_EQ(V(Cam().zvroff), 0);
}

TEST_F(SteeringTest, AnotherStationsCameraCommandsDoNothingHere) {
  // The commands now come from a station other than the one whose camera this is, so each value
  // checked below must keep its starting value.
  CurrentStation = 1;
  for (int code : {65, 77, 24, 118, 115, 64, 88}) Command(code);
  EXPECT_EQ(V(Cam().yvroff), 0);
  EXPECT_EQ(V(Cam().zvoff), 0);
  EXPECT_EQ(V(Cam().yvoff), 0);
  EXPECT_EQ(V(Cam().zoom), 8192);
  EXPECT_EQ(V(Cam().vplock), 0);
}

// The movement step goes from 1000 to 50000, then 100000, then wraps to 50.
TEST_F(SteeringTest, StepCyclesWrapRoundTheirTables) {
  Command(87);
  EXPECT_EQ(MovementStep, 50000);
  Command(87);  // a repeat within 250 ms is a held key
  EXPECT_EQ(MovementStep, 50000);
  tick += 251;
  Command(87);
  EXPECT_EQ(MovementStep, 100000);
  tick += 251;
  Command(87);
  EXPECT_EQ(MovementStep, 50);
  // Sent at the same tick as the last 87 and still obeyed, so the two cycles don't share a repeat
  // time.
  Command(71);
  EXPECT_EQ(RotationStep, 1821);
}

struct ZoomCase {
  int code;
  std::int16_t before, after;
};

// Zooming out multiplies by 7/8 and zooming in by 8/7, both cut to whole numbers: 300 gives 262
// and 16000 gives 18285. The limit is tested on the value before the step, so 256 may still fall
// to 224 while 255 stays, and 16000 may pass 16384 while 16384 itself stays.
TEST_F(SteeringTest, ZoomStepsBySevenEighths) {
  for (ZoomCase c : {ZoomCase{118, 300, 262}, {118, 255, 255}, {118, 256, 224}, {119, 16000, 18285},
                     {119, 16384, 16384}, {119, 7, 8}}) {
    Cam().zoom = c.before;
    Command(c.code);
    EXPECT_EQ(V(Cam().zoom), c.after) << c.code << " at " << c.before;
  }
}

TEST_F(SteeringTest, LockTogglesIgnoreARepeatWithin250ms) {
  Command(115);
  EXPECT_EQ(V(Cam().vplock), 4);
  Command(115);
  tick += 100;
  Command(115);
  EXPECT_EQ(V(Cam().vplock), 4);
  Command(116);  // each command keeps its own time
  EXPECT_EQ(V(Cam().vplock), 6);
  tick += 200;
  // This is 300 ms after the first 115 but only 200 ms after the ignored one. It is obeyed, so an
  // ignored repeat must not restart the wait.
  Command(115);
  EXPECT_EQ(V(Cam().vplock), 2);
}

TEST_F(SteeringTest, PresetViewFromAboveAndBackHome) {
  // The camera rides object 1 at world position (100, 200, 300).
  Command(288);
  EXPECT_EQ(V(Cam().xvoff), 100);
  // The distance is the depth shifted left: 25000 << 3 = 200000, added to the object's height of
  // 200.
  EXPECT_EQ(V(Cam().yvoff), 200 + 200000);
  EXPECT_EQ(V(Cam().zvoff), 300);
  EXPECT_EQ(V(Cam().xvroff), 16384);
  EXPECT_EQ(V(Cam().yvroff), 0);
  EXPECT_EQ(OrthoDepth, 25000);
  EXPECT_EQ(OrthoShift, 3);

  Command(81);  // further away: the depth follows the move
  EXPECT_EQ(OrthoDepth, 26000);
  EXPECT_EQ(OrthoShift, 3);
  // The step of 1000 is added to the depth before the shift, so the camera itself moves 1000 << 3
  // = 8000.
  EXPECT_EQ(V(Cam().yvoff), 200 + 200000 + 8000);

  Command(294);
  EXPECT_EQ(V(Cam().xvoff), 0);
  EXPECT_EQ(V(Cam().yvoff), 0);
  EXPECT_EQ(V(Cam().xvroff), 0);
  EXPECT_EQ(OrthoDepth, 0);
  Command(288);  // unmoved since: the last depth and shift again
  EXPECT_EQ(OrthoDepth, 26000);
  EXPECT_EQ(V(Cam().yvoff), 200 + (26000 << 3));
  Command(290);  // another direction from the home position
  // The height is back at 200, so a new direction starts from the home position and not from where
  // the last preset left the camera.
  EXPECT_EQ(V(Cam().yvoff), 200);
  EXPECT_EQ(V(Cam().zvoff), 300 - (26000 << 3));
  EXPECT_EQ(PresetView, 2);
}

// Moving in by 1000 from a depth of 500 would give -500, so the whole move is dropped and depth,
// shift and position stay together.
TEST_F(SteeringTest, PresetMoveTooCloseIsCancelled) {
  Command(289);
  OrthoDepth = 500;
  OrthoShift = 0;
  const std::int32_t z = Cam().zvoff;
  Command(85);
  EXPECT_EQ(OrthoDepth, 500);
  EXPECT_EQ(OrthoShift, 0);
  EXPECT_EQ(V(Cam().zvoff), z);
  Command(86);  // away along +z for direction 1
  EXPECT_EQ(OrthoDepth, 1500);
  EXPECT_EQ(V(Cam().zvoff), z + 1000);
}

TEST_F(SteeringTest, TurnsAreOffInAPresetView) {
  Command(288);
  Command(65);
  EXPECT_EQ(V(Cam().yvroff), 0);
}

TEST_F(SteeringTest, OrbitGoesHalfRoundAtTheSameDistanceLookingAtTheCentre) {
  // Centre of object 1: half its size (500, 1000, 2000).
  Cam().xvoff = 500;
  Cam().yvoff = 1000;
  Cam().zvoff = 2000 - 10000;
  Command(160);  // any go-to has the orbit angles taken again
  // The go-to loaded the world viewpoint's own offsets, so the starting place must be set again.
  Cam().xvoff = 500;
  Cam().yvoff = 1000;
  Cam().zvoff = 2000 - 10000;
  Command(91, 16384);
  Command(91, 16384);
  // Two quarter turns make a half turn, from 10000 before the centre to 10000 behind it. The
  // tolerance of 2 allows for rounding in x and z; the height is not touched and must match
  // exactly.
  EXPECT_NEAR(V(Cam().xvoff), 500, 2);
  EXPECT_EQ(V(Cam().yvoff), 1000);
  EXPECT_NEAR(V(Cam().zvoff), 2000 + 10000, 2);
  EXPECT_EQ(V(Cam().yvroff), 32768);  // looking back along -z at the centre
  EXPECT_EQ(Orbit.distance, 10000);
}

TEST_F(SteeringTest, OrbitRoundAMissingObjectIsSkipped) {
  Cam().worldvp = 50;  // no such world viewpoint
  Cam().xvoff = 5;
  Command(91);
  EXPECT_EQ(V(Cam().xvoff), 5);
}

// Parameter 0 takes the current step and another value replaces it, as for the camera. Steering
// sets both flag bits in 0x600000, and command 49 clears them again.
TEST_F(SteeringTest, ObjectCommandsSteerTheControlledObject) {
  Command(10, 0);
  EXPECT_EQ(ReadI32LE(Motion(1) + 60), 1000);  // xextern
  Command(9, 5);
  EXPECT_EQ(ReadI32LE(Motion(1) + 64), -5);  // yextern
  Command(21);
  EXPECT_EQ(ReadI32LE(Motion(1) + 44), 1000);  // zdrive
  Command(16);
  EXPECT_EQ(ReadI32LE(Motion(1) + 44), 0);
  Command(1);
  EXPECT_EQ(ReadI16LE(Motion(1) + 130), 911);
  Command(3);
  EXPECT_EQ(ReadI16LE(Motion(1) + 128), -911);
  EXPECT_EQ(Flags(1) & 0x600000u, 0x600000u);  // its scripts stop
  Command(49);
  EXPECT_EQ(Flags(1) & 0x600000u, 0u);
}

// With no motion record to hold a turning speed, each command adds its angle to the rotation at
// once: 100 + 100 = 200, then 50 back from the other station gives 150.
TEST_F(SteeringTest, TurnWithoutMotionTurnsTheRotationRecord) {
  StationViewpoints[0] = 1;  // controls object 2, which has no motion record
  Command(6, 100);
  Command(6, 100);
  EXPECT_EQ(ReadI16LE(Objects()[2].rotation + 8), 200);
  CurrentStation = 1;  // object changes apply for every station's events
  StationViewpoints[1] = 1;
  Command(5, 50);
  EXPECT_EQ(ReadI16LE(Objects()[2].rotation + 8), 150);
}

TEST_F(SteeringTest, TriggerMarksThePickedObject) {
  Command(50, 2);
  EXPECT_EQ(ReadU16LE(Objects()[2].record + 66), 1);
  EXPECT_EQ(PickedObjects[0], 2);
  Command(275, 2);
  EXPECT_EQ(ReadU16LE(Objects()[2].record + 66), 1 | 8);
  Command(275, 3);  // no such object
  EXPECT_EQ(PickedObjects[0], 2);
}

TEST_F(SteeringTest, GoToCommandsNameTheWorldViewpoint) {
  Command(161);
  EXPECT_EQ(V(Cam().worldvp), 1);
  EXPECT_EQ(V(Cam().xvoff), 50);
  EXPECT_EQ(LocalWorldViewpoint, 1);
  Command(96);  // the first of the tens of the last one
  EXPECT_EQ(V(Cam().worldvp), 0);
  Command(97);
  Command(80);  // the last one again
  EXPECT_EQ(V(Cam().worldvp), 1);
  // After a go-to the old orbit no longer fits, so the distance is marked unknown with -1 and the
  // angles are due to be taken again.
  EXPECT_EQ(Orbit.recomputeAngles, 1);
  EXPECT_EQ(Orbit.distance, -1);
}

TEST_F(SteeringTest, ShownPathTogglesAtMostEvery250ms) {
  Command(60);
  EXPECT_EQ(ShownMotionPath, 0);
  tick += 249;
  Command(60);
  EXPECT_EQ(ShownMotionPath, 0);
  // Exactly 250 ms after the obeyed command is enough; 249 was not.
  tick += 1;
  Command(60);
  EXPECT_EQ(ShownMotionPath, -1);
}

TEST_F(SteeringTest, BackdropModeAndDetailBiasCycle) {
  Cam().backdrop = -1;
  for (int expected : {1, 2, 3, 0}) {
    tick += 100;
    Command(120);
    EXPECT_EQ(BackdropMode, expected);
  }
  Command(120);  // within 100 ms
  EXPECT_EQ(BackdropMode, 0);
  DetailBias = 10;
  Command(112);
  EXPECT_EQ(DetailBias, -10);
}

// A group starts at a viewpoint with WIN_GROUP and runs up to the next one that has it, so 3 and 4
// form one group and 5 starts another. Stepping inside a group changes only the current viewpoint;
// entering another group hides the one left.
TEST_F(SteeringTest, NextViewpointShowsTheNextGroup) {
  Views()[3].winflags |= WIN_GROUP;
  Views()[5].winflags |= WIN_GROUP;
  Views()[3].xvoff = 33;
  ASSERT_EQ(SelectViewpoint(2), 0);
  Cam().xvoff = 22;
  Command(113);
  EXPECT_EQ(CurrentViewpoint, 3);
  EXPECT_EQ(V(Views()[2].xvoff), 22);  // the camera was stored first
  EXPECT_EQ(V(Cam().xvoff), 33);
  for (int n = 1; n < kTestViewpoints; ++n) {
    EXPECT_EQ((Views()[n].winflags & WIN_OFF) == 0, n == 3 || n == 4) << n;
  }
  tick += 251;
  Command(113);
  EXPECT_EQ(CurrentViewpoint, 4);
  tick += 251;
  Command(113);
  EXPECT_EQ(CurrentViewpoint, 5);
  EXPECT_EQ(Views()[3].winflags & WIN_OFF, WIN_OFF);
}

TEST_F(SteeringTest, DetachKeepsTheViewAndRidesNothing) {
  Cam().xvoff = 10;
  Cam().yvroff = 1000;
  Command(111);
  EXPECT_EQ(V(Cam().worldvp), DEFAULT_WORLD_VIEWPOINT);
  EXPECT_EQ(StationViewpoints[0], DEFAULT_WORLD_VIEWPOINT);
  EXPECT_EQ(V(Cam().xvoff), 110);  // now in world co-ordinates
  EXPECT_NEAR(V(Cam().yvroff), 1000, 8);
  EXPECT_EQ(HomePosition.x, 110);
  // Riding nothing doesn't give up control: the default world viewpoint takes over object 1 as the
  // controlled object.
  EXPECT_EQ(ReadU16LE(WorldViewpointEntry(DEFAULT_WORLD_VIEWPOINT) + WVP_CONTROLLED), 1);
}

}  // namespace

namespace {

// With the chain closed into a ring, a walk that waits for its end would never finish. Twenty
// steps must return and leave a valid viewpoint number.
TEST_F(SteeringTest, NextViewpointOnALoopingChainStaysBounded) {
  Views()[3].winflags |= WIN_GROUP;
  Views()[7].nextwin = 1;  // the chain runs back to its head
  ASSERT_EQ(SelectViewpoint(1), 0);
  for (int n = 0; n < 20; ++n) {
    tick += 251;
    Command(113);
  }
  EXPECT_LT(CurrentViewpoint, kTestViewpoints);
}

TEST_F(SteeringTest, LibrariesReachTheViewpointServicesThroughTheServiceRecord) {
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::SvcGoToViewpoint], reinterpret_cast<void*>(&GoToViewpoint));
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::SvcStepViewpointPath],
            reinterpret_cast<void*>(&StepViewpointPath));
  // Data slots hold the address of the variable itself, not a copy, so a library sees the value as
  // it is now.
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::SvcData200], static_cast<void*>(PickedObjects));
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::SvcData234], static_cast<void*>(&RotationStep));
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::SvcData235], static_cast<void*>(&MovementStep));
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::SvcData238], static_cast<void*>(&LocalWorldViewpoint));
}

}  // namespace
