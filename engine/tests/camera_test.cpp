/*
 * Checks how the camera goes to world viewpoints and steps along their paths, in a small world of
 * three objects. The tests lay out viewpoint entries as bytes, install them, and compare the
 * shared CameraRecord after GoToViewpoint or StepViewpointPath. A step advances the frame number
 * kept in the entry itself, so a test stores the frame before the one it wants to see. The last
 * tests feed entries with false lengths, counts or contents, where the reads must stay within
 * bounds.
 */
#include <gtest/gtest.h>

#include "engine/tests/viewpoint_test_support.h"
#include "world/insert_world_bytes.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/motion_paths.h"
#include "world/world_layout.h"

namespace {

class CameraTest : public ViewpointTest {
 protected:
  void SetUp() override {
    ViewpointTest::SetUp();
    std::int32_t origin[3] = {0, 0, 0}, rootSize[3] = {0, 0, 0};
    MakeObject(0, origin, rootSize, false, false);
    std::int32_t at[3] = {100, 200, 300}, size[3] = {1000, 2000, 4000};
    MakeObject(1, at, size, true, true);
    std::int32_t far[3] = {0, 0, 10000}, none[3] = {0, 0, 0};
    MakeObject(2, far, none, false, false);
    // Object 1 is the root's first child; the world bank holds the records.
    std::uint8_t* root = Objects()[0].record;
    // The root names its first child by byte distance from its own record, so both records must
    // lie in the one Objects() array.
    WriteU32LE(root + 8, static_cast<std::uint32_t>(Objects()[1].record - root));
    // The bank fields are reached through pointers and outlast the test, so their old values are
    // kept for TearDown to put back.
    savedBank = *WorldBankFields.buffer;
    savedUsed = *WorldBankFields.used;
    *WorldBankFields.buffer = reinterpret_cast<std::uint8_t*>(Objects());
    *WorldBankFields.used = sizeof(TestObject) * kTestObjects;
  }
  void TearDown() override {
    *WorldBankFields.buffer = savedBank;
    *WorldBankFields.used = savedUsed;
    ViewpointTest::TearDown();
  }
  std::uint8_t* savedBank = nullptr;
  std::uint32_t savedUsed = 0;

