/*
 * Checks the script built-ins that expose the camera, viewpoints, gauges, palette, clock and
 * stations. Some leave a plain number, others a typed reference to an engine variable or record,
 * which a test can pass on to the assign and read handlers; the time and date calls store through
 * references they are given. Because these handlers work on engine globals, the fixture saves the
 * ones it covers and puts them back, and tests that touch the station variables do so themselves.
 * A derived fixture builds object and rotation records to test whether the camera is inside a box.
 */
#include <array>
#include <cstring>

#include "engine/camera.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "engine/frame_cycle.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/world_clock.h"
#include "script/tests/builtins_test_support.h"

namespace {

constexpr std::int16_t OK = SCRIPT_RUNNING;
constexpr std::uint16_t INSX = 0xAA, INSY = 0xAB, INSW = 0xAC, INSH = 0xAD, PALETTE = 0xAF;
constexpr std::uint16_t PALETTE_SHOWN = 0x9E, GETVP = 0xB0, SETVP = 0xB1, VATTACH = 0xB2;
constexpr std::uint16_t VCONTROL = 0xC2, VTYPE = 0xC3, TIME = 0xC4, DATE = 0xC5;
constexpr std::uint16_t ASSIGN = 0x42, READ = 0x71;

class ViewpointBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // The whole table is kept because a test puts the address of a record from its own script
    // world into it.
    std::memcpy(saved_table_, ViewpointPointerTable, sizeof saved_table_);
    saved_current_ = CurrentViewpoint;
    saved_palette_ = CurrentPalette;
    saved_camera_ = CameraRecord;
    buttons_ = -1;
    // Stands in for the engine call and notes the number passed. An unsigned 16-bit argument can
    // never become -1, so -1 means the call was not made.
    ViewpointCalls.setViewpointButtons = [](std::uint16_t n) { buttons_ = n; };
  }
  void TearDown() override {
    std::memcpy(ViewpointPointerTable, saved_table_, sizeof saved_table_);
    CurrentViewpoint = saved_current_;
    CurrentPalette = saved_palette_;
    CameraRecord = saved_camera_;
    ResetViewpointCalls();
    BuiltinTest::TearDown();
  }
  std::uint8_t* saved_table_[VIEWPOINT_TABLE_SIZE];
  std::uint16_t saved_current_ = 0;
  std::uint16_t saved_palette_ = 0;
  ViewpointRecord saved_camera_{};
  // Static because the function installed in SetUp captures nothing and so has no fixture to write
  // to.
  static inline int buttons_ = -1;
};

TEST_F(ViewpointBuiltins, CameraFieldReferences) {
  struct Case {
    std::uint16_t opcode;
    std::uint16_t type;
    const void* field;
  } cases[] = {
      {0xB4, 0x63, &CameraRecord.xview},  {0xB5, 0x63, &CameraRecord.yview},
      {0xB6, 0x63, &CameraRecord.zview},  {0xB7, 0x62, &CameraRecord.xviewr},
      {0xB8, 0x62, &CameraRecord.yviewr}, {0xB9, 0x62, &CameraRecord.zviewr},
      {0xBA, 0x63, &CameraRecord.xvoff},  {0xBB, 0x63, &CameraRecord.yvoff},
      {0xBC, 0x63, &CameraRecord.zvoff},  {0xBD, 0x62, &CameraRecord.xvroff},
      {0xBE, 0x62, &CameraRecord.yvroff}, {0xBF, 0x62, &CameraRecord.zvroff},
      {0xC0, 0x68, &CameraRecord.vplock}, {VTYPE, 0x40, &ProportionalSelector},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(c.opcode, {}), OK) << c.opcode;
    // Comparing addresses proves that the script gets the live field and not a copy. Type 0x63
    // goes with the positions and 0x62 with the angles.
    EXPECT_EQ(Entries(), (std::vector<Entry>{R(c.type, c.field)})) << c.opcode;
  }
}

