// Shape points: the four point kinds, animation frames and bends, with the
// eye at the origin, no rotation and zoom 1.0 (w = z).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "little_endian.h"
#include "render/render_state.h"
#include "render/shape_points.h"
#include "render/tests/cube_shape.h"

namespace {

// Builds small point records in memory, runs them through TransformShapePoints and compares the
// resulting PointBuffer entries with positions worked out by hand. The fixture puts one object
// 1000 ahead of the eye and makes its box corners first, so a record's own points start at index
// 8. View matrix, position, current records and PointCursor are globals: SetUp loads them, a test
// may set an animation or bend record before it calls Transform, and TearDown clears them again.
class ShapePoints : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowCamera(100, 100, 160, 120, 16384);
    std::fill(ViewMatrix, ViewMatrix + MATRIX_ELEMENTS, std::int16_t{0});
    // 16384 is 1.0 in 2.14, so view axes and world axes coincide and the expected values are plain
    // sums.
    ViewMatrix[0] = ViewMatrix[4] = ViewMatrix[8] = 16384;
    RotationDepth = 0;
    BoxFlag = 0;
    AccumulatedPosition[0] = 100;
    AccumulatedPosition[1] = 200;
    AccumulatedPosition[2] = 1000;
    std::memset(object_, 0, sizeof object_);
    const std::int32_t size[3] = {400, 800, 1600};
    for (int i = 0; i < 3; ++i) WriteU32LE(object_ + OBJECT_SIZE + 4 * i, static_cast<std::uint32_t>(size[i]));
    CurrentObjectRecord = object_;
    CurrentBendRecord = nullptr;
    CurrentAnimationRecord = nullptr;
    PointCursor = 0;
    // The corners need the size and position set above. They move PointCursor from 0 to 8, and
    // kind 2 points later name them by index.
    GetObjectBoxCorners(object_, &PointCursor);
  }
  // object_ and the tests' local animation and bend vectors die with the test, so the globals
  // pointing at them must not outlive it.
  void TearDown() override {
    AccumulatedPosition[0] = AccumulatedPosition[1] = AccumulatedPosition[2] = 0;
    CurrentObjectRecord = nullptr;
    CurrentBendRecord = nullptr;
    CurrentAnimationRecord = nullptr;
  }

  // Transforms a point record of `frames` frames holding `entries`.
  void Transform(const std::vector<std::uint8_t>& entries, std::uint16_t count, std::uint16_t frames) {
    record_.clear();
    Put16(record_, 0);
    // The size covers the 8 header bytes and the entries but not the closing 0xFFFF word, which
    // runLength does include.
    Put16(record_, static_cast<std::uint16_t>(8 + entries.size()));
    Put16(record_, count);
    Put16(record_, frames);
    record_.insert(record_.end(), entries.begin(), entries.end());
    Put16(record_, 0xFFFF);
    ShapeView view{};
    view.run = record_.data();
    view.runLength = static_cast<std::uint32_t>(record_.size());
    TransformShapePoints(&view, &PointCursor);
  }
  static void Point(std::vector<std::uint8_t>& v, std::uint16_t header, std::initializer_list<std::uint16_t> data) {
    Put16(v, header);
    for (std::uint16_t d : data) Put16(v, d);
  }
  static std::vector<int> Xyzw(int i) {
    const ViewPoint& p = PointBuffer[i];
    return {p.x, p.y, p.z, p.w};
  }

  std::uint8_t object_[68];
  std::vector<std::uint8_t> record_;
};