  // Gives the installed entry rather than a copy: what a test writes through it is what the next
  // step reads.
  static std::uint8_t* Entry(int n) { return WorldViewpointEntry(n); }
};

struct ZoomCase {
  std::int16_t before, after;
};

// The entry has no orientation key, so the zoom the camera already had is judged. 224 and 18724
// are kept, while 200, 20000 and -5 become 8192; the result is also stored as the entry's default
// zoom.
TEST_F(CameraTest, GoingToAViewpointKeepsOnlySaneZooms) {
  UseWorldViewpoints({WorldViewpoint(1, 1, {{0, 5, 6, 7}}, {})});
  for (ZoomCase c : {ZoomCase{200, 8192}, {20000, 8192}, {224, 224}, {18724, 18724}, {-5, 8192}}) {
    CameraRecord.zoom = c.before;
    GoToViewpoint(0);
    EXPECT_EQ(V(CameraRecord.zoom), c.after) << c.before;
    EXPECT_EQ(ReadU16LE(Entry(0) + WVP_DEFAULT_ZOOM), static_cast<std::uint16_t>(c.after));
  }
}

TEST_F(CameraTest, GoingToAViewpointPutsTheCameraAtItsFirstKey) {
  UseWorldViewpoints({WorldViewpoint(2, 1, {}, {}),
                      WorldViewpoint(1, 10, {{0, 5, 6, 7}, {5, 50, 60, 70}},
                                     {{0, KEY_ANGLES, 100, 200, 300, 9000}}, 3)});
  // A stale angle, so that the 100 expected below can only come from the orientation key.
  CameraRecord.xvroff = 77;
  GoToViewpoint(1);
  EXPECT_EQ(StationViewpoints[0], 1);
  EXPECT_EQ(LocalWorldViewpoint, 1);
  EXPECT_EQ(V(CameraRecord.worldvp), 1);
  EXPECT_EQ(V(CameraRecord.xvoff), 5);
  EXPECT_EQ(V(CameraRecord.zvoff), 7);
  EXPECT_EQ(V(CameraRecord.xvroff), 100);
  EXPECT_EQ(V(CameraRecord.zvroff), 300);
  EXPECT_EQ(V(CameraRecord.zoom), 9000);
  EXPECT_EQ(V(CameraRecord.vplock), 3);
  // The eye rides the object.
  EXPECT_EQ(V(CameraRecord.xview), 105);
  // Object 1's position plus the first key's offset: 100 + 5 for x above, 300 + 7 for z here.
  EXPECT_EQ(V(CameraRecord.zview), 307);
  EXPECT_EQ(HomePosition.yaw, 200);
}

// In a preset view the key's third angle serves as the depth: 3000 lands in OrthoDepth and zvroff
// stays 0. A full turn is 65536, so the pitch of 16384 is a quarter turn. The offset takes in the
// object's position, 100 + 5.
TEST_F(CameraTest, PresetViewLooksFromAboveInParallelProjection) {
  UseWorldViewpoints({WorldViewpoint(1, 1, {{0, 5, 6, 7}}, {{0, KEY_ANGLES, 0, 0, 3000, 0xFFFF}}, 1 << 5, 2)});
  GoToViewpoint(0);
  EXPECT_EQ(V(CameraRecord.xvroff), 16384);
  EXPECT_EQ(OrthoDepth, 3000);
  EXPECT_EQ(OrthoShift, 2);
  EXPECT_EQ(PresetView, 0);
  EXPECT_EQ(V(CameraRecord.zvroff), 0);
  EXPECT_EQ(V(CameraRecord.xvoff), 105);  // in world co-ordinates
  EXPECT_EQ(V(CameraRecord.xviewr), 0);
}

// Four ways to be missing: entry 0 names object 0xFFFF, entry 1 names object 3, which SetUp here
// does not make, and 5 and 150 lie past the two entries.
TEST_F(CameraTest, MissingViewpointFallsBackToTheDefaultView) {
  UseWorldViewpoints({WorldViewpoint(0xFFFF, 1, {}, {}), WorldViewpoint(3, 1, {{0, 1, 1, 1}}, {})});
  for (int n : {0, 1, 5, 150}) {
    // Reset in every round, because the default view is only taken while no viewpoint has been
    // chosen.
    LocalWorldViewpoint = NO_WORLD_VIEWPOINT;
    CameraRecord.xvoff = 1;
    GoToViewpoint(n);
    EXPECT_EQ(V(CameraRecord.worldvp), DEFAULT_WORLD_VIEWPOINT) << n;
    EXPECT_EQ(WorldViewpointObject(DEFAULT_WORLD_VIEWPOINT), 1) << n;
    // Half of object 1's width of 1000; the y offset below is likewise half of 2000.
    EXPECT_EQ(V(CameraRecord.xvoff), 500) << n;
    EXPECT_EQ(V(CameraRecord.yvoff), 1000) << n;
    EXPECT_EQ(V(CameraRecord.zvoff), -7000) << n;
    EXPECT_EQ(V(CameraRecord.zoom), 8192) << n;
  }
  // Once a world viewpoint was chosen, a missing one leaves the camera.
  CameraRecord.xvoff = 1;
  GoToViewpoint(7);
  EXPECT_EQ(V(CameraRecord.xvoff), 1);
}

// Station 1 is not the local one, so its choice goes into StationViewpoints while the marker 99
// survives; a local go-to would have put 5 there.
TEST_F(CameraTest, AnotherStationOnlyRecordsItsChoice) {
  UseWorldViewpoints({WorldViewpoint(1, 1, {{0, 5, 6, 7}}, {})});
  CurrentStation = 1;
  CameraRecord.xvoff = 99;
  GoToViewpoint(0);
  EXPECT_EQ(StationViewpoints[1], 0);
  EXPECT_EQ(V(CameraRecord.xvoff), 99);
}

// The frame stored before the step, and the x offset expected after it.
struct PathCase {
  std::uint16_t frameBefore;
  std::int32_t x;
};

TEST_F(CameraTest, PathBetweenKeysWrapsRoundTheLoop) {
  // Keys hold their values ("mode" 0), so no frame positions are used
  // unless the table was built; clear it to take the keys themselves.
  UseWorldViewpoints({WorldViewpoint(1, 100, {{10, 1000, 0, 0}, {60, 6000, 0, 0}}, {})});
  ViewpointPathTable[0] = 0;
  CameraRecord.worldvp = 0;
  // frame 80: p = key 60, q = key 10, span 50, t 20; frame 5: t = 45.
  for (PathCase c : {PathCase{79, 6000 + (1000 - 6000) * 20 / 50}, {4, 6000 + (1000 - 6000) * 45 / 50},
                     {9, 1000}, {34, 1000 + 5000 * 25 / 50}, {99, 6000 + (1000 - 6000) * 40 / 50}}) {
    // The step advances the frame before using it: 34 is evaluated as 35, giving 1000 + 5000 * 25
    // / 50 = 3500.
    WriteU16LE(Entry(0) + WVP_FRAME, c.frameBefore);
    StepViewpointPath();
    EXPECT_EQ(V(CameraRecord.xvoff), c.x) << c.frameBefore;
  }
  // The last case stepped from 99 to 100, the loop length, which becomes frame 0. That is 40
  // frames past key 60, so x was 6000 - 4000 = 2000.
  EXPECT_EQ(ReadU16LE(Entry(0) + WVP_FRAME), 0);
}

// Here the path table is left as built: frame 1 lies halfway between 0 and 400, and frame 2 is the
// second key itself.
TEST_F(CameraTest, PathUsesItsBuiltFramePositions) {
  UseWorldViewpoints({WorldViewpoint(1, 4, {{0, 0, 0, 0}, {2, 400, 0, 0}}, {})});
  CameraRecord.worldvp = 0;
  StepViewpointPath();
  EXPECT_EQ(V(CameraRecord.xvoff), 200);
  StepViewpointPath();
  EXPECT_EQ(V(CameraRecord.xvoff), 400);
}

TEST_F(CameraTest, ShortPathDoesNothingAndBadFrameWraps) {
  UseWorldViewpoints({WorldViewpoint(1, 1, {{0, 5, 0, 0}}, {}), WorldViewpoint(1, 3, {{0, 5, 0, 0}}, {})});
  CameraRecord.worldvp = 0;
  CameraRecord.xvoff = 17;
  StepViewpointPath();
  // A loop of one frame is not stepped, so the marker 17 stays although the key says 5.
  EXPECT_EQ(V(CameraRecord.xvoff), 17);
  CameraRecord.worldvp = 1;
  WriteU16LE(Entry(1) + WVP_FRAME, 60000);  // beyond the loop
  StepViewpointPath();
  EXPECT_EQ(ReadU16LE(Entry(1) + WVP_FRAME), 0);
}

// Angles wrap at 65536, so 60000 to 2000 is a turn of +7536 and the midpoint is 63768. Plain
// subtraction would go back by 58000 and give 31000.
TEST_F(CameraTest, AnglesTurnTheShortWayRound) {
  UseWorldViewpoints({WorldViewpoint(1, 100, {},
                                     {{0, KEY_ANGLES, 0, static_cast<std::int16_t>(60000), 0, 0xFFFF},
                                      {10, KEY_ANGLES, 0, 2000, 0, 0xFFFF}})});
  CameraRecord.worldvp = 0;
  WriteU16LE(Entry(0) + WVP_FRAME, 4);
  StepViewpointPath();  // frame 5 of 10: half of the 7536 between them
  EXPECT_EQ(V(CameraRecord.yvroff), static_cast<std::uint16_t>(60000 + 7536 / 2));
}

TEST_F(CameraTest, ZoomFollowsTheKeys) {
  UseWorldViewpoints({WorldViewpoint(1, 100, {},
                                     {{0, KEY_ANGLES, 0, 0, 0, 4000}, {10, KEY_ANGLES, 0, 0, 0, ZOOM_DEFAULT},
                                      {20, KEY_ANGLES, 0, 0, 0, ZOOM_LEAVE}})});
  // Stands in for ZOOM_DEFAULT in the second key: frame 5 is midway between 4000 and 8000, hence
  // 6000. It must be written after the entries are installed, since Entry(0) is the installed
  // copy.
  WriteU16LE(Entry(0) + WVP_DEFAULT_ZOOM, 8000);
  CameraRecord.worldvp = 0;
  WriteU16LE(Entry(0) + WVP_FRAME, 4);
  StepViewpointPath();
  EXPECT_EQ(V(CameraRecord.zoom), 6000);
  CameraRecord.zoom = 123;
  WriteU16LE(Entry(0) + WVP_FRAME, 14);
  StepViewpointPath();
  EXPECT_EQ(V(CameraRecord.zoom), 123);  // a key that leaves the zoom
}

TEST_F(CameraTest, LookAtKeyTurnsTheCameraToAnObject) {
  // The camera rides object 1 at (100, 200, 300); object 2 lies at z 10000.
  UseWorldViewpoints({WorldViewpoint(1, 10, {{0, 0, 0, 0}}, {{0, 2, 0, 0, 0, 0xFFFF}})});
  ViewpointPathTable[0] = 0;
  CameraRecord.worldvp = 0;
  CameraRecord.yvroff = 5;
  StepViewpointPath();
  EXPECT_EQ(V(CameraRecord.vplock), 7);
  EXPECT_EQ(V(CameraRecord.zvroff), 0);
  // Straight ahead along +z after the small sideways offset.
  const auto heading = static_cast<std::int16_t>(V(CameraRecord.yvroff));
  // The target is 100 to the side and 9700 ahead, about 107 units of a 65536 turn. The signed cast
  // above lets a heading just below a full turn count as a small negative one.
  EXPECT_LT(std::abs(heading), 200);
}

// The key's kind is an object number, and no object 30000 exists, so the old angle 5 must stay.
TEST_F(CameraTest, LookAtMissingObjectLeavesTheAngles) {
  UseWorldViewpoints({WorldViewpoint(1, 10, {{0, 0, 0, 0}}, {{0, 30000, 0, 0, 0, 0xFFFF}})});
  CameraRecord.worldvp = 0;
  CameraRecord.yvroff = 5;
  StepViewpointPath();
  EXPECT_EQ(V(CameraRecord.yvroff), 5);
}

TEST_F(CameraTest, EntryClaimingMoreKeysThanItHoldsIsReadToItsEnd) {
  std::vector<std::uint8_t> e = WorldViewpoint(1, 10, {{0, 5, 6, 7}}, {});
  // The entry has room for one position key and no orientation key; the counts must be cut to what
  // its length can hold, whatever these words claim.
  WriteU16LE(e.data() + WVP_KEY_WORD, 0xFFF);
  WriteU16LE(e.data() + WVP_ORIENTATION_KEYS, 900);
  UseWorldViewpoints({e});
  std::uint16_t length = 0;
  std::uint8_t* entry = WorldViewpointEntry(0, &length);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(PositionKeyCount(entry, length), 1);
  EXPECT_EQ(OrientationKeyCount(entry, length), 0);
  GoToViewpoint(0);
  CameraRecord.worldvp = 0;
  StepViewpointPath();
  EXPECT_EQ(V(CameraRecord.xvoff), 5);
}

// A world viewpoint's entry lies in the root's viewpoint record, whose body a
// world's script may write: an entry whose length a script raised past the
// record is read no further than the record goes.
TEST_F(CameraTest, AnEntryLongerThanItsRecordIsReadToTheRecordsEnd) {
  const std::vector<std::uint8_t> entry = WorldViewpoint(1, 10, {{0, 5, 6, 7}, {5, 50, 60, 70}}, {});
  // The world: the root's ObjectRecord and its viewpoint record, one run.
  std::vector<std::uint8_t> list(68, 0);
  WriteU16LE(list.data() + 2, 68);
  std::vector<std::uint8_t> viewpoints(6, 0);
  // The viewpoint record's head is six bytes: kind 17, a length that includes the head, and a word
  // of 1. Its entry therefore starts at 68 + 6 = 74.
  WriteU16LE(viewpoints.data(), 17);
  WriteU16LE(viewpoints.data() + 2, static_cast<std::uint16_t>(6 + entry.size()));
  WriteU16LE(viewpoints.data() + 4, 1);
  viewpoints.insert(viewpoints.end(), entry.begin(), entry.end());
  list.insert(list.end(), viewpoints.begin(), viewpoints.end());
  for (int end = 0; end < 2; ++end) list.insert(list.end(), {0xFF, 0xFF});
  auto* world = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(list.size())));
  std::memcpy(world, list.data(), list.size());
  const RecordBytes saved = InstantiatedWorld;
  InstantiatedWorld = {world, static_cast<std::uint32_t>(list.size())};
  WorldLayoutChanged();
  // Paths are built while the entry is still well formed; the false length and key word are
  // written only afterwards, as a running script could do.
  BuildMotionPaths(world + 68);
  ViewpointPathTable[0] = 0;  // the keys themselves, not a built path
  std::uint8_t* e = Entry(0);
  ASSERT_EQ(e, world + 74);
  WriteU16LE(e + WVP_LENGTH, 0xFFF0);
  WriteU16LE(e + WVP_KEY_WORD, 0x7FF);
  std::uint16_t length = 0;
  ASSERT_NE(WorldViewpointEntry(0, &length), nullptr);
  EXPECT_EQ(length, entry.size());
  CameraRecord.worldvp = 0;
  // Twelve steps pass the end of the ten-frame loop, so the wrap is read under the false length
  // too.
  for (int step = 0; step < 12; ++step) StepViewpointPath();
  // The paths go first, then the old world is put back and announced, and only then is the block
  // freed, so InstantiatedWorld never points at freed memory.
  FreeMotionPaths();
  InstantiatedWorld = saved;
  WorldLayoutChanged();
  FreeMemory(world);
}

}  // namespace

