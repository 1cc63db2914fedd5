// The view overlay's records in list 2, and the segment clip it uses.
#include <cstring>

#include "engine/base/viewer_mode.h"
#include "render/segment_clip.h"
#include "render/tests/drawing_fixture.h"
#include "world/memory_blocks.h"
#include "world/motion_paths.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"

namespace {

// Draws the overlay with a known camera and identity view matrix, then decodes list 2 back into
// lines and rectangles and compares them with worked-out pixel positions. Tests switch aids on
// through ViewFlags, the camera's window flags and ShownMotionPath, and supply paths through
// ViewInputs.motionPath or the world's own tables. Inputs have to be in place before
// DrawViewOverlay, since Items reads back what that call queued. The SegmentClipTest cases call
// the clipping functions directly and need no display list.
const std::int16_t kIdentity[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};

struct OverlayItem {
  int kind;  // 1 line, 6 rectangle
  int x0, y0, x1, y1, colour;
  bool operator==(const OverlayItem&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints the item readably instead of
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const OverlayItem& i) {
  return os << i.kind << ":" << i.x0 << "," << i.y0 << "-" << i.x1 << "," << i.y1 << " c" << i.colour;
}

class ViewOverlayTest : public DrawingTest {
 protected:
  void SetUp() override {
    Start(400000, 0);
    UseCamera(StandardCamera());
    // Without a matrix the overlay leaves out the path and the axes. The lambda captures nothing,
    // so it converts to the plain function pointer stored here.
    ViewInputs.viewMatrix = [] { return kIdentity; };
  }
  // Every line and rectangle of list 2, in order.
  std::vector<OverlayItem> Items() {
    std::vector<OverlayItem> out;
    // Start equal to cursor means nothing was queued, so there is no record to walk.
    if (DisplayListStarts[OVERLAY_LIST] == DisplayListCursors[OVERLAY_LIST]) return out;
    DisplayRecordWalk walk(DisplayListBufferBounds(OVERLAY_LIST), DisplayListStarts[OVERLAY_LIST]);
    while (const std::uint8_t* r = walk.Next()) {
      // A record opens with a 6-byte header: its kind at 0 and its entry count at 4. The entries
      // follow.
      const std::uint8_t* p = r + 6;
      for (int i = 0; i < ReadU16LE(r + 4); ++i) {
        if (ReadU16LE(r) == DRAW_RECTANGLES) {
          out.push_back({6, ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4), ReadI16LE(p + 6), p[8]});
          // Four 16-bit co-ordinates, the colour byte and one more byte make 10.
          p += 10;
        } else {
          // Whatever is not a rectangle is read as a line, which is a polygon of two points.
          EXPECT_EQ(ReadU16LE(p + 4) & POLYGON_COUNT_MASK, 2);
          // Points start at offset 6 of the entry, and the second one is read 10 bytes after the
          // first.
          out.push_back({1, ReadI16LE(p + 6), ReadI16LE(p + 8), ReadI16LE(p + 16), ReadI16LE(p + 18), p[3]});
          p += 6 + 2 * PolygonPointSize;
        }
      }
    }
    return out;
  }
};

TEST_F(ViewOverlayTest, NothingSwitchedOnAddsNothing) {
  DrawViewOverlay();
  EXPECT_TRUE(Items().empty());
}

TEST_F(ViewOverlayTest, CentreCrossAndBorder) {
  ViewFlags = VIEW_FLAG_CENTRE_CROSS;
  ViewCamera camera = StandardCamera();
  camera.winflags = VIEW_WIN_BORDER;
  camera.winleft = 2;
  camera.wintop = 3;
  UseCamera(camera);
  DrawViewOverlay();
  // The order matters too: the cross is queued before the border. With the centre at 160, 120 the
  // upper arm runs from 120 - 8 = 112 to 120 - 3 = 117.
  EXPECT_EQ(Items(), (std::vector<OverlayItem>{
                         {6, 160, 112, 160, 117, 8},
                         {6, 160, 123, 160, 128, 8},
                         {6, 152, 120, 157, 120, 8},
                         {6, 163, 120, 168, 120, 8},
                         {6, 2, 3, 2, 239, 1},
                         {6, 319, 3, 319, 239, 1},
                         {6, 2, 3, 319, 3, 1},
                         {6, 2, 239, 319, 239, 1},
                     }));
}

// A path whose frames all lie 1000 ahead of the eye, or as a test sets them.
struct TestPath {
  std::vector<std::int32_t> frames;
  std::vector<std::uint8_t> keys;
  std::uint16_t current = 0;
  std::uint16_t keyWord = 0;
};
// ViewInputs.motionPath is a plain function pointer that can carry no state, so the path under
// test lives in a static that PathSource can reach.
TestPath& Path() {
  static TestPath path;
  return path;
}

// Only viewpoint 4 has a path. The pointers handed out lead into Path()'s vectors and hold until
// the next SetPath.
bool PathSource(std::int16_t viewpoint, MotionPathView* out) {
  if (viewpoint != 4) return false;
  out->object = 0;
  out->currentFrame = Path().current;
  out->frameCount = static_cast<std::uint16_t>(Path().frames.size() / 3);
  out->keyWord = Path().keyWord;
  out->keys = Path().keys.data();
  out->keyBytes = static_cast<std::uint32_t>(Path().keys.size());
  out->frames = Path().frames.data();
  out->frameRecords = out->frameCount;
  return true;
}

// Replaces the whole path, so the current frame returns to 0. Each key takes 16 bytes with its
// frame number first.
void SetPath(int frames, std::int32_t x, std::int32_t y, std::int32_t z, std::vector<std::uint16_t> keyFrames) {
  Path() = TestPath{};
  for (int i = 0; i < frames; ++i) {
    Path().frames.insert(Path().frames.end(), {x, y, z});
  }
  for (std::uint16_t f : keyFrames) {
    std::uint8_t key[16] = {};
    WriteU16LE(key, f);
    Path().keys.insert(Path().keys.end(), key, key + 16);
  }
  // The low 12 bits hold the key count; the bits of 0x3000 above them must be masked off by the
  // reader.
  Path().keyWord = static_cast<std::uint16_t>(0x3000 | keyFrames.size());
}

TEST_F(ViewOverlayTest, LongPathMarksEveryFourthFrameAndTheKey) {
  // 3000 frames give a step of 3000 / 1000 + 1 = 4. Frame 1 is no multiple of 4 and appears just
  // because it is the key.
  SetPath(3000, 0, 0, 1000, {1});
  ViewInputs.motionPath = PathSource;
  ShownMotionPath = 4;
  DrawViewOverlay();
  auto items = Items();
  // Frames 0, 4, ..., 2996 and the highlighted frame 1, two lines each.
  ASSERT_EQ(items.size(), 2u * 751u);
  int highlighted = 0;
  for (const OverlayItem& i : items) {
    EXPECT_EQ(i.kind, 1);
    if (i.colour == 15) ++highlighted;
  }
  EXPECT_EQ(highlighted, 2);
  // The point 1000 ahead sits at the view centre; the size is 1000 / (500 +
  // 10) = 1, the highlighted one 3 / 2 + 1 = 2.
  EXPECT_EQ(items[0], (OverlayItem{1, 159, 120, 161, 120, 13}));
  EXPECT_EQ(items[2], (OverlayItem{1, 158, 120, 162, 120, 15}));
  EXPECT_EQ(items[3], (OverlayItem{1, 160, 118, 160, 122, 15}));
}

TEST_F(ViewOverlayTest, PathFrameBehindTheEyeDrawsNothing) {
  // The depth comes out as -500, which the outcode test rejects.
  SetPath(1, 0, 0, -1000, {});
  ViewInputs.motionPath = PathSource;
  ShownMotionPath = 4;
  DrawViewOverlay();
  EXPECT_TRUE(Items().empty());
  ShownMotionPath = 7;  // a viewpoint without a path
  DrawViewOverlay();
  EXPECT_TRUE(Items().empty());
}

TEST_F(ViewOverlayTest, MarkerNearTheEdgeIsCutAtTheWindow) {
  // x -495 at depth 500 projects to 160 - 158 = 2; the window starts at 3.
  SetPath(1, -495, 0, 1000, {});
  ViewInputs.motionPath = PathSource;
  ShownMotionPath = 4;
  ViewCamera camera = StandardCamera();
  camera.winleft = 3;
  UseCamera(camera);
  DrawViewOverlay();
  // With no keys frame 0 is highlighted, so the arm is 2. The horizontal stroke from 0 to 4 is cut
  // to start at 3; the vertical one is limited in y alone and keeps column 2.
  EXPECT_EQ(Items(), (std::vector<OverlayItem>{{1, 3, 120, 4, 120, 15}, {1, 2, 118, 2, 122, 15}}));
}

TEST_F(ViewOverlayTest, FarPathPointsAreHalvedIntoRange) {
  // Eight halvings bring 4000000 down to 15625, within the limit of 16384.
  SetPath(1, 0, 0, 4000000, {});
  ViewInputs.motionPath = PathSource;
  ShownMotionPath = 4;
  DrawViewOverlay();
  auto items = Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (OverlayItem{1, 159, 120, 161, 120, 15}));  // size 0, highlighted 1
}

