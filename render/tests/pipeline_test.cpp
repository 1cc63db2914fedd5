// Clipping, viewport corners, full-view facets, detail chains, sort lists,
// overlay boxes and labels, on the small world of render_world.h.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/config_records.h"
#include "little_endian.h"
#include "render/clipping.h"
#include "render/lighting.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "world/palette_bank.h"
#include "render/render_view.h"
#include "render/tests/render_world.h"
#include "world/script_reach.h"
#include "world/tests/readable_room_scope.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"

namespace {

class Pipeline : public RenderWorld {
 protected:
  // Two view points as PointBuffer entries 0 and 1 of the current object.
  void Points(ViewPoint a, ViewPoint b) {
    PointBuffer[0] = a;
    PointBuffer[1] = b;
    PointLimit = 2;
    ComputeClipOutcodes(PointBuffer, PointOutcodes, 2);
  }
  // The text record drawn after the group's polygons; null when none is.
  static const std::uint8_t* LabelTextRecord(const std::uint8_t* group) {
    const std::uint8_t* record = Polygons(group);
    const std::uint8_t* text = record + ReadU16LE(record + 2);
    return ReadU16LE(text) == 2 ? text : nullptr;
  }
};

TEST_F(Pipeline, EdgeIsCutAtTheLeftPlane) {
  Points({-20, 0, 10, 10, 0}, {0, 0, 10, 10, 0});
  ClippedEdge out;
  ASSERT_EQ(ClipAndProjectEdge(0, 1, &out), 1);
  EXPECT_EQ(ClippedEnds[0][0], -10);
  EXPECT_EQ(out.sx0, 160 - 100);  // the left border: cx - hw
  EXPECT_EQ(out.sy0, 120);
  EXPECT_EQ(out.sx1, 160);
}

TEST_F(Pipeline, EdgeWhollyAboveIsRejected) {
  Points({0, 50, 10, 10, 0}, {5, 60, 10, 10, 0});
  ClippedEdge out;
  EXPECT_EQ(ClipAndProjectEdge(0, 1, &out), 0);
  EXPECT_EQ(out.sy0, -1);
}

TEST_F(Pipeline, EdgeFromBehindTheEyeIsCutWhereItEnters) {
  Points({0, 0, -10, -10, 0}, {0, 0, 10, 10, 0});
  ClippedEdge out;
  ASSERT_EQ(ClipAndProjectEdge(0, 1, &out), 1);
  EXPECT_EQ(ClippedEnds[0][2], 0);
  EXPECT_EQ(out.sx0, 160);  // a cut at w = 0 projects to the centre
  EXPECT_EQ(out.sy0, 120);
}

TEST_F(Pipeline, ViewportCornersBetweenExitAndReentry) {
  PolygonPointSize = 4;
  struct Case {
    std::int16_t lastSide;
    std::int16_t x, y;
    std::vector<std::pair<int, int>> corners;
  };
  const Case cases[] = {
      {2, 200, 20, {{260, 20}}},                          // out right, back through the top
      {3, 260, 100, {{60, 20}, {60, 220}, {260, 220}}},  // out the top, back through the right
      {-1, 260, 100, {}},                                 // the outline's first boundary point
  };
  for (const Case& c : cases) {
    std::uint8_t entry[64] = {};
    Outline = OutlineState{};
    Outline.limit = entry + sizeof entry;
    std::uint8_t* end = AddViewportCorners(c.x, c.y, 255, entry + 6, entry, c.lastSide);
    ASSERT_EQ(ReadU16LE(entry + 4), c.corners.size()) << c.lastSide;
    EXPECT_EQ(end, entry + 6 + 4 * c.corners.size());
    for (std::size_t i = 0; i < c.corners.size(); ++i) {
      EXPECT_EQ(ReadI16LE(entry + 6 + 4 * i), c.corners[i].first);
      EXPECT_EQ(ReadI16LE(entry + 8 + 4 * i), c.corners[i].second);
    }
    EXPECT_TRUE(Outline.hasFirstBoundary);
  }
}

TEST_F(Pipeline, FacetCoveringTheViewBecomesAFullViewEntry) {
  Object(1, {-100000, -100000, 200}, {200000, 200000, 100}, 0);
  Link(0, 1);
  RenderView(Root());
  const std::uint8_t* record = Polygons(FirstChild(DisplayListBuffers[0]));
  ASSERT_EQ(ReadU16LE(record + 4), 1);
  const std::uint8_t* entry = record + 6;
  EXPECT_EQ(ReadU16LE(entry + 4), 0x8004);
  EXPECT_EQ(PolygonSkipCounter, 1);
  const int corners[4][2] = {{60, 220}, {260, 220}, {260, 20}, {60, 20}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ReadI16LE(entry + 6 + 10 * k), corners[k][0]);
    EXPECT_EQ(ReadI16LE(entry + 8 + 10 * k), corners[k][1]);
  }
}

