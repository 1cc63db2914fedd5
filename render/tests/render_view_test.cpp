// Rendering a small world with a fixed camera: one eye at the origin looking
// along +z through a 200 x 200 window centred at (160, 120).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/engine_settings.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "render/clipping.h"
#include "display_list.h"
#include "render/lighting.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "world/insert_world_bytes.h"
#include "world/layers.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/palette_bank.h"
#include "world/shape_store.h"

namespace {

constexpr int kLimit = 20000;

void Put16(std::vector<std::uint8_t>& v, std::uint16_t w) {
  v.push_back(static_cast<std::uint8_t>(w));
  v.push_back(static_cast<std::uint8_t>(w >> 8));
}

// A cube shape drawn on the box corners: six quads, each with edges of its
// own, in the order front (z = 0), back, left, right, bottom, top.
std::vector<std::uint8_t> CubeRun() {
  static const int faces[6][4] = {{2, 0, 4, 6}, {7, 5, 1, 3}, {1, 0, 2, 3},
                                  {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  std::vector<std::uint8_t> v;
  Put16(v, 0), Put16(v, 8), Put16(v, 0), Put16(v, 1);
  Put16(v, 1), Put16(v, 6 + 24 * 4), Put16(v, 24);
  for (const auto& f : faces) {
    for (int i = 0; i < 4; ++i) Put16(v, f[i]), Put16(v, f[(i + 1) % 4]);
  }
  Put16(v, 2), Put16(v, 6 + 6 * 12), Put16(v, 6);
  for (std::uint16_t k = 0; k < 6; ++k) {
    v.push_back(4);
    v.push_back(0);
    Put16(v, static_cast<std::uint16_t>(k + 1));
    for (std::uint16_t i = 0; i < 4; ++i) Put16(v, static_cast<std::uint16_t>(4 * k + i));
  }
  Put16(v, 3), Put16(v, 10);
  for (int k = 0; k < 6; ++k) v.push_back(static_cast<std::uint8_t>(20 + k));
  Put16(v, 0xFFFF);
  return v;
}

class RenderWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWorld_ = *WorldBankFields.buffer;
    savedWorldUsed_ = *WorldBankFields.used;
    savedShape_ = *ShapeBankFields.buffer;
    savedShapeUsed_ = *ShapeBankFields.used;
    world_ = static_cast<std::uint8_t*>(AllocateMemory(4096));
    std::memset(world_, 0, 4096);
    *WorldBankFields.buffer = world_;
    *WorldBankFields.used = 4096;
    std::vector<std::uint8_t> run = CubeRun();
    shapes_ = static_cast<std::uint8_t*>(AllocateMemory(1024));
    std::memset(shapes_, 0xFF, 1024);
    std::memcpy(shapes_ + 258, run.data(), run.size());
    *ShapeBankFields.buffer = shapes_;
    *ShapeBankFields.used = static_cast<std::uint32_t>(258 + run.size());
    ShapeIndex.runs[0] = Address32(shapes_ + 256);
    ShapeIndex.runs[1] = Address32(shapes_ + 258);
    ShapeIndex.edges[1] = Address32(shapes_ + 258 + 8 + 4);
    ShapeIndex.facets[1] = Address32(shapes_ + 258 + 8 + 102 + 4);
    slots_ = static_cast<std::uint32_t*>(AllocateMemory(sizeof(std::uint32_t) * 32 * 16));
    std::memset(slots_, 0, sizeof(std::uint32_t) * 32 * 16);
    for (auto& buffer : DisplayListBuffers) buffer = static_cast<std::uint8_t*>(AllocateMemory(2 * kLimit));
    DisplayListLimit = kLimit;
    PolygonPointSize = 10;
    std::memset(&CameraRecord, 0, sizeof CameraRecord);
    CameraRecord.xwinsize = 100;
    CameraRecord.ywinsize = 100;
    CameraRecord.xwincent = 160;
    CameraRecord.ywincent = 120;
    CameraRecord.winleft = 60;
    CameraRecord.winright = 260;
    CameraRecord.wintop = 20;
    CameraRecord.winbottom = 220;
    const std::uint16_t corners[8] = {60, 220, 260, 220, 260, 20, 60, 20};
    for (int i = 0; i < 16; ++i) CameraRecord.clipcorners[i] = corners[i % 8];
    CameraRecord.xscale = CameraRecord.yscale = 16384;
    CameraRecord.zoom = 16384;
    StationViewpoints[0] = 0xFFFF;
    ViewFlags = 0;
    ViewModeByte = 16;
    std::memset(LayerBits, 0, sizeof LayerBits);
    Object(0, {0, 0, 0}, {0, 0, 0}, 0xFFFF);  // the root
  }

  void TearDown() override {
    for (int n = 0; n < next_; ++n) {
      ObjectIndex.slots[n] = 0;
      ObjectIndex.highestKind[n] = -1;
    }
    for (auto& buffer : DisplayListBuffers) {
      FreeMemory(buffer);
      buffer = nullptr;
    }
    ShapeIndex.runs[0] = ShapeIndex.runs[1] = ShapeIndex.edges[1] = ShapeIndex.facets[1] = 0;
    *WorldBankFields.buffer = savedWorld_;
    *WorldBankFields.used = savedWorldUsed_;
    *ShapeBankFields.buffer = savedShape_;
    *ShapeBankFields.used = savedShapeUsed_;
    FreeMemory(world_);
    FreeMemory(shapes_);
    FreeMemory(slots_);
  }

  // Object n (numbered in order of creation) at the next record of the bank.
  std::uint8_t* Object(std::uint16_t n, std::array<std::int32_t, 3> position, std::array<std::int32_t, 3> size,
                       std::uint16_t shape) {
    std::uint8_t* o = world_ + 256 + 68 * n;
    WriteU16LE(o + 2, 68);
    WriteU16LE(o + 6, n);
    for (int i = 0; i < 3; ++i) {
      WriteU32LE(o + 26 + 4 * i, static_cast<std::uint32_t>(size[i]));
      WriteU32LE(o + 38 + 4 * i, static_cast<std::uint32_t>(position[i]));
    }
    WriteU16LE(o + 54, shape);
    slots_[32 * n] = Address32(o);
    ObjectIndex.slots[n] = Address32(&slots_[32 * n]);
    ObjectIndex.highestKind[n] = 0;
    next_ = std::max<int>(next_, n + 1);
    return o;
  }
  // Links child under parent (as its last child).
  void Link(std::uint16_t parent, std::uint16_t child) {
    std::uint8_t* p = world_ + 256 + 68 * parent;
    std::uint8_t* c = world_ + 256 + 68 * child;
    WriteU32LE(c + 16, Address32(p));
    if (ReadI32LE(p + 8) == 0) {
      WriteU32LE(p + 8, static_cast<std::uint32_t>(c - p));
      return;
    }
    std::uint8_t* s = p + ReadI32LE(p + 8);
    while (ReadI32LE(s + 12) != 0) s += ReadI32LE(s + 12);
    WriteU32LE(s + 12, static_cast<std::uint32_t>(c - s));
  }
  std::uint8_t* Root() { return world_ + 256; }

  static std::uint8_t* Ptr(std::uint32_t a) { return static_cast<std::uint8_t*>(PointerFrom32(a)); }
  static std::uint8_t* FirstChild(const std::uint8_t* g) { return Ptr(ReadU32LE(g + 18)); }
  static std::uint8_t* NextGroup(const std::uint8_t* g) { return Ptr(ReadU32LE(g + 10)); }
  // The group's first polygon-group record.
  static const std::uint8_t* Polygons(const std::uint8_t* g) {
    const std::uint8_t* at = g + 24;
    while (ReadU16LE(at) != 1) at += ReadU16LE(at + 2);
    return at;
  }
  // Object numbers of a chain of groups.
  static std::vector<int> Chain(const std::uint8_t* g) {
    std::vector<int> out;
    for (; g != nullptr; g = NextGroup(g)) out.push_back(ReadU16LE(g + 4));
    return out;
  }

  std::uint8_t* world_ = nullptr;
  std::uint8_t* shapes_ = nullptr;
  std::uint32_t* slots_ = nullptr;
  int next_ = 0;
  std::uint8_t* savedWorld_ = nullptr;
  std::uint32_t savedWorldUsed_ = 0;
  std::uint8_t* savedShape_ = nullptr;
  std::uint32_t savedShapeUsed_ = 0;
};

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
  const std::pair<int, int> points[4] = {expected(50, 150, 200), expected(50, 50, 200),
                                         expected(150, 50, 200), expected(150, 150, 200)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadI16LE(entry + 6 + 10 * i), points[i].first) << i;
    EXPECT_EQ(ReadI16LE(entry + 8 + 10 * i), points[i].second) << i;
    EXPECT_EQ(entry[6 + 10 * i + 4], 255);
    EXPECT_EQ(ReadU32LE(entry + 6 + 10 * i + 6), 200u);
  }
  EXPECT_EQ(ReadU16LE(record + 6 + 46), 3);  // the left face comes next
  EXPECT_EQ(ReadU16LE(record + 6 + 2 * 46), 5);  // then the bottom face
}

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
  const std::uint8_t* entry = Polygons(child) + 6;
  // The child's front face lies at z = 210, x from 60, y from 60.
  EXPECT_EQ(ReadI16LE(entry + 16), 160 + (100 * 60) / 210);
  EXPECT_EQ(ReadI16LE(entry + 18), 120 - (100 * 60) / 210);
}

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
  EXPECT_EQ(ReadU32LE(head + 14), 0u);
  EXPECT_EQ(Ptr(ReadU32LE(NextGroup(head) + 14)), head);
}

