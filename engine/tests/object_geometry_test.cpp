/*
 * Checks object positions, shape points, firing, picking and binning against small worlds and
 * display lists built byte by byte. MotionWorld puts its records into the global world bank for
 * the life of a test, and ShapePoints does the same for one shape in the shape bank. ListBuilder
 * lays out display groups in a fixed buffer, where groups and object records are referred to by
 * Address32 values, so none of that memory may move while a test runs. Angles, flags and motion
 * fields are written after the MotionWorld is built, since set-up copies initial values over
 * current ones.
 */
#include "engine/object_geometry.h"

#include <gtest/gtest.h>

#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "engine/tests/motion_world.h"
#include "platform/address_space.h"
#include "world/shape_store.h"

namespace {

// ---- World positions ----------------------------------------------------------

TestObject Turning(std::uint16_t n, std::array<std::int32_t, 3> position) {
  // The rotation record must be present for SetAngles to have something to write to.
  TestObject o = Solid(n, position, {10, 10, 10});
  o.records.push_back(RotationRecordBytes());
  return o;
}

void SetAngles(const MotionWorld& w, int n, std::uint16_t x, std::uint16_t y, std::uint16_t z) {
  // The slot record starts with a 4-byte header, so the three angles are the first words of its
  // body. The object must have a rotation record, as those made by Turning do.
  std::uint8_t* r = w.record(n, SLOT_ROTATION);
  WriteU16LE(r + 4, x);
  WriteU16LE(r + 6, y);
  WriteU16LE(r + 8, z);
}

TEST(ObjectGeometry, WorldPositionThroughTurningParents) {
  TestObject parent = Turning(1, {1000, 0, 0});
  parent.children.push_back(Solid(2, {0, 0, 100}, {10, 10, 10}));
  MotionWorld w({WorldRoot({parent})});
  SetAngles(w, 1, 0, 16384, 0);

  // The expected point comes from the same matrix routines, so the test checks how the parent
  // chain is applied and not the rounding of the rotation.
  std::int32_t turned[3] = {0, 0, 100};
  std::int16_t m[MATRIX_ELEMENTS];
  TransformPoint(turned, m, RotationMatrixB(0, 16384, 0, m));

  struct Case {
    std::uint8_t locks;
    std::int32_t x, z;
    std::uint16_t yangle;
  };
  // The locks apply to the first rotation along the chain: the parent's,
  // since the child itself does not turn.
  const Case cases[] = {{0, 1000 + turned[0], turned[2], static_cast<std::uint16_t>(-16384)},
                        {7, 1000, 100, 0},
                        {2, 1000, 100, 0},
                        {4, 1000 + turned[0], turned[2], static_cast<std::uint16_t>(-16384)}};
  // Lock 2 alone removes the y turn, leaving the child at its untouched offset, 1000 + 0 and 100,
  // with angle 0. Lock 4 concerns another axis and gives the same result as no lock. The reported
  // y angle is the negated one, 65536 - 16384 = 49152 in 16 bits.
  for (const Case& c : cases) {
    std::int32_t p[3] = {0, 0, 0};
    // Starts at 1 so that an angle left unwritten fails the check for 0.
    std::uint16_t angles[3] = {1, 1, 1};
    GetObjectWorldPosition(p, 2, c.locks, angles);
    EXPECT_EQ(p[0], c.x) << int(c.locks);
    EXPECT_EQ(p[2], c.z) << int(c.locks);
    EXPECT_EQ(angles[0], 0) << int(c.locks);
    EXPECT_EQ(angles[1], c.yangle) << int(c.locks);
  }
  std::int32_t p[3] = {5, 5, 5};
  std::uint16_t angles[3] = {1, 1, 1};
  // Object 77 does not exist: position and angles must be overwritten with zeros, and the OR is 0
  // only if all six are.
  GetObjectWorldPosition(p, 77, 0, angles);
  EXPECT_EQ(p[0] | p[1] | p[2] | angles[0] | angles[1] | angles[2], 0);
}

// ---- Shape points ----------------------------------------------------------------

class ShapePoints : public testing::Test {
 protected:
  // Shape 0's point list: `points` entries of descriptor and data.
  void UseShape(const Bytes& points, std::uint16_t count, std::uint16_t frames) {
    // The shape opens with four 16-bit words: the word at 4 holds the point count, the one at 6
    // the frame count, and the points start at byte 8. Call this once per test, since a second
    // call would save the first call's bank as the one to restore.
    shape_.assign(8, 0);
    WriteU16LE(shape_.data() + 4, count);
    WriteU16LE(shape_.data() + 6, frames);
    shape_.insert(shape_.end(), points.begin(), points.end());
    // Taken before the two 0xFF bytes are added, so it is the offset just past the points: one
    // point of 8 bytes gives 8 + 8 = 16.
    WriteU16LE(shape_.data() + 2, static_cast<std::uint16_t>(shape_.size()));
    shape_.push_back(0xFF);
    shape_.push_back(0xFF);
    block_ = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(shape_.size())));
    std::memcpy(block_, shape_.data(), shape_.size());
    saved_ = {ShapeBank.buffer, ShapeBank.capacity, ShapeBank.used};
    // Shape 0 is reached through this entry of the run table, so it has to be swapped and restored
    // along with the bank.
    savedRun_ = ShapeIndex.runs[1];
    ShapeBank.buffer = block_;
    ShapeBank.capacity = ShapeBank.used = static_cast<std::uint32_t>(shape_.size());
    ShapeIndex.runs[1] = Address32(block_);
  }
  void TearDown() override {
    // Without a UseShape call nothing was saved, and restoring would write zeros over the real
    // bank. Otherwise the globals are put back before the block they point to is freed.
    if (block_ == nullptr) return;
    ShapeIndex.runs[1] = savedRun_;
    ShapeBank.buffer = saved_.buffer;
    ShapeBank.capacity = saved_.capacity;
    ShapeBank.used = saved_.used;
    FreeMemory(block_);
  }
  // A descriptor word followed by its data, low byte first. A still point has three data words, an
  // animated one three for each frame.
  static Bytes Point(std::uint16_t descriptor, std::initializer_list<std::uint16_t> words) {
    Bytes b(2, 0);
    WriteU16LE(b.data(), descriptor);
    for (std::uint16_t v : words) {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return b;
  }
  Bytes shape_;
  std::uint8_t* block_ = nullptr;
  struct Saved {
    std::uint8_t* buffer;
    std::uint32_t capacity;
    std::uint32_t used;
  } saved_{};
  std::uint32_t savedRun_ = 0;
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Always object 1 at the origin with shape 0, the shape UseShape installs. The size supplies the
// box corners, which are points 0 to 7.
TestObject ShapedObject(std::array<std::int32_t, 3> size) {
  TestObject o = Solid(1, {0, 0, 0}, size);
  o.shape = 0;
  return o;
}

TEST_F(ShapePoints, KindsOfPoints) {
  // Points below 8 are corners of the object's box: 4 adds the x size, 2 the y size and 1 the z
  // size, so point 5 is 100000, 0, 400. List entries are numbered from 8. In the interpolated kind
  // the first two words are point numbers and the third holds the weight in its high byte and the
  // shift in its low byte.
  UseShape(Join({Point(0, {static_cast<std::uint16_t>(-5), 7, 9}),         // 8: absolute
                 Point(1, {8192, 16384, static_cast<std::uint16_t>(-4096)}),  // 9: scaled
                 Point(2, {8, 9, 0x0001}),                                  // 10: half-way (shift 1)
                 Point(3, {0xFFFF, 1, 2}),                                  // 11: offset, zero-extended
                 Point(2, {8, 9, 0x0302}),                                  // 12: weight 3, shift 2
                 Point(5, {1, 2, 3})}),                                     // 13: nothing
           6, 1);
  // A scaled coordinate treats 16384 as the full size: 8192 gives half of 100000, 16384 the whole
  // 200, and -4096 a quarter of 400 on the negative side.
  MotionWorld w({WorldRoot({ShapedObject({100000, 200, 400})})});
  struct Case {
    std::uint16_t k;
    std::int32_t x, y, z;
  };
  // Scaled: 100000 is halved twice to 25000 (shift 12): 8192 x 25000 >> 12;
  // the other sizes are halved with it.
  const Case cases[] = {
      {0, 0, 0, 0},         {5, 100000, 0, 400}, {7, 100000, 200, 400},
      {8, -5, 7, 9},        {9, 50000, 200, -100},
      {10, (-5 + 50000) / 2, (7 + 200) / 2, (9 - 100) >> 1},
      {11, 0xFFFF, 1, 2},
      {12, -5 + ((50005 * 3) >> 2), 7 + ((193 * 3) >> 2), 9 + ((-109 * 3) >> 2)},
      {13, 0, 0, 0},        {14, 0, 0, 0},
  };
  // Interpolation rounds down, also below zero: point 10 has z (9 - 100) >> 1 = -46, where a
  // division by 2 would give -45. For point 12 the x is -5 + (150015 >> 2) = 37498. Point 14 lies
  // just past the six entries, 8 to 13, and reads as zero like the unknown kind before it.
  for (const Case& c : cases) {
    // Starts at -1 so that a zero result proves the point was written and not merely left alone.
    std::int32_t p[3] = {-1, -1, -1};
    GetShapePoint(1, c.k, p);
    EXPECT_EQ(p[0], c.x) << c.k;
    EXPECT_EQ(p[1], c.y) << c.k;
    EXPECT_EQ(p[2], c.z) << c.k;
  }
  std::int32_t p[3] = {1, 1, 1};
  GetShapePoint(9, 8, p);
  EXPECT_EQ(p[0] | p[1] | p[2], 0) << "no such object";
}

TEST_F(ShapePoints, AnimatedPointTakesTheFrameOfItsEntry) {
  // Three frames; the point follows animation entry 1.
  Bytes point = Point(0x8000 | (1 << 3), {10, 0, 0, 20, 0, 0, 30, 0, 0});
  // The top descriptor bit marks a point with one position per frame, and the bits from 3 up name
  // the animation entry it follows. The frame count of 3 matches the nine data words.
  UseShape(point, 1, 3);
  TestObject o = ShapedObject({10, 10, 10});
  Bytes body(2 + 2 * ANIMATION_ENTRY_SIZE, 0);
  WriteU16LE(body.data(), 2);
  // Entry 1 is the second one, so it lies one entry size past the 2-byte count.
  std::uint8_t* e = body.data() + 2 + ANIMATION_ENTRY_SIZE;
  e[0] = 1;
  e[1] = 3;
  o.records.push_back(Record(SLOT_ANIMATION, body));
  MotionWorld w({WorldRoot({o})});
  // In the built world the record has its 4-byte header in front of the count, hence 6 and not 2.
  std::uint8_t* entry = w.record(1, SLOT_ANIMATION) + 6 + ANIMATION_ENTRY_SIZE;
  struct Case {
    std::uint16_t cframe;
    std::int32_t x;
  };
  // The high byte is the frame number, counted from 1, and the low byte does not affect the point:
  // 0x0280 is frame 2 and gives 20. Frame 0 falls back to the first position and frame 9 to the
  // last.
  for (const Case& c : {Case{0x0100, 10}, Case{0x0000, 10}, Case{0x0280, 20}, Case{0x0300, 30}, Case{0x0900, 30}}) {
    WriteU16LE(entry + 2, c.cframe);
    std::int32_t p[3];
    GetShapePoint(1, 8, p);
    EXPECT_EQ(p[0], c.x) << std::hex << c.cframe;
  }
}

TEST_F(ShapePoints, BentPointTurnsAboutItsPivot) {
  UseShape(Point(0, {100, 0, 0}), 1, 1);
  TestObject o = ShapedObject({10, 10, 10});
  Bytes bends(2 + BEND_ENTRY_SIZE, 0);
  WriteU16LE(bends.data(), 1);
  std::uint8_t* b = bends.data() + 2;
  WriteU16LE(b + 8, 16384);  // initial ybend, copied at set-up
  WriteU16LE(b + 12, 8);     // points 8 ..
  WriteU16LE(b + 14, 8);     // .. 8
  WriteU16LE(b + 16, 4);     // pivot: corner 4 (size x, 0, 0)
  o.records.push_back(Record(SLOT_BENDS, bends));
  MotionWorld w({WorldRoot({o})});
  // The pivot is corner 4 at x = 10 and the point is at x = 100, so the arm that turns is 90 long;
  // the pivot is added back to the result.
  std::int16_t v[4] = {90, 0, 0, 0};
  std::int16_t m[MATRIX_ELEMENTS];
  RotateVector(v, m, RotationMatrixB(0, 16384, 0, m));
  std::int32_t p[3];
  GetShapePoint(1, 8, p);
  EXPECT_EQ(p[0], 10 + v[0]);
  EXPECT_EQ(p[2], v[3]);
  // The plain variant leaves the bend out and returns the point as the shape stores it.
  GetShapePointPlain(1, 8, p);
  EXPECT_EQ(p[0], 100);
}

TEST_F(ShapePoints, BrokenPointListsGiveZero) {
  // The list claims three points but holds one.
  UseShape(Point(0, {4, 5, 6}), 3, 1);
  MotionWorld w({WorldRoot({ShapedObject({10, 10, 10})})});
  std::int32_t p[3] = {1, 1, 1};
  // Point 9 is within the claimed count, but the list's data has ended by then, so it gives zero.
  // Point 8, which is really there, must still be read.
  GetShapePoint(1, 9, p);
  EXPECT_EQ(p[0] | p[1] | p[2], 0);
  GetShapePoint(1, 8, p);
  EXPECT_EQ(p[0], 4);
}

TEST_F(ShapePoints, InterpolationThatLoopsEnds) {
  // Point 8 is defined as lying between point 8 and itself, so resolving it leads back to itself.
  // The lookup has to give up and return zero.
  UseShape(Point(2, {8, 8, 0x0001}), 1, 1);
  MotionWorld w({WorldRoot({ShapedObject({10, 10, 10})})});
  std::int32_t p[3];
  GetShapePoint(1, 8, p);
  EXPECT_EQ(p[0] | p[1] | p[2], 0);
}

// ---- Firing -------------------------------------------------------------------

TEST(ObjectGeometry, FiredObjectStartsThreeVelocitiesAheadCentred) {
  TestObject gun = Solid(1, {1000, 0, 0}, {40, 20, 60});
  Bytes fire(2 + FIRE_ENTRY_SIZE, 0);
  WriteU16LE(fire.data(), 1);
  // The shot leaves from the first point and flies towards the second. Corner 0 is 0, 0, 0 and
  // corner 1 is 0, 0, 60, so the entry alone gives a velocity of 60 along z.
  WriteU16LE(fire.data() + 2, 0);  // launch: corner 0
  WriteU16LE(fire.data() + 4, 1);  // aim: corner 1 (size z)
  gun.records.push_back(Record(SLOT_FIRE_LIST, fire));
  gun.records.push_back(MotionRecordBytes());
  TestObject shot = Solid(2, {0, 0, 0}, {4, 6, 8});
  shot.records.push_back(MotionRecordBytes());
  MotionWorld w({WorldRoot({gun, shot})});
  // The gun's own movement is added to the shot, which makes its velocity 7, 0, 60.
  w.SetM32(1, MOTION_VELOCITY, 7);
  w.SetM16(2, MOTION_INITIAL_GRAVITY, 3);
  w.SetM16(2, MOTION_COUPLED, 2);
  w.SetFlags(2, OBJECT_FLAG_DEAD | OBJECT_FLAG_STOPPED | OBJECT_FLAG_INVISIBLE | OBJECT_FLAG_TANGIBLE);

  // The list has one entry, number 0, so entry 1 is out of range and the shot must stay dead.
  FireObject(1, 1, 2);  // no such entry
  EXPECT_EQ(w.Flags(2) & OBJECT_FLAG_DEAD, OBJECT_FLAG_DEAD);

  FireObject(1, 0, 2);
  // Firing clears the dead, stopped and invisible flags and leaves the others as they were.
  EXPECT_EQ(w.Flags(2), OBJECT_FLAG_TANGIBLE);
  EXPECT_EQ(w.M32(2, MOTION_VELOCITY), 7);
  EXPECT_EQ(w.M32(2, MOTION_VELOCITY + 8), 60);
  EXPECT_EQ(w.M32(2, MOTION_DRIVE + 8), IntegerSqrt(7 * 7 + 60 * 60));
  EXPECT_EQ(w.M16(2, MOTION_GRAVITY), 3);
  // Launch point plus three velocities minus half the shot's own size: 1000 + 21 - 2 = 1019 on x,
  // 0 - 3 on y and 180 - 4 = 176 on z.
  EXPECT_EQ(w.Position(2, 0), 3 * 7 - 2 + 1000);
  EXPECT_EQ(w.Position(2, 1), -3);
  EXPECT_EQ(w.Position(2, 2), 3 * 60 - 4);
}

// ---- Picking ---------------------------------------------------------------------

// Builds a display list in a buffer of its own.
class ListBuilder {
 public:
  // Zero filled, so a link that was never set reads as 0, which means no group.
  ListBuilder() : buffer_(static_cast<std::uint8_t*>(AllocateMemory(kSize))) { std::memset(buffer_, 0, kSize); }
  ~ListBuilder() { FreeMemory(buffer_); }
  ListBuilder(const ListBuilder&) = delete;
  ListBuilder& operator=(const ListBuilder&) = delete;

  // A group with one polygon record of `entries`, then the end mark.
  std::uint8_t* Group(std::uint16_t object, const std::vector<Bytes>& entries, const std::uint8_t* objectRecord = nullptr) {
    // Groups are placed one after another in a buffer that never moves, so the returned pointer
    // stays valid for linking after more groups are added.
    std::uint8_t* g = buffer_ + used_;
    WriteU16LE(g, DRAW_GROUP);
    WriteU16LE(g + 2, DISPLAY_GROUP_SIZE);
    WriteU16LE(g + GROUP_OBJECT_NUMBER, object);
    // Binning needs the object record to find a group's bounds; the picking tests leave the
    // reference at 0.
    if (objectRecord != nullptr) WriteU32LE(g + GROUP_OBJECT_REFERENCE, Address32(objectRecord));
    used_ += DISPLAY_GROUP_SIZE;
    if (!entries.empty()) {
      std::uint8_t* r = buffer_ + used_;
      // Tag, length and entry count take 6 bytes, and the length stored below covers them as well
      // as the entries.
      std::size_t length = 6;
      for (const Bytes& e : entries) {
        std::memcpy(r + length, e.data(), e.size());
        length += e.size();
      }
      WriteU16LE(r, DRAW_POLYGONS);
      WriteU16LE(r + 2, static_cast<std::uint16_t>(length));
      WriteU16LE(r + 4, static_cast<std::uint16_t>(entries.size()));
      used_ += length;
    }
    // The end mark takes 2 bytes behind the group's own data. The binning test steps back over the
    // last one to find where a copy may go.
    WriteU16LE(buffer_ + used_, DRAW_END);
    used_ += 2;
    return g;
  }
  static void Next(std::uint8_t* a, std::uint8_t* b) {
    // Sets both directions, so siblings are linked with one call per neighbouring pair.
    WriteU32LE(a + GROUP_NEXT, Address32(b));
    WriteU32LE(b + GROUP_PREVIOUS, Address32(a));
  }
  static void Child(std::uint8_t* parent, std::uint8_t* child) {
    // Only the first child hangs on the parent; further children would be chained to it with Next.
    WriteU32LE(parent + GROUP_FIRST_CHILD, Address32(child));
  }
  // Covers the whole buffer and not just the used part, which leaves binning room to append
  // copies.
  DisplayListBounds bounds() const { return {buffer_, buffer_ + kSize}; }
  std::uint8_t* end() { return buffer_ + used_; }

  static constexpr int kSize = 4096;

 private:
  std::uint8_t* buffer_;
  std::size_t used_ = 0;
};

// Bytes per point: a 16-bit x and a 16-bit y. PickInDisplayList takes this as a parameter, so it
// must match what Entry writes.
constexpr int kPointSize = 4;

Bytes Entry(std::uint16_t facet, std::uint8_t flags, std::uint8_t colour,
            std::initializer_list<std::pair<std::int16_t, std::int16_t>> points) {
  Bytes e(6, 0);
  WriteU16LE(e.data(), facet);
  e[2] = flags;
  e[3] = colour;
  WriteU16LE(e.data() + 4, static_cast<std::uint16_t>(points.size()));
  for (auto [x, y] : points) {
    Bytes p(kPointSize, 0);
    WriteU16LE(p.data(), static_cast<std::uint16_t>(x));
    WriteU16LE(p.data() + 2, static_cast<std::uint16_t>(y));
    e.insert(e.end(), p.begin(), p.end());
  }
  return e;
}

Bytes Square(std::uint16_t facet, std::uint8_t flags, std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1) {
  // Any colour but 0 will do, since an entry of colour 0 cannot be picked.
  return Entry(facet, flags, 9, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The result holds the object number in the low 16 bits and the facet in the high 16, and 0 means
// nothing was hit. The default for leaveOut matches no group used here.
std::uint32_t Pick(const ListBuilder& list, const std::uint8_t* start, int x, int y, std::uint16_t leaveOut = 0xFFFF) {
  return PickInDisplayList(list.bounds(), start, kPointSize, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), leaveOut);
}

TEST(Picking, FrontmostEntryInDrawingOrderIsPicked) {
  struct Case {
    const char* name;
    std::uint8_t parentFlags;
    std::uint32_t expected;
  };
  // The parent's 0x20 entries are drawn before its children, the others
  // after them.
  const Case cases[] = {{"parent before children", POLYGON_BEFORE_CHILDREN, 6u | (21u << 16)},
                        {"parent after children", 0, 5u | (11u << 16)}};
  for (const Case& c : cases) {
    ListBuilder list;
    std::uint8_t* a = list.Group(5, {Square(11, c.parentFlags, 0, 0, 20, 20)});
    std::uint8_t* b = list.Group(6, {Square(21, 0, 10, 10, 30, 30)});
    ListBuilder::Child(a, b);
    // 15, 15 lies in both squares, so whichever is drawn last wins. The next two points lie in one
    // square each and give the same answer in either order; 25, 25 also shows that a child is
    // found outside its parent's square.
    EXPECT_EQ(Pick(list, a, 15, 15), c.expected) << c.name;
    EXPECT_EQ(Pick(list, a, 5, 5), 5u | (11u << 16)) << c.name;
    EXPECT_EQ(Pick(list, a, 25, 25), 6u | (21u << 16)) << c.name;
    EXPECT_EQ(Pick(list, a, 40, 40), 0u) << c.name;
    EXPECT_EQ(Pick(list, a, 15, 15, 5), 0u) << "leaving a group out leaves its children out";
  }
}

TEST(Picking, LaterOfTwoOverlappingFacetsWins) {
  ListBuilder list;
  std::uint8_t* a = list.Group(5, {Square(1, 0, 0, 0, 20, 20), Square(2, 0, 10, 10, 30, 30)});
  EXPECT_EQ(Pick(list, a, 15, 15) >> 16, 2u);
  EXPECT_EQ(Pick(list, a, 5, 5) >> 16, 1u);
}

TEST(Picking, EntryShapes) {
  struct Case {
    const char* name;
    Bytes entry;
    int x, y;
    bool hit;
  };
  // How far a shape reaches depends on its kind. A single point and a line extend one unit beyond
  // their coordinates, a disc stops short of its radius, so 9 of 10 hits and 10 does not, and a
  // polygon includes its edge, as at 10, 10 on the triangle's slanted side.
  const Case cases[] = {
      {"point, inside the 3 x 3 square", Entry(1, 0, 9, {{50, 50}}), 51, 49, true},
      {"point, outside it", Entry(1, 0, 9, {{50, 50}}), 52, 50, false},
      {"disc, radius 10 at 9", Entry(1, POLYGON_CURVED, 9, {{50, 50}, {10, 0}}), 59, 50, true},
      {"disc, at 10", Entry(1, POLYGON_CURVED, 9, {{50, 50}, {10, 0}}), 60, 50, false},
      {"ellipse by its first two points", Entry(1, POLYGON_CURVED, 9, {{50, 50}, {55, 50}, {50, 60}}), 53, 51, true},
      {"curve of four points", Entry(1, POLYGON_CURVED, 9, {{50, 50}, {55, 50}, {50, 60}, {1, 1}}), 50, 50, false},
      {"line, on it", Entry(1, 0, 9, {{10, 10}, {40, 10}}), 25, 11, true},
      {"line, one past its end", Entry(1, 0, 9, {{10, 10}, {40, 10}}), 41, 10, true},
      {"line, two beside it", Entry(1, 0, 9, {{10, 10}, {40, 10}}), 25, 12, false},
      {"triangle edge", Entry(1, 0, 9, {{0, 0}, {20, 0}, {0, 20}}), 10, 10, true},
      {"colour 0", Entry(1, 0, 0, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}), 10, 10, false},
      {"no points", Entry(1, 0, 9, {}), 0, 0, false},
  };
  for (const Case& c : cases) {
    ListBuilder list;
    std::uint8_t* g = list.Group(3, {c.entry});
    EXPECT_EQ(Pick(list, g, c.x, c.y) != 0, c.hit) << c.name;
  }
}

TEST(Picking, PolygonsOfManyPoints) {
  // A square of 100 points: 97 of them along its lower edge.
  Bytes e(6, 0);
  e[3] = 9;
  // The count must equal the points put below: 97 along y = 0, two corners and one more on the
  // left edge.
  WriteU16LE(e.data() + 4, 100);
  auto put = [&e](int x, int y) {
    Bytes p(kPointSize, 0);
    WriteU16LE(p.data(), static_cast<std::uint16_t>(x));
    WriteU16LE(p.data() + 2, static_cast<std::uint16_t>(y));
    e.insert(e.end(), p.begin(), p.end());
  };
  for (int i = 0; i < 97; ++i) put(i, 0);
  put(96, 96);
  put(0, 96);
  put(0, 50);
  ListBuilder list;
  std::uint8_t* g = list.Group(3, {e});
  // The facet field stays 0, so a hit returns just the object number, 3.
  EXPECT_EQ(Pick(list, g, 48, 48), 3u);
  EXPECT_EQ(Pick(list, g, 97, 48), 0u);
}

TEST(Picking, ContinuedEntryIsOneFacet) {
  // An entry continued by the next: a hit on the first skips the second, and
  // counts only when everything is pickable.
  ListBuilder list;
  std::uint8_t* g = list.Group(3, {Square(1, POLYGON_KEEP_SPANS, 0, 0, 20, 20), Square(2, 0, 0, 0, 20, 20)});
  // ViewFlags is global, so the old value is put back at the end for the tests that follow.
  const std::uint32_t saved = ViewFlags;
  ViewFlags = 0;
  // The second square also covers 10, 10 and is an ordinary entry. Getting 0 shows that it is
  // skipped as part of the first and not tried on its own.
  EXPECT_EQ(Pick(list, g, 10, 10), 0u);
  ViewFlags = 0x40000;
  // The hit is reported under the first entry's facet, 1.
  EXPECT_EQ(Pick(list, g, 10, 10), 3u | (1u << 16));
  ViewFlags = saved;
}

TEST(Picking, LoopingAndBrokenListsEnd) {
  ListBuilder list;
  std::uint8_t* a = list.Group(5, {Square(1, 0, 0, 0, 20, 20)});
  std::uint8_t* b = list.Group(6, {Square(2, 0, 0, 0, 20, 20)});
  ListBuilder::Next(a, b);
  ListBuilder::Next(b, a);  // siblings in a ring
  ListBuilder::Child(b, a);  // and a child that is an ancestor
  // Both squares cover the point, and the test only asks that the walk ends with a hit, not which
  // group supplies it.
  EXPECT_NE(Pick(list, a, 10, 10), 0u);
  // The polygon record follows directly after the group, with its length in the second word. Group
  // b is still intact and covers the point, so a hit is expected all the same.
  WriteU16LE(a + DISPLAY_GROUP_SIZE + 2, 0xFFF0);  // a record running past the buffer
  EXPECT_NE(Pick(list, a, 10, 10), 0u);
  // This start address lies beyond the 4096-byte buffer, so nothing may be read from it.
  EXPECT_EQ(Pick(list, list.end() + 4000, 10, 10), 0u);
}

// ---- Binning --------------------------------------------------------------------

TEST(Binning, ItemsGoIntoTheRoomsThatHoldThem) {
  // Two rooms side by side on x; items inside one, across both, and outside.
  TestObject room1 = Solid(1, {0, 0, 0}, {100, 100, 100});
  TestObject room2 = Solid(2, {100, 0, 0}, {100, 100, 100});
  TestObject inside = Solid(3, {10, 10, 10}, {10, 10, 10});
  // Spans x from 90 to 110, across the wall between the rooms at 100.
  TestObject across = Solid(4, {90, 10, 10}, {20, 10, 10});
  TestObject outside = Solid(5, {500, 10, 10}, {10, 10, 10});
  TestObject sorted = Solid(6, {500, 10, 10}, {10, 10, 10});  // its sort box lies in room 2
  Bytes sortBox(24, 0);
  // The box record holds three offsets and then three sizes. On x it runs from 500 - 350 = 150 to
  // 155, inside room 2, although the object itself is far outside.
  WriteU32LE(sortBox.data(), static_cast<std::uint32_t>(-350));
  for (int i = 0; i < 3; ++i) WriteU32LE(sortBox.data() + 12 + 4 * i, 5);
  sorted.records.push_back(Record(SLOT_SORTING_BOX, sortBox));
  MotionWorld w({WorldRoot({room1, room2}), inside, across, outside, sorted});

  ListBuilder list;
  // The groups hold no polygons, since only the bounds of the referenced objects matter for
  // binning.
  std::uint8_t* r1 = list.Group(1, {}, w.object(1));
  std::uint8_t* r2 = list.Group(2, {}, w.object(2));
  ListBuilder::Next(r1, r2);
  std::uint8_t* i3 = list.Group(3, {}, w.object(3));
  std::uint8_t* i4 = list.Group(4, {}, w.object(4));
  std::uint8_t* i5 = list.Group(5, {}, w.object(5));
  std::uint8_t* i6 = list.Group(6, {}, w.object(6));
  // Closes the chain of items. It has no object reference, and the lists checked in full below end
  // without it.
  std::uint8_t* stop = list.Group(0, {});
  ListBuilder::Next(i3, i4);
  ListBuilder::Next(i4, i5);
  ListBuilder::Next(i5, i6);
  ListBuilder::Next(i6, stop);
  // Stands on the last end mark, which the first copy overwrites; copyAt remembers the spot
  // because the call moves the cursor.
  std::uint8_t* cursor = list.end() - 2;
  std::uint8_t* copyAt = cursor;

  BinGroupsByBounds(list.bounds(), &cursor, r1, i3);

  // Turns a stored link back into a pointer so that it can be compared with the groups built
  // above.
  auto group = [&](std::uint32_t a) { return const_cast<std::uint8_t*>(list.bounds().GroupAt(a)); };
  // Room 1: the straddling item (linked last, at the head), then the inner one.
  std::uint8_t* first1 = group(ReadU32LE(r1 + GROUP_FIRST_CHILD));
  // The original group goes to the first room it touches, and later rooms get copies.
  ASSERT_EQ(first1, i4);
  EXPECT_EQ(group(ReadU32LE(i4 + GROUP_NEXT)), i3);
  // Room 2: a copy of the straddling item; the sorted item, inside room 2
  // but in none of its children, follows them.
  std::uint8_t* copy = group(ReadU32LE(r2 + GROUP_FIRST_CHILD));
  ASSERT_EQ(copy, copyAt);
  EXPECT_EQ(ReadU16LE(copy + GROUP_OBJECT_NUMBER), 4);
  EXPECT_EQ(ReadU16LE(cursor), DRAW_END);
  // Only the group itself is copied, so the cursor moves by one group size and a new end mark is
  // written there.
  EXPECT_EQ(cursor, copyAt + DISPLAY_GROUP_SIZE);
  EXPECT_EQ(group(ReadU32LE(copy + GROUP_NEXT)), i6);
  EXPECT_EQ(ReadU32LE(i6 + GROUP_NEXT), 0u);
  // The item outside every room ends the top-level list.
  EXPECT_EQ(group(ReadU32LE(r2 + GROUP_NEXT)), i5);
  EXPECT_EQ(ReadU32LE(i5 + GROUP_NEXT), 0u);
}

TEST(Binning, CopiesThatDoNotFitAreLeftOut) {
  TestObject room1 = Solid(1, {0, 0, 0}, {100, 100, 100});
  TestObject room2 = Solid(2, {100, 0, 0}, {100, 100, 100});
  TestObject across = Solid(4, {90, 10, 10}, {20, 10, 10});
  MotionWorld w({WorldRoot({room1, room2}), across});
  ListBuilder list;
  std::uint8_t* r1 = list.Group(1, {}, w.object(1));
  std::uint8_t* r2 = list.Group(2, {}, w.object(2));
  ListBuilder::Next(r1, r2);
  std::uint8_t* i4 = list.Group(4, {}, w.object(4));
  std::uint8_t* cursor = const_cast<std::uint8_t*>(list.bounds().end) - 10;  // no room for a copy
  std::uint8_t* before = cursor;
  BinGroupsByBounds(list.bounds(), &cursor, r1, i4);
  // An unchanged cursor shows that no partial copy was begun. The item still lands in room 1,
  // because linking the original needs no space; only room 2 goes without.
  EXPECT_EQ(cursor, before);
  EXPECT_EQ(ReadU32LE(r1 + GROUP_FIRST_CHILD), Address32(i4));
  EXPECT_EQ(ReadU32LE(r2 + GROUP_FIRST_CHILD), 0u);
}

}  // namespace