TEST_F(ViewOverlayTest, AxesFigureIsProjectedSegmentBySegment) {
  ViewFlags = VIEW_FLAG_AXES_FIGURE;
  DrawViewOverlay();
  auto items = Items();
  ASSERT_EQ(items.size(), 35u);
  for (const OverlayItem& i : items) EXPECT_EQ(i.colour, 13);
  // The x axis: (2800, -2800, 4000) to (3800, -2800, 4000).
  EXPECT_EQ(items[0], (OverlayItem{1, 160 + 112, 120 + 84, 160 + 152, 120 + 84, 13}));
}

TEST_F(ViewOverlayTest, AxesOutsideTheViewAreClippedAway) {
  // It is static so that the captureless lambda can return it. The x axis now ends near 2800 +
  // 2000 = 4800, beyond the 4000 visible at that depth, and the letter X falls outside altogether.
  static const std::int16_t turned[9] = {32767, 0, 0, 0, 16384, 0, 0, 0, 16384};  // x doubled
  ViewInputs.viewMatrix = [] { return turned; };
  ViewFlags = VIEW_FLAG_AXES_FIGURE;
  ViewCamera camera = StandardCamera();
  UseCamera(camera);
  DrawViewOverlay();
  auto items = Items();
  EXPECT_LT(items.size(), 35u);
  for (const OverlayItem& i : items) {
    EXPECT_GE(i.x0, 0);
    EXPECT_LE(i.x0, 320);
  }
}