TEST_F(ViewpointBuiltins, WritingNinetyDegreesTurnsTheCameraAQuarterTurn) {
  Apply(0xB8, {});
  // The reference must be taken off the stack now, since the next Apply empties it.
  Entry yviewr{TopType(), Top()};
  ASSERT_EQ(Apply(ASSIGN, {yviewr, X(90.0)}), OK);
  // Angles are stored as 65536 steps to the full circle, so 90 degrees is 16384. Reading through
  // the same reference turns it back into fixed-point 90.
  EXPECT_EQ(CameraRecord.yviewr, 16384);
  ASSERT_EQ(Apply(READ, {yviewr}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{X(90.0)}));
}

TEST_F(ViewpointBuiltins, GaugePlacementOfTheCurrentViewpoint) {
  // Room for the viewpoint record and, right behind it, two gauge entries of 20 bytes.
  std::vector<std::uint8_t> bytes(sizeof(ViewpointRecord) + 2 * 20);
  auto* record = reinterpret_cast<ViewpointRecord*>(bytes.data());
  record->gaugecount = 2;
  record->nextwin = -1;
  std::uint8_t* placed = Place(bytes);
  ViewpointPointerTable[3] = placed;
  CurrentViewpoint = 3;
  // Gauge n starts at (n - 1) * 20, with x, y, width and height at 0, 2, 4 and 6. The width of
  // gauge 2 is therefore at 20 + 4 = 24. Numbers 0 and 3 lie outside the two gauges and give
  // address 0 with an unchanged type and status.
  std::uint8_t* gauges = placed + sizeof(ViewpointRecord);
  struct Case {
    std::uint16_t opcode;
    std::int32_t n;
    Entry result;
  } cases[] = {
      {INSX, 1, R(0x41, gauges)},      {INSY, 1, R(0x41, gauges + 2)},
      {INSW, 2, R(0x41, gauges + 24)}, {INSH, 2, R(0x41, gauges + 26)},
      {INSX, 0, R(0x41, 0u)},          {INSX, 3, R(0x41, 0u)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(c.opcode, {I(c.n)}), OK) << c.opcode << " " << c.n;
    EXPECT_EQ(Entries(), (std::vector<Entry>{c.result})) << c.opcode << " " << c.n;
  }
  // Gauge placement is read-only to scripts.
  EXPECT_EQ(Apply(ASSIGN, {R(0x41, gauges), I(5)}), SCRIPT_READ_ONLY);
  CurrentViewpoint = 40;  // no such record
  // A missing viewpoint is answered like a bad gauge number, with address 0.
  Apply(INSX, {I(1)});
  EXPECT_EQ(Top(), 0u);
}

TEST_F(ViewpointBuiltins, PaletteAndViewpointNumbersCountFromOne) {
  // The stored number counts from zero and the script's from one, so the script sees one more: 4
  // becomes 5, and 0xFFFF wraps to 0.
  CurrentPalette = 0xFFFF;
  Apply(PALETTE_SHOWN, {});
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(0)}));
  CurrentPalette = 4;
  Apply(PALETTE_SHOWN, {});
  EXPECT_EQ(Top(), 5u);
  EXPECT_EQ(Apply(PALETTE, {I(0)}), OK);
  EXPECT_EQ(CurrentPalette, 4);  // below the range: nothing

  // The fixture does not save the station variables, so this test restores them itself.
  std::int16_t saved_station = CurrentStation;
  std::uint16_t saved_shown = StationViewpoints[0];
  CurrentStation = 0;
  StationViewpoints[0] = 6;
  Apply(GETVP, {});
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(7)}));
  StationViewpoints[0] = saved_shown;
  CurrentStation = saved_station;

  EXPECT_EQ(Apply(SETVP, {I(0)}), OK);
  // Viewpoint 0 is below the first number, so the hook was not reached and the status is still OK.
  EXPECT_EQ(buttons_, -1);
}

TEST_F(ViewpointBuiltins, EntryWordsWithoutAWorldViewpointAreNull) {
  ResetCameraState();
  Apply(VATTACH, {});
  Entry attach{TopType(), Top()};
  Apply(VCONTROL, {});
  Entry control{TopType(), Top()};
  EXPECT_EQ(attach.type, 0x41);
  EXPECT_EQ(control.type, 0x41);
  // Whether a world viewpoint exists after the reset is left open. Without one both references are
  // null, with one they point at two words inside its record, and the type is 0x41 either way.
  if (StationWorldViewpoint() == nullptr) {
    EXPECT_EQ(attach.value, 0u);
    EXPECT_EQ(control.value, 0u);
  } else {
    EXPECT_EQ(attach.value, Address32(StationWorldViewpoint() + WVP_OBJECT));
    EXPECT_EQ(control.value, Address32(StationWorldViewpoint() + WVP_CONTROLLED));
  }
}

