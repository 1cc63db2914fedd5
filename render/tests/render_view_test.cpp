// Rendering a small world with a fixed camera: one eye at the origin looking
// along +z through a 200 x 200 window centred at (160, 120).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "little_endian.h"
#include "render/clipping.h"
#include "render/lighting.h"
#include "render/render_view.h"
#include "render/tests/render_world.h"
#include "world/palette_bank.h"

namespace {

// A group is a 24-byte header followed by records and a closing 0xFFFF word. With no records it
// takes 26 bytes, so the child group starts at 26 and the cursor ends 26 bytes after that.
TEST_F(RenderWorld, EmptyWorldGivesRootAndAnEmptyGroup) {
  RenderView(Root());
  const std::uint8_t* list = DisplayListBuffers[0];
  EXPECT_EQ(ReadU16LE(list + 24), 0xFFFF);
  const std::uint8_t* first = FirstChild(list);
  EXPECT_EQ(first, list + 26);
  EXPECT_EQ(ReadU16LE(first + 2), 24);
  EXPECT_EQ(ReadU16LE(first + 24), 0xFFFF);
  EXPECT_EQ(DisplayListCursors[0], first + 26);
}

// The cube spans 50 to 150 in x and y and 200 to 300 in z. Seen from the origin, only the faces at
// z = 200, x = 50 and y = 50 turn towards the eye.
TEST_F(RenderWorld, CubeShowsItsThreeNearFacesProjected) {
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  RenderView(Root());
  const std::uint8_t* group = FirstChild(DisplayListBuffers[0]);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(ReadU16LE(group + 4), 1);
  const std::uint8_t* record = Polygons(group);
  ASSERT_EQ(ReadU16LE(record + 4), 3);  // front, left, bottom; back faces dropped
  EXPECT_EQ(TriangleCount, 3u);
  const std::uint8_t* entry = record + 6;
  EXPECT_EQ(ReadU16LE(entry), 1);  // facet reference: the front face's colour index
  EXPECT_EQ(entry[3], 20);         // its colour
  ASSERT_EQ(ReadU16LE(entry + 4), 4);
  // sx = xwincent + (xwinsize x)/w, sy = ywincent - (ywinsize y)/w with w = z.
  auto expected = [](int x, int y, int z) {
    return std::pair<int, int>{160 + (100 * x) / z, 120 - (100 * y) / z};
  };
  // The corner (50, 150, 200) gives 160 + 25 = 185 and 120 - 75 = 45. The order of the corners
  // matters, since the loop compares them one by one.
  const std::pair<int, int> points[4] = {expected(50, 150, 200), expected(50, 50, 200),
                                         expected(150, 50, 200), expected(150, 150, 200)};
  // Each point takes 10 bytes: x and y as words, a byte at 4 and the depth w at 6. Every corner of
  // the front face has w = 200.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadI16LE(entry + 6 + 10 * i), points[i].first) << i;
    EXPECT_EQ(ReadI16LE(entry + 8 + 10 * i), points[i].second) << i;
    EXPECT_EQ(entry[6 + 10 * i + 4], 255);
    EXPECT_EQ(ReadU32LE(entry + 6 + 10 * i + 6), 200u);
  }
  // A four-point entry takes 6 + 4 * 10 = 46 bytes, which is the step from one face to the next.
  EXPECT_EQ(ReadU16LE(record + 6 + 46), 3);  // the left face comes next
  EXPECT_EQ(ReadU16LE(record + 6 + 2 * 46), 5);  // then the bottom face
}

// A child's position is relative to its parent, so 50 + 10 puts its near corner at 60 in x and y,
// and 200 + 10 at depth 210.
TEST_F(RenderWorld, NestedObjectIsTheCubesChildGroup) {
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Object(2, {10, 10, 10}, {20, 20, 20}, 0);
  Link(0, 1);
  Link(1, 2);
  RenderView(Root());
  const std::uint8_t* cube = FirstChild(DisplayListBuffers[0]);
  const std::uint8_t* child = FirstChild(cube);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ReadU16LE(child + 4), 2);
  // Offsets 16 and 18 are the x and y of the second point, 6 + 10 bytes into the entry. Integer
  // division makes 6000 / 210 = 28, so they are 188 and 92.
  const std::uint8_t* entry = Polygons(child) + 6;
  // The child's front face lies at z = 210, x from 60, y from 60.
  EXPECT_EQ(ReadI16LE(entry + 16), 160 + (100 * 60) / 210);
  EXPECT_EQ(ReadI16LE(entry + 18), 120 - (100 * 60) / 210);
}