TEST(SegmentClipTest, ClipsAgainstEachPlane) {
  // Half width and half height come first, then the centre.
  ViewProjection view{160, 120, 160, 120};
  struct Case {
    ViewPoint3 a, b;
    int result;
    std::vector<int> out;
  };
  const Case cases[] = {
      {{0, 0, 100}, {50, 50, 100}, 1, {160, 120, 240, 60}},
      {{-300, 0, 100}, {-200, 0, 100}, 0, {0, -1, 0, 0}},    // both left
      {{0, 0, 100}, {300, 0, 100}, 1, {160, 120, 320, 120}},  // crosses x = w
      {{0, 0, 100}, {0, 0, -100}, 1, {160, 120, 160, 120}},   // behind the eye: cut at w = 0
      {{0, 200, 100}, {0, -200, 100}, 1, {160, 0, 160, 240}}, // above and below
  };
  for (const Case& c : cases) {
    std::int16_t out[4];
    // The result is 1 when part of the segment is visible. The output is compared for the rejected
    // case as well.
    EXPECT_EQ(ClipAndProjectSegment(c.a, c.b, view, out), c.result);
    EXPECT_EQ(std::vector<int>(out, out + 4), c.out) << c.a.x << "," << c.b.x;
  }
}

TEST(SegmentClipTest, OutcodesNameTheSides) {
  EXPECT_EQ(ClipOutcode({0, 0, 10}), 0);
  EXPECT_EQ(ClipOutcode({11, 0, 10}), 0x01);
  EXPECT_EQ(ClipOutcode({-11, 0, 10}), 0x02);
  EXPECT_EQ(ClipOutcode({0, 11, 10}), 0x04);
  EXPECT_EQ(ClipOutcode({0, -11, 10}), 0x08);
  // With w = -1, x = 0 is both above w and below -w, and y likewise, so the four side bits join
  // 0x10.
  EXPECT_EQ(ClipOutcode({0, 0, -1}), 0x1F);
}

}  // namespace

namespace {

TEST_F(ViewOverlayTest, WorldPathTablesAreTheDefaultSource) {
  // The root's viewpoint list with one entry: object 0, eight frames, one
  // held key 1000 ahead of the eye.
  std::vector<std::uint8_t> r(6 + VIEWPOINT_ENTRY_KEYS + POSITION_KEY_SIZE, 0);
  WriteU16LE(r.data(), 17);
  WriteU16LE(r.data() + 2, static_cast<std::uint16_t>(r.size()));
  WriteU16LE(r.data() + 4, 1);
  std::uint8_t* e = r.data() + 6;
  WriteU16LE(e, VIEWPOINT_ENTRY_KEYS + POSITION_KEY_SIZE);
  for (int at : {4, 6, 8}) WriteU16LE(e + at, 0xFFFF);
  WriteU16LE(e + 16, 8);
  // One key is needed: ReadMotionPath refuses an entry whose key count is 0.
  WriteU16LE(e + 18, 1);
  std::uint8_t* key = e + VIEWPOINT_ENTRY_KEYS;
  key[3] = KEY_HOLD;
  WriteU32LE(key + 12, 1000);
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(r.size())));
  std::memcpy(block, r.data(), r.size());
  BuildMotionPaths(block);

  ShownMotionPath = 0;
  DrawViewOverlay();
  auto items = Items();
  // Eight frames with two strokes each; the key's frame 0 is also the current one, so the first
  // marker is the highlighted one.
  EXPECT_EQ(items.size(), 16u);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0], (OverlayItem{1, 158, 120, 162, 120, 15}));
  ShownMotionPath = 1;  // no entry
  // The first drawing left its 16 lines in the list, so fresh lists are needed to see that
  // viewpoint 1 adds none.
  FreeDisplayLists();
  ASSERT_EQ(AllocateDisplayLists(40000), 0);
  DrawViewOverlay();
  EXPECT_TRUE(Items().empty());
  // The path tables go before the block they were built from.
  FreeMotionPaths();
  FreeMemory(block);
}

}  // namespace