TEST_F(Pipeline, DetailChainKeepsItsChoiceBetweenTheDistances) {
  std::uint8_t* a = Object(1, {0, 0, 900}, {0, 0, 0}, 0);
  std::uint8_t* b = Object(2, {0, 0, 900}, {0, 0, 0}, 0);
  Link(0, 1);
  Link(0, 2);
  auto detail = [&](std::uint16_t n, std::int32_t nearD, std::int32_t farD, std::uint16_t next) {
    std::vector<std::uint8_t> body(10);
    WriteU32LE(body.data(), static_cast<std::uint32_t>(nearD));
    WriteU32LE(body.data() + 4, static_cast<std::uint32_t>(farD));
    WriteU16LE(body.data() + 8, next);
    Attach(n, 4, body);
  };
  detail(1, 800, 1000, 2);
  detail(2, 4000, 5000, 0);
  const struct {
    std::int32_t distance;
    const std::uint8_t* drawn;
  } steps[] = {{900, a}, {1100, b}, {900, b}, {700, a}};
  for (const auto& step : steps) {
    CameraRecord.zview = 900 - step.distance;
    EXPECT_EQ(SelectLevelOfDetail(a), step.drawn) << step.distance;
  }
  EXPECT_NE(ReadU32LE(b + 62) & 0x2000000, 0u);
}

TEST_F(Pipeline, SortRecordNamingATurnedAwayFacetPutsTheOtherObjectFirst) {
  Object(1, {-50, -50, 600}, {100, 100, 100}, 0);  // a: farther
  Object(2, {-50, -50, 200}, {100, 100, 100}, 0);  // b: nearer
  Link(0, 1);
  Link(0, 2);
  // a's sort record ties object 2 to one of a's facets: the back face (colour
  // index 2) is turned away, so b lies behind it and is drawn first; the front
  // face (1) is seen, so a stays first although it is farther.
  for (const std::uint16_t facet : {2, 1}) {
    recordsUsed_ = 0;
    Attach(1, 11, Words({1, facet, 2, 0}));
    RenderView(Root());
    std::uint8_t* list = DisplayListBuffers[0];
    const std::uint8_t* sortList = FirstChild(list) + 24;
    ASSERT_EQ(ReadU16LE(sortList), 4);
    EXPECT_EQ(ReadU16LE(sortList + 4), facet == 2 ? 0x8002 : 0x0002);
    SortDisplayList();
    EXPECT_EQ(Chain(FirstChild(list)), facet == 2 ? (std::vector<int>{2, 1}) : (std::vector<int>{1, 2}));
  }
}

TEST_F(Pipeline, InvisibleObjectShowsOnlyItsBoxWhenHiddenObjectsAreShown) {
  std::uint8_t* o = Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
  WriteU32LE(o + 62, 0x80000000u);
  Link(0, 1);
  std::uint8_t colours[40] = {};
  colours[28] = 77;
  DialogueAppearanceRecord = ConfigRecord{24, colours, sizeof colours};
  RenderView(Root());
  EXPECT_EQ(ReadU16LE(FirstChild(DisplayListBuffers[0]) + 4), 0);  // not drawn
  ViewFlags = 0x1000000;
  RenderView(Root());
  const std::uint8_t* group = FirstChild(DisplayListBuffers[0]);
  ASSERT_EQ(ReadU16LE(group + 4), 1);
  const std::uint8_t* record = Polygons(group);
  ASSERT_EQ(ReadU16LE(record + 4), 12);  // the box's twelve edges as lines
  const std::uint8_t* entry = record + 6;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(entry[3], 77);
    EXPECT_EQ(ReadU16LE(entry + 4), 2);
    entry += 6 + 2 * 10;
  }
  DialogueAppearanceRecord = ConfigRecord{};
}