TEST_F(ViewpointBuiltins, TimeAndDateAssignThroughTheReferences) {
  WorldClock.hour = 13;
  WorldClock.minute = 5;
  WorldClock.second = 59;
  WorldClock.day = 24;
  WorldClock.month = 11;
  WorldClock.year = 96;
  // Mixing long and byte targets shows that the width of each store follows the type of the
  // reference.
  std::uint8_t* longs = Place(std::vector<std::uint8_t>(12));
  std::uint8_t* bytes = Place(std::vector<std::uint8_t>(3));
  EXPECT_EQ(Apply(TIME, {R(0x63, longs), R(0x63, longs + 4), R(0x60, bytes)}), OK);
  EXPECT_EQ(ReadI32LE(longs), 13);
  EXPECT_EQ(ReadI32LE(longs + 4), 5);
  EXPECT_EQ(bytes[0], 59);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Apply(DATE, {R(0x63, longs), R(0x60, bytes + 1), R(0x63, longs + 8)}), OK);
  EXPECT_EQ(ReadI32LE(longs), 24);
  // The clock counts months from zero, so 11 is given to the script as 12. Day and year pass
  // through unchanged.
  EXPECT_EQ(bytes[1], 12);
  EXPECT_EQ(ReadI32LE(longs + 8), 96);

  // Cleared so that a partial store would show. The first reference is valid and the second is
  // not, so all three have to be checked before anything is written.
  std::memset(longs, 0, 12);
  EXPECT_EQ(Apply(TIME, {R(0x63, longs), R(0x43, longs + 4), R(0x63, longs + 8)}), SCRIPT_TYPE_MISMATCH);
  EXPECT_EQ(ReadI32LE(longs), 0);  // nothing stored
  EXPECT_EQ(Apply(DATE, {R(0x63, longs), I(1), R(0x63, longs + 8)}), SCRIPT_TYPE_MISMATCH);
  // Two arguments where three are needed: the handler reports the short stack.
  EXPECT_EQ(Apply(TIME, {R(0x63, longs), R(0x63, longs)}), SCRIPT_STACK_UNDERFLOW);
}

}  // namespace