// With w = z and a half window of 100, a point is in view only while |x| and |y| do not exceed z.
// Object 2 starts at x = 5000 but reaches no deeper than z = 300.
TEST_F(RenderWorld, ObjectsBehindOrBesideTheViewAreCulled) {
  Object(1, {-50, -50, -500}, {100, 100, 100}, 0);  // behind the eye
  Object(2, {5000, 0, 200}, {100, 100, 100}, 0);    // far right of the view
  Object(3, {-50, -50, 400}, {100, 100, 100}, 0);
  Link(0, 1);
  Link(0, 2);
  Link(0, 3);
  RenderView(Root());
  EXPECT_EQ(Chain(FirstChild(DisplayListBuffers[0])), std::vector<int>{3});
}

// Unclipped, the front face would run from 160 - 250 = -90 to 160 + 250 = 410. The window's edges
// are 160 - 100 = 60 and 160 + 100 = 260.
TEST_F(RenderWorld, PartlyVisibleCubeIsClippedToTheWindow) {
  Object(1, {-500, -50, 200}, {1000, 100, 100}, 0);
  Link(0, 1);
  RenderView(Root());
  const std::uint8_t* entry = Polygons(FirstChild(DisplayListBuffers[0])) + 6;
  const int count = ReadU16LE(entry + 4);
  ASSERT_GE(count, 3);
  for (int i = 0; i < count; ++i) {
    const int sx = ReadI16LE(entry + 6 + 10 * i);
    EXPECT_GE(sx, 60);
    EXPECT_LE(sx, 260);
  }
}

// RenderView leaves siblings in link order; SortDisplayList then relinks them so that the object
// at z = 600 comes before the one at z = 200.
TEST_F(RenderWorld, SiblingsSortFarthestFirst) {
  Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
  Object(2, {-50, -50, 600}, {100, 100, 100}, 0);
  Link(0, 1);
  Link(0, 2);
  RenderView(Root());
  EXPECT_EQ(Chain(FirstChild(DisplayListBuffers[0])), (std::vector<int>{1, 2}));
  const std::uint8_t* root = SortDisplayList();
  const std::uint8_t* head = FirstChild(root);
  EXPECT_EQ(Chain(head), (std::vector<int>{2, 1}));
  // Sorting must also mend the back links at offset 14: the head has none, and the second group
  // points back to the head.
  EXPECT_EQ(ReadU32LE(head + 14), 0u);
  EXPECT_EQ(Ptr(ReadU32LE(NextGroup(head) + 14)), head);
}

TEST_F(RenderWorld, HiddenLayerDrawsNothing) {
  std::uint8_t* o = Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
  // Layer 19 is bit 3 of word 1, as 16 + 3 = 19. A set bit hides the layer, and clearing it brings
  // the same object back without rebuilding the world.
  WriteU16LE(o + 56, 19);
  Link(0, 1);
  LayerBits[1] = 1u << 3;
  RenderView(Root());
  const std::uint8_t* first = FirstChild(DisplayListBuffers[0]);
  EXPECT_EQ(ReadU16LE(first + 4), 0);  // only the empty stand-in group
  LayerBits[1] = 0;
  RenderView(Root());
  EXPECT_EQ(ReadU16LE(FirstChild(DisplayListBuffers[0]) + 4), 1);
}

// The damaged word lies 6 bytes past the address SetUp stores in facets[1]. SetUp copies the cube
// afresh for each test, so the damage stays in this one.
TEST_F(RenderWorld, BrokenFacetEdgesAreSkipped) {
  // The front face names an edge past the list: it is left out, the rest stay.
  WriteU16LE(shapes_ + 258 + 8 + 102 + 4 + 2 + 4, 999);
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  RenderView(Root());
  EXPECT_EQ(ReadU16LE(Polygons(FirstChild(DisplayListBuffers[0])) + 4), 2);
}