// The label texts of the test: one that the world's scripts may read, and
// one of the viewer's own.
const char kLabelText[] = "Hi";
const char kViewerText[] = "viewer";
std::size_t LabelTextRoom(std::uint32_t address) {
  return address == Address32(kLabelText) ? sizeof kLabelText : 0;
}

TEST_F(Pipeline, TextLabelIsAnchoredAtTheCentreOfTheDrawnFacets) {
  const ReadableRoomScope scope(LabelTextRoom);
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  std::vector<std::uint8_t> body(18, 0);
  WriteU16LE(body.data() + 6, 5);                            // text x offset
  WriteU16LE(body.data() + 8, static_cast<std::uint16_t>(-3));  // text y offset
  WriteU32LE(body.data() + 10, Address32(kLabelText));
  body[16] = 1;
  body[17] = 2;
  std::uint8_t* label = Attach(1, 18, body);
  RenderView(Root());
  const std::uint8_t* text = LabelTextRecord(FirstChild(DisplayListBuffers[0]));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ReadU16LE(text + 2), 21 + 3);
  // Facet points span x 176..235 and y 45..104.
  EXPECT_EQ(ReadI16LE(text + 4), ((235 + 176 + 1) >> 1) + 5);
  EXPECT_EQ(ReadI16LE(text + 6), ((104 + 45 + 1) >> 1) - 3);
  EXPECT_EQ(text[4 + 10], 1);
  EXPECT_EQ(text[4 + 11], 2);
  EXPECT_EQ(ReadU32LE(text + 4 + 12), Address32(text + 21));
  EXPECT_EQ(text[4 + 16], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(text + 21), "Hi");
  // A text pointer a script made up: the viewer's own text, or memory that
  // is not there, draws no text at all.
  for (std::uint32_t address : {Address32(kViewerText), std::uint32_t{0x10}}) {
    WriteU32LE(label + 14, address);
    RenderView(Root());
    EXPECT_EQ(LabelTextRecord(FirstChild(DisplayListBuffers[0])), nullptr) << address;
  }
}

TEST_F(Pipeline, SortedRunComesOutFarthestFirst) {
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  RenderView(Root());
  auto order = [&]() {
    std::vector<int> facets;
    const std::uint8_t* record = Polygons(FirstChild(DisplayListBuffers[0]));
    const std::uint8_t* entry = record + 6;
    for (int i = 0; i < ReadU16LE(record + 4); ++i) {
      facets.push_back(ReadU16LE(entry));
      entry += 6 + 10 * (ReadU16LE(entry + 4) & 0x7FFF);
    }
    return facets;
  };
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 5}));  // list order
  WriteU16LE(world_ + 256 + 68 + 54, 1);            // the same cube as a sorted run
  RenderView(Root());
  // Left and bottom reach back to z 300, the front face only to 200; of two
  // equal keys the later facet goes first.
  EXPECT_EQ(order(), (std::vector<int>{5, 3, 1}));
}

TEST_F(Pipeline, TexturedQuadGetsATextureEntryBeforeItsPlainEntry) {
  SpritePlacement placements[4] = {};
  placements[1].width = 32;
  placements[1].height = 16;
  placements[1].imageHandle = 0x1234;
  const int display = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  SpritePlacement* const saved = WorldSpritePlacements[display];
  const std::uint16_t savedCount = WorldSpriteCount;
  WorldSpritePlacements[display] = placements;
  WorldSpriteCount = 4;
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  std::vector<std::uint8_t> table = Words({1, 1, 1, 11, 12, 13, 14, 0});
  table.resize(2 + 26, 0);
  Attach(1, 26, table);
  RenderView(Root());
  const std::uint8_t* record = Polygons(FirstChild(DisplayListBuffers[0]));
  EXPECT_EQ(ReadU16LE(record + 4), 4);  // the texture entry and three plain entries
  EXPECT_EQ(TriangleCount, 3u);
  const std::uint8_t* texture = record + 6;
  EXPECT_EQ(ReadU16LE(texture), 1);
  EXPECT_EQ(texture[2], 0x10);
  EXPECT_EQ(ReadU16LE(texture + 4), 7);  // (10 + 24 + 41) / 10 units: 76 bytes
  EXPECT_EQ(ReadU16LE(texture + 6), 32);
  EXPECT_EQ(ReadU16LE(texture + 8), 16);
  EXPECT_EQ(ReadU32LE(texture + 10), 0x1234u);
  EXPECT_EQ(ReadU16LE(texture + 14), 11);
  EXPECT_EQ(ReadU16LE(texture + 20), 14);
  EXPECT_EQ(ReadI16LE(texture + 24), 50);  // the first edge's first point: corner 2
  EXPECT_EQ(ReadI16LE(texture + 26), 150);
  EXPECT_EQ(ReadI16LE(texture + 28), 200);
  EXPECT_EQ(ReadU16LE(texture + 42), 16384);
  const std::uint8_t* plain = texture + 76;
  EXPECT_EQ(ReadU16LE(plain), 1);
  EXPECT_EQ(plain[2], 0);
  EXPECT_EQ(ReadU16LE(plain + 4), 4);
  WorldSpritePlacements[display] = saved;
  WorldSpriteCount = savedCount;
}