namespace {

constexpr std::uint16_t VINSIDE = 0xB3;

class CameraInside : public ViewpointBuiltins {
 protected:
  // An object record: number, parent record, size, position, option bits.
  std::uint8_t* AddBox(std::uint16_t n, const std::uint8_t* parent, std::array<std::int32_t, 3> size,
                       std::array<std::int32_t, 3> position, std::uint32_t options = 0) {
    std::vector<std::uint8_t> body(64);
    std::uint8_t* record = Record(0, body);
    WriteU16LE(record + 6, n);
    // A parent address of 0 marks an object without a parent, whose position is then used as it
    // stands.
    WriteU32LE(record + 16, parent == nullptr ? 0 : Address32(parent));
    for (int i = 0; i < 3; ++i) {
      WriteU32LE(record + 26 + 4 * i, static_cast<std::uint32_t>(size[i]));
      WriteU32LE(record + 38 + 4 * i, static_cast<std::uint32_t>(position[i]));
    }
    WriteU32LE(record + 58, options);
    // The record is found by object number and kind: kind 0 holds the box, kind 3 the rotation
    // added by Turn. Both must be stored under the same number.
    SetSlot(n, 0, record);
    return record;
  }
  // Gives object n three angles in steps of 65536 to the circle. An object without this record is
  // tested unturned.
  void Turn(std::uint16_t n, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    std::vector<std::uint8_t> body(26);
    std::uint8_t* record = Record(3, body);
    WriteU16LE(record + 4, a);
    WriteU16LE(record + 6, b);
    WriteU16LE(record + 8, c);
    SetSlot(n, 3, record);
  }
  // Moves the camera to the point and asks whether it is inside `object`, giving 1 or 0. The
  // camera position is left changed for the next call.
  std::uint32_t InsideAt(std::uint16_t object, std::int32_t x, std::int32_t y, std::int32_t z) {
    CameraRecord.xview = x;
    CameraRecord.yview = y;
    CameraRecord.zview = z;
    EXPECT_EQ(Apply(VINSIDE, {O(object)}), OK);
    return Top();
  }
};

TEST_F(CameraInside, BoxesAlongTheParentChain) {
  // Box 5 covers 100 to 110 along x and 0 to 10 along y and z, both ends included.
  std::uint8_t* parent = AddBox(5, nullptr, {10, 10, 10}, {100, 0, 0});
  // Added to the parent's position, this covers 100 to 105 along x and 20 to 25 along y. The point
  // with x = 2 would be inside only if the parent were ignored.
  AddBox(6, parent, {5, 5, 5}, {0, 20, 0});
  // Option bit 29 makes the position absolute, so the box stays at 0 to 2. If the parent were
  // added, x = 101 would be inside.
  AddBox(7, parent, {2, 2, 2}, {0, 0, 0}, 1u << 29);
  EXPECT_EQ(InsideAt(5, 110, 10, 10), 1u);  // on the upper faces: inside
  EXPECT_EQ(InsideAt(5, 100, 0, 0), 1u);
  EXPECT_EQ(InsideAt(5, 111, 5, 5), 0u);
  EXPECT_EQ(InsideAt(5, 105, -1, 5), 0u);
  EXPECT_EQ(InsideAt(6, 102, 22, 3), 1u);   // child: offset from its parent
  EXPECT_EQ(InsideAt(6, 2, 22, 3), 0u);
  EXPECT_EQ(InsideAt(7, 1, 1, 1), 1u);      // absolute position
  EXPECT_EQ(InsideAt(7, 101, 1, 1), 0u);
  EXPECT_EQ(InsideAt(40, 0, 0, 0), 0u);     // no such object
  // A number far beyond the objects in use gives 0 as well, not an error.
  EXPECT_EQ(Apply(VINSIDE, {O(40000)}), OK);
  EXPECT_EQ(Top(), 0u);
}

TEST_F(CameraInside, ARotatedObjectTurnsTheTestPointBack) {
  AddBox(8, nullptr, {10, 10, 10}, {0, 0, 0});
  Turn(8, 0, 16384, 0);
  std::int16_t m[MATRIX_ELEMENTS];
  // The returned code belongs to this matrix and has to be passed along with it to TransformPoint.
  std::uint16_t code = RotationMatrixB(0, 16384, 0, m);
  std::int32_t local[3] = {8, 5, 2};
  // Starts as a point inside the unturned box and is turned in place into world coordinates. A
  // quarter turn swaps two coordinates and negates one, so the turned point leaves the plain box.
  // Equally, the unturned point falls outside once it is turned back.
  std::int32_t world[3] = {8, 5, 2};
  TransformPoint(world, m, code);
  EXPECT_EQ(InsideAt(8, world[0], world[1], world[2]), 1u);
  EXPECT_EQ(InsideAt(8, local[0], local[1], local[2]), 0u);
  // Far points are halved before turning and still land inside.
  AddBox(9, nullptr, {100000, 100000, 100000}, {0, 0, 0});
  Turn(9, 0, 16384, 0);
  // Even the closest face is 20000 units away, so the low bits lost by halving cannot change the
  // answer.
  std::int32_t far[3] = {80000, 50000, 20000};
  TransformPoint(far, m, code);
  EXPECT_EQ(InsideAt(9, far[0], far[1], far[2]), 1u);
}

}  // namespace

namespace {

// A script asks which station it runs for: its own, the one whose events are
// being dispatched, and how many share the world.
TEST_F(ViewpointBuiltins, UsersOfASharedWorld) {
  // The three variables get different values, so a handler reading the wrong one would show. The
  // fixture does not save them, hence the copies here.
  const std::int16_t savedLocal = LocalStation, savedCurrent = CurrentStation, savedCount = UserCount;
  LocalStation = 1;
  CurrentStation = 2;
  UserCount = 3;
  Apply(0x11C, {});
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(1)}));
  Apply(0x11D, {});
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(3)}));
  Apply(0x11F, {});
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(2)}));
  LocalStation = savedLocal;
  CurrentStation = savedCurrent;
  UserCount = savedCount;
}

}  // namespace