// The table entry for colour 16 is 7, so the ramp's end is 16 + 7 = 23, while a fully lit facet
// keeps 16.
TEST(Lighting, FacetFacingTheLightKeepsItsColourAndTurnedAwayTakesTheRampEnd) {
  std::int8_t table[256] = {};
  table[16] = 7;
  std::int8_t* savedTable = LightShadeTable;
  LightShadeTable = table;
  std::memset(&CameraRecord, 0, sizeof CameraRecord);
  CameraRecord.xscale = CameraRecord.yscale = 16384;
  ScaleShift = 0;
  PointBuffer[0] = ViewPoint{0, 10, 100, 100, 0};
  PointBuffer[1] = ViewPoint{0, 0, 100, 100, 0};
  PointBuffer[2] = ViewPoint{10, 0, 100, 100, 0};
  // Pairs of point numbers: edge 0 joins points 0 and 1, edge 1 joins 1 and 2, edge 2 joins 2 and
  // 0.
  const std::uint16_t map[6] = {0, 1, 1, 2, 2, 0};
  ActiveEdgeCount = 3;
  // Little-endian words: the edge count 3, a word of 1, then the edge numbers 0, 1 and 2.
  std::uint8_t facet[10] = {3, 0, 1, 0, 0, 0, 1, 0, 2, 0};
  AmbientLevel = 0;
  LightCount = 1;
  LightSource& light = LightSources[0];
  light = LightSource{};
  light.brightness = 50;
  light.fallOff = 1;
  light.edgeFactor = 1;
  light.flags = LIGHT_ON;
  const auto* m = reinterpret_cast<const std::uint8_t*>(map);
  struct Case {
    std::int32_t z;
    std::int16_t colour;
  };
  // The normal points to -z: a light at z 50 faces the facet, at 150 is behind.
  for (const Case& c : {Case{50, 16}, Case{150, 23}}) {
    light.pos[0] = 3;
    light.pos[1] = 3;
    light.pos[2] = c.z;
    // Reset before each call so that the second case starts from the same state as the first.
    LastShade = -1;
    EXPECT_EQ(ShadeFacet(facet, m, 16), c.colour) << c.z;
  }
  // No light and no ambient: the ramp's end.
  LightCount = 0;
  EXPECT_EQ(ShadeFacet(facet, m, 16), 23);
  // The table is a local array, so the global pointer must be put back before the test returns.
  LightShadeTable = savedTable;
}

// Intervals are compared by their distance from 0. The result is 1 when the first is the nearer, 0
// when it is the farther and 8 when they lie on opposite sides; an interval that contains 0 counts
// as nearer.
TEST(AxisIntervals, FartherOppositeAndSpanning) {
  EXPECT_EQ(CompareAxisIntervals(200, 300, 600, 700), 1);
  EXPECT_EQ(CompareAxisIntervals(600, 700, 200, 300), 0);
  EXPECT_EQ(CompareAxisIntervals(-300, -200, 200, 300), 8);
  EXPECT_EQ(CompareAxisIntervals(-10, 10, 200, 300), 1);
  EXPECT_EQ(CompareAxisIntervals(200, 300, -10, 10), 0);
}

// A point is inside while its coordinate does not exceed w, so x = 5 passes at w = 5 and x = 6
// does not. With w = -1, 0 is both above w and below -w, so opposite sides fail together.
TEST(ClipOutcodes, PointsOnAPlaneAreInside) {
  EXPECT_EQ(PointOutcode(5, 0, 5), 0);
  EXPECT_EQ(PointOutcode(6, 0, 5), OUT_RIGHT);
  EXPECT_EQ(PointOutcode(0, 0, -1), 0x1F);
}

}  // namespace

#include "engine/frame_phases.h"
#include "render/render_phases.h"
#include "engine/display_list_buffers.h"

namespace {

TEST_F(RenderWorld, FramePhasesRenderAndSortTheView) {
  Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
  Object(2, {-50, -50, 600}, {100, 100, 100}, 0);
  Link(0, 1);
  Link(0, 2);
  // As the program joins them.
  FrameCalls.renderView = RenderView;
  FrameCalls.sortDisplayList = SortFrameList;
  FrameCalls.triangleCount = FacetsDrawn;
  FrameCalls.renderView(Root());
  // Cleared first, so the check below proves that the sort phase itself set the start.
  DisplayListStarts[0] = nullptr;
  FrameCalls.sortDisplayList();
  EXPECT_EQ(DisplayListStarts[0], DisplayListBuffers[0]);
  EXPECT_EQ(Chain(FirstChild(DisplayListBuffers[0])), (std::vector<int>{2, 1}));
  // Both cubes are centred on the line of sight, so each shows only its front face.
  EXPECT_EQ(FrameCalls.triangleCount(), 2u);
  // FrameCalls is global and would carry these functions into later tests. A failed EXPECT does
  // not leave the test, so this line is still reached.
  ResetFramePhases();
}

}  // namespace