TEST_F(Pipeline, RelightWithoutLightsTakesTheRampsEnd) {
  std::int8_t shades[256] = {};
  shades[16] = 7;
  std::int8_t* const savedShades = LightShadeTable;
  LightShadeTable = shades;
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  std::uint8_t* colours = Attach(1, 1, std::vector<std::uint8_t>(6, 16));
  Attach(1, 23, std::vector<std::uint8_t>(6, 16));
  ExtraLight = nullptr;
  for (const auto& [ambient, expected] : {std::pair<int, int>{0, 23}, {255, 16}}) {
    AmbientLevel = static_cast<std::uint8_t>(ambient);
    RelightWorld(Root(), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(colours[4 + i], expected) << ambient << " " << i;
  }
  AmbientLevel = 0;
  LightShadeTable = savedShades;
}

TEST_F(Pipeline, ElevenLightsKeepTheFirstTen) {
  for (std::uint16_t n = 1; n <= 11; ++n) {
    Object(n, {0, 0, 100 * n}, {10, 10, 10}, 0xFFFF);
    Link(0, n);
    std::vector<std::uint8_t> light(62, 0);
    WriteU32LE(light.data(), 1000);           // bright
    WriteU16LE(light.data() + 8, LIGHT_ON);   // flags
    Attach(n, 14, light);
  }
  ExtraLight = nullptr;
  RelightWorld(Root(), 0);
  EXPECT_EQ(LightCount, 10);
  EXPECT_EQ(int{LightSources[0].object}, 1);
  EXPECT_EQ(int{LightSources[9].object}, 10);
  EXPECT_EQ(std::int32_t{LightSources[0].pos[2]}, 100);  // world space during a relight
}

TEST_F(Pipeline, ViewModeFortyEightBoxesOnlyTheFirstObject) {
  Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
  Object(2, {-50, -50, 600}, {100, 100, 100}, 0);
  Link(0, 1);
  Link(0, 2);
  std::uint8_t colours[40] = {};
  colours[3] = 9;
  DialogueAppearanceRecord = ConfigRecord{24, colours, sizeof colours};
  ViewFlags = 0x800;
  ViewModeByte = 48;
  RenderView(Root());
  const std::uint8_t* first = FirstChild(DisplayListBuffers[0]);
  EXPECT_EQ(ReadU16LE(Polygons(first) + 4), 1 + 12);   // its front face and its size box
  EXPECT_EQ(ReadU16LE(Polygons(NextGroup(first)) + 4), 1);
  ViewModeByte = 16;
  DialogueAppearanceRecord = ConfigRecord{};
}

}  // namespace

namespace {

TEST_F(Pipeline, ListLimitLeavesLaterObjectsOut) {
  for (std::uint16_t n = 1; n <= 40; ++n) {
    Object(n, {-50, -50, 200 + 10 * n}, {100, 100, 100}, 0);
    Link(0, n);
  }
  DisplayListLimit = 6000;
  RenderView(Root());
  const std::uint8_t* list = DisplayListBuffers[0];
  const std::size_t drawn = Chain(FirstChild(list)).size();
  EXPECT_GT(drawn, 0u);
  EXPECT_LT(drawn, 40u);
  EXPECT_LE(DisplayListCursors[0] + 2, list + 6000);
}

}  // namespace