namespace {

// Entries whose counts, frames, kinds and zooms are arbitrary: every step
// stays inside the entry and the path table (the sanitizers watch).
TEST_F(CameraTest, ArbitraryEntriesAreReadWithinTheirBytes) {
  // A fixed seed makes every run use the same entries, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, which the small remainders
    // taken below would show.
    return seed >> 8;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::vector<std::uint8_t>> entries;
    for (int e = 0; e < 3; ++e) {
      std::vector<std::uint8_t> entry(26 + next() % 120);
      for (std::uint8_t& b : entry) b = static_cast<std::uint8_t>(next());
      // The length word is kept true so that the entries can be told apart; the fields after it
      // are drawn from small ranges, and the rest stays random.
      WriteU16LE(entry.data(), static_cast<std::uint16_t>(entry.size()));
      WriteU16LE(entry.data() + WVP_OBJECT, static_cast<std::uint16_t>(next() % 4));
      WriteU16LE(entry.data() + WVP_FRAME_COUNT, static_cast<std::uint16_t>(next() % 12));
      WriteU16LE(entry.data() + WVP_KEY_WORD, static_cast<std::uint16_t>(next() % 6));
      WriteU16LE(entry.data() + WVP_ORIENTATION_KEYS, static_cast<std::uint16_t>(next() % 6));
      entries.push_back(entry);
    }
    UseWorldViewpoints(entries);
    LocalWorldViewpoint = NO_WORLD_VIEWPOINT;
    // Index 3 is one past the three entries, so a missing viewpoint is tried as well.
    GoToViewpoint(static_cast<int>(next() % 4));
    for (int n = 0; n < 3; ++n) {
      CameraRecord.worldvp = static_cast<std::uint16_t>(n);
      // Loops have at most 11 frames, so 15 steps go beyond the end of even the longest.
      for (int step = 0; step < 15; ++step) StepViewpointPath();
    }
  }
  SUCCEED();
}

}  // namespace