TEST_F(ShapePoints, KindsLandWhereTheirDataSays) {
  // A marker value: if it is still there afterwards, the kind 5 entry wrote nothing to its slot.
  PointBuffer[11] = ViewPoint{7, 7, 7, 7, 0};
  std::vector<std::uint8_t> e;
  Point(e, 1, {16384, 0, 0});     // 8: scaled, the full x size
  // Corner 0 has x 100 and corner 4 has x 500, so this gives 100 + 400 / 2 = 300 and the next
  // entry 100 + 400 * 3 / 4 = 400.
  Point(e, 2, {0, 4, 1});         // 9: halfway from corner 0 to corner 4 (shift 1)
  Point(e, 2, {0, 4, 2 | 3 << 8});  // 10: three quarters (shift 2, weight 3)
  Point(e, 5, {0, 0, 0});         // 11: kind 5 makes nothing
  Point(e, 0, {10, 20, 30});      // 12: absolute, from the object's position
  Point(e, 3, {40000, 0, 0});     // 13: unsigned offset
  Transform(e, 6, 1);
  EXPECT_EQ(Xyzw(4), (std::vector<int>{500, 200, 1000, 1000}));
  EXPECT_EQ(Xyzw(8), Xyzw(4));
  EXPECT_EQ(Xyzw(9), (std::vector<int>{300, 200, 1000, 1000}));
  EXPECT_EQ(Xyzw(10), (std::vector<int>{400, 200, 1000, 1000}));
  EXPECT_EQ(Xyzw(11), (std::vector<int>{7, 7, 7, 7}));
  EXPECT_EQ(Xyzw(12), (std::vector<int>{110, 220, 1030, 1030}));
  // 100 + 40000 = 40100 does not fit 16 bits and is stored as -25436.
  EXPECT_EQ(PointBuffer[13].x, static_cast<std::int16_t>(40100));
  // Six entries take the cursor from 8 to 14: the kind 5 entry uses up an index too.
  EXPECT_EQ(PointCursor, 14);
  EXPECT_EQ(PointLimit, 14);
}

TEST_F(ShapePoints, AnimatedPointTakesTheFrameOfItsTrack) {
  std::vector<std::uint8_t> e;
  Point(e, 0x8000 | 1 << 3, {1, 1, 1, 2, 2, 2, 3, 3, 3});  // track 1, three frames
  std::vector<std::uint8_t> animation(36, 0);
  WriteU16LE(animation.data() + 2, 36);
  CurrentAnimationRecord = animation.data();
  const struct {
    std::uint16_t value;
    int x;
  } cases[] = {{0x0000, 101}, {0x0100, 101}, {0x0300, 103}, {0x0900, 101}};
  for (const auto& c : cases) {
    // The high byte picks the frame, counted from 1: 0x0300 gives x = 100 + 3. Frames 0 and 9 lie
    // outside the three and fall back to the first.
    WriteU16LE(animation.data() + 8 + 14, c.value);
    // Rewinding makes each pass write index 8 again.
    PointCursor = 8;
    Transform(e, 1, 3);
    EXPECT_EQ(PointBuffer[8].x, c.x) << std::hex << c.value;
  }
  CurrentAnimationRecord = nullptr;
  PointCursor = 8;
  Transform(e, 1, 3);
  EXPECT_EQ(PointBuffer[8].x, 101);
}

TEST_F(ShapePoints, BendTurnsOnlyItsPoints) {
  std::vector<std::uint8_t> e;
  Point(e, 0, {0, 0, 0});    // 8: the pivot
  Point(e, 0, {100, 0, 0});  // 9
  for (int i = 0; i < 3; ++i) Point(e, 0, {100, 0, 0});  // 10 to 12: bent
  Point(e, 0, {100, 0, 0});  // 13
  // A quarter turn about y carries +x to -z.
  std::vector<std::uint8_t> bends(6 + 18, 0);
  WriteU16LE(bends.data() + 2, static_cast<std::uint16_t>(bends.size()));
  WriteU16LE(bends.data() + 4, 1);
  WriteU16LE(bends.data() + 6 + 2, 16384);
  // The three words are the first bent point, the last one (inclusive) and the pivot.
  WriteU16LE(bends.data() + 6 + 12, 10);
  WriteU16LE(bends.data() + 6 + 14, 12);
  WriteU16LE(bends.data() + 6 + 16, 8);
  CurrentBendRecord = bends.data();
  Transform(e, 6, 1);
  for (int i : {9, 13}) EXPECT_EQ(Xyzw(i), (std::vector<int>{200, 200, 1000, 1000})) << i;
  for (int i : {10, 11, 12}) {
    // The turn moves the offset of 100 from x to z and leaves y alone; the z check accepts either
    // direction.
    EXPECT_EQ(PointBuffer[i].y, 200) << i;
    EXPECT_NE(PointBuffer[i].x, 200) << i;
    EXPECT_EQ(std::abs(PointBuffer[i].z - 1000), 100) << i;
  }
}

}  // namespace