TEST_F(RenderWorld, HiddenLayerDrawsNothing) {
  std::uint8_t* o = Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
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

TEST_F(RenderWorld, BrokenFacetEdgesAreSkipped) {
  // The front face names an edge past the list: it is left out, the rest stay.
  WriteU16LE(shapes_ + 258 + 8 + 102 + 4 + 2 + 4, 999);
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  RenderView(Root());
  EXPECT_EQ(ReadU16LE(Polygons(FirstChild(DisplayListBuffers[0])) + 4), 2);
}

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
  const std::uint16_t map[6] = {0, 1, 1, 2, 2, 0};
  ActiveEdgeCount = 3;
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
    LastShade = -1;
    EXPECT_EQ(ShadeFacet(facet, m, 16), c.colour) << c.z;
  }
  // No light and no ambient: the ramp's end.
  LightCount = 0;
  EXPECT_EQ(ShadeFacet(facet, m, 16), 23);
  LightShadeTable = savedTable;
}

TEST(AxisIntervals, FartherOppositeAndSpanning) {
  EXPECT_EQ(CompareAxisIntervals(200, 300, 600, 700), 1);
  EXPECT_EQ(CompareAxisIntervals(600, 700, 200, 300), 0);
  EXPECT_EQ(CompareAxisIntervals(-300, -200, 200, 300), 8);
  EXPECT_EQ(CompareAxisIntervals(-10, 10, 200, 300), 1);
  EXPECT_EQ(CompareAxisIntervals(200, 300, -10, 10), 0);
}

TEST(ClipOutcodes, PointsOnAPlaneAreInside) {
  EXPECT_EQ(PointOutcode(5, 0, 5), 0);
  EXPECT_EQ(PointOutcode(6, 0, 5), OUT_RIGHT);
  EXPECT_EQ(PointOutcode(0, 0, -1), 0x1F);
}

}  // namespace