namespace {

// Offsets that lead back into the tree: the walk ends and stays in the list.
TEST_F(Pipeline, LoopingTreeLinksEndTheWalk) {
  std::uint8_t* a = Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
  std::uint8_t* b = Object(2, {-50, -50, 400}, {100, 100, 100}, 0);
  Link(0, 1);
  Link(0, 2);
  WriteU32LE(b + 12, static_cast<std::uint32_t>(a - b));  // b's sibling is a again
  RenderView(Root());
  EXPECT_LE(DisplayListCursors[0] + 2, DisplayListBuffers[0] + DisplayListLimit);
  WriteU32LE(a + 8, static_cast<std::uint32_t>(b - a));   // and b is a's child too
  RenderView(Root());
  const std::uint8_t* list = DisplayListBuffers[0];
  EXPECT_LE(DisplayListCursors[0] + 2, list + DisplayListLimit);
  EXPECT_EQ(ReadU16LE(FirstChild(list) + 4), 1);
  WriteU32LE(b + 12, 0);
  WriteU32LE(a + 8, 0x100000);  // a child offset past the world bank is no child
  RenderView(Root());
  EXPECT_EQ(Chain(FirstChild(DisplayListBuffers[0])), (std::vector<int>{1, 2}));
}

}  // namespace

namespace {

// The cube's facet k (1..6) starts at this offset in the shape bank.
constexpr std::size_t kCubeFacets = 258 + 8 + 102 + 4 + 2;
std::size_t CubeFacet(int k) { return kCubeFacets + 12 * (k - 1); }

std::vector<int> FacetOrder(const std::uint8_t* group) {
  std::vector<int> facets;
  const std::uint8_t* record = group + 24;
  while (ReadU16LE(record) != 1) record += ReadU16LE(record + 2);
  const std::uint8_t* entry = record + 6;
  for (int i = 0; i < ReadU16LE(record + 4); ++i) {
    facets.push_back(ReadU16LE(entry));
    entry += 6 + 10 * (ReadU16LE(entry + 4) & 0x7FFF);
  }
  return facets;
}

TEST_F(Pipeline, CarriedFacingFollowsTheLastFacetThatComputedIt) {
  // Back (2) faces away; left (3) and right (4) take its facing inverted.
  shapes_[CubeFacet(3) + 1] = 0x60;
  shapes_[CubeFacet(4) + 1] = 0x60;
  Object(1, {50, 50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  RenderView(Root());
  EXPECT_EQ(FacetOrder(FirstChild(DisplayListBuffers[0])), (std::vector<int>{1, 3, 4, 5}));
}

TEST_F(Pipeline, MergedFacetBeforeATurnedAwayFacetGoesOnlyWhenClipped) {
  shapes_[CubeFacet(1) + 1] = 0x08;  // the front face merges with the back face
  std::uint8_t* o = Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
  Link(0, 1);
  RenderView(Root());
  EXPECT_EQ(FacetOrder(FirstChild(DisplayListBuffers[0])), (std::vector<int>{1}));
  WriteU32LE(o + 38, static_cast<std::uint32_t>(-500));  // now wider than the view
  WriteU32LE(o + 26, 1000);
  RenderView(Root());
  EXPECT_EQ(ReadU16LE(FirstChild(DisplayListBuffers[0]) + 4), 0);  // nothing of it is left
}

TEST_F(Pipeline, HiddenLayerKeepsTheGroupOnlyForItsChildren) {
  std::uint8_t* parent = Object(1, {-50, -50, 200}, {100, 100, 100}, 0);
  Object(2, {10, 10, 10}, {20, 20, 20}, 0);
  Link(0, 1);
  Link(1, 2);
  WriteU16LE(parent + 56, 5);
  LayerBits[0] = 1u << 5;
  RenderView(Root());
  const std::uint8_t* group = FirstChild(DisplayListBuffers[0]);
  ASSERT_EQ(ReadU16LE(group + 4), 1);
  EXPECT_TRUE(FacetOrder(group).empty());
  EXPECT_EQ(Chain(FirstChild(group)), std::vector<int>{2});
}

}  // namespace
