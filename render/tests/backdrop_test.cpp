// Backdrops through the recording display.
#include <algorithm>
#include <cstring>

#include "platform/address_space.h"

#include "render/tests/drawing_fixture.h"
#include "world/instantiate.h"
#include "engine/display_list_buffers.h"

namespace {

// Drives DrawBackdrop by setting its globals (BackdropMode, the camera, ViewInputs,
// PictureOffsets, WorldDefaults) and then reading what reached the recording display, along with
// the line ends left in BackdropBands. Settings have to be in place before the draw, since the
// call takes no arguments. Several of these globals outlive a test, so a test that changes one
// often puts the old value back at its end. The last test feeds border points straight to
// AddBackdropCorners, after one draw has loaded the camera it depends on.
class BackdropTest : public DrawingTest {
 protected:
  // The base set-up comes first and the standard camera goes on top; a test that wants another
  // view calls UseCamera again before drawing.
  void SetUp() override {
    DrawingTest::SetUp();
    UseCamera(StandardCamera());
  }
  // Gives one colour per recorded fill in drawing order, so a single comparison pins both the
  // number of regions and their sequence.
  std::vector<int> SpanColours() {
    std::vector<int> out;
    for (const RecordedSpans& s : Display().spans) out.push_back(s.colour);
    return out;
  }
};

// The contents don't matter: the picture test compares just the address and the size of 64.
std::uint8_t g_picture[64];

// Blocks 3 and 5 exist; for other numbers it returns false and leaves both outputs untouched,
// which makes 4 an in-range number with no picture.
bool PictureBlocks(int n, const void** data, std::int32_t* size) {
  if (n != 3 && n != 5) return false;
  *data = g_picture;
  *size = sizeof g_picture;
  return true;
}

TEST_F(BackdropTest, ModesWithoutADrawingLeaveTheBuffer) {
  for (std::uint8_t mode : {1, 3, 5, 9}) {
    BackdropMode = mode;
    DrawBackdrop();
  }
  EXPECT_TRUE(Display().calls.empty());
}

TEST_F(BackdropTest, PlainModeClearsTheView) {
  BackdropMode = BACKDROP_PLAIN;
  // 17 differs from the usual 1, so the recorded colour can only have come from this variable.
  BackgroundColour = 17;
  DrawBackdrop();
  ASSERT_EQ(Display().spans.size(), 1u);
  EXPECT_EQ(Display().spans[0].colour, 17);
  EXPECT_EQ(Display().spans[0].count, 240);
  EXPECT_EQ(Display().spans[0].rows[0], (std::vector<int>{0, 319}));
  // Put back because the variable is global and the picture test expects its margin in colour 1.
  BackgroundColour = 1;
}

TEST_F(BackdropTest, PictureWithMarginsAndPaletteOnlyWhenNew) {
  BackdropMode = BACKDROP_PICTURE;
  ViewInputs.binaryBlock = PictureBlocks;
  ViewCamera camera = StandardCamera();
  camera.backdrop = 3;
  UseCamera(camera);
  // Moves the picture ten columns right, which uncovers columns 0 to 9 and leaves no gap above.
  PictureOffsets[3][0] = 10;
  PictureOffsets[3][1] = 0;
  DrawBackdrop();
  ASSERT_EQ(Display().spans.size(), 1u);  // the left margin only
  EXPECT_EQ(Display().spans[0].colour, 1);
  EXPECT_EQ(Display().spans[0].count, 240);
  EXPECT_EQ(Display().spans[0].rows[0], (std::vector<int>{0, 9}));
  ASSERT_EQ(Display().pictures.size(), 1u);
  PictureRequest p = Display().pictures[0];
  // The offset comes off the size: 321 - 10 = 311 wide and 241 - 0 = 241 high.
  EXPECT_EQ(std::vector<int>({p.x, p.y, p.width, p.height, p.flags, p.size}),
            (std::vector<int>{10, 0, 2 * 160 - 9, 2 * 120 + 1, 6, 64}));
  EXPECT_EQ(PointerFrom32(p.data), g_picture);

  DrawBackdrop();  // the same picture again
  // Flags fall from 6 to 2 on the repeat and return to 6 for picture 5, so the bit of value 4 is
  // set only when the number differs from LastPictureDrawn.
  EXPECT_EQ(Display().pictures[1].flags, 2);
  camera.backdrop = 5;
  UseCamera(camera);
  DrawBackdrop();
  EXPECT_EQ(Display().pictures[2].flags, 6);
  EXPECT_EQ(LastPictureDrawn, 5);

  // Empty blocks and numbers outside 0..31 draw nothing.
  Display().Clear();
  // Here 4 is the valid number whose block is refused; the other three fall outside the range on
  // either side.
  for (std::int16_t n : {-1, 4, 32, 200}) {
    camera.backdrop = n;
    UseCamera(camera);
    DrawBackdrop();
  }
  EXPECT_TRUE(Display().calls.empty());
  PictureOffsets[3][0] = 0;
}

TEST_F(BackdropTest, LevelCameraPutsTheHorizonThroughTheCentre) {
  BackdropMode = BACKDROP_SKY_AND_GROUND;
  DrawBackdrop();
  const BackdropBandLine& horizon = BackdropBands[BACKDROP_HORIZON];
  EXPECT_EQ(horizon.y0, 120);
  EXPECT_EQ(horizon.y1, 120);
  // The ends may be stored in either order, hence min and max.
  EXPECT_EQ(std::min(horizon.x0, horizon.x1), 0);
  EXPECT_EQ(std::max(horizon.x0, horizon.x1), 319);
  // Sky lines lie above the horizon, ground lines below.
  EXPECT_LT(BackdropBands[17].y0, 120);
  EXPECT_GT(BackdropBands[7].y0, 120);
  // Eleven lines and the region beyond the last, sky first.
  EXPECT_EQ(SpanColours(), (std::vector<int>{216, 215, 214, 213, 212, 211, 210, 209, 197, 198, 199, 200}));
  // The first region reaches the top of the view, the last the bottom.
  EXPECT_EQ(Display().spans.front().first, 0);
  // Rows are inclusive, so the last one is first + count - 1.
  EXPECT_EQ(Display().spans.back().first + Display().spans.back().count - 1, 239);
  // Sky above the horizon, ground below.
  for (const RecordedSpans& s : Display().spans) {
    // In the list above, 209 is the lowest sky colour and 200 the highest ground colour, so this
    // test separates the two. The limits 121 and 119 allow one row of overlap around the horizon
    // at 120.
    if (s.colour >= 209) {
      EXPECT_LE(s.first + s.count - 1, 121) << s.colour;
    } else {
      EXPECT_GE(s.first, 119) << s.colour;
    }
  }
}

TEST_F(BackdropTest, WorldSettingsChooseTheBands) {
  BackdropMode = BACKDROP_SKY_AND_GROUND;
  // Sky colour 100 with 2 steps of 10 and ground colour 50 with 1 step of 5 give 3 + 2 = 5
  // regions, divided by 4 lines.
  ViewInputs.worldBackdrop = [](WorldBackdrop* out) {
    *out = WorldBackdrop{100, 2, 10, 50, 1, 5};
    return true;
  };
  DrawBackdrop();
  // Lines 12, 11, 10, 9: sky 100 and 90 above the horizon, then 80, then
  // ground 50 - 5 = 45 and 50 beyond line 9.
  EXPECT_EQ(SpanColours(), (std::vector<int>{100, 90, 80, 45, 50}));
}

TEST_F(BackdropTest, WithoutASourceTheSetUpWorldsSettingsChooseTheBands) {
  BackdropMode = BACKDROP_SKY_AND_GROUND;
  // WorldDefaults is shared, so it is saved and put back right after the draw. The six numbers
  // match the previous test's, and so must the five colours.
  const WorldDefaultsRecord saved = WorldDefaults;
  WorldDefaults = {100, 2, 10, 50, 1, 5};
  DrawBackdrop();
  WorldDefaults = saved;
  EXPECT_EQ(SpanColours(), (std::vector<int>{100, 90, 80, 45, 50}));
}

TEST_F(BackdropTest, CameraLookingStraightUpOrDownFillsOneColour) {
  BackdropMode = BACKDROP_SKY_AND_GROUND;
  std::vector<int> colours;
  // A full turn is 65536, so these are a quarter and three quarters of a turn.
  for (std::uint16_t pitch : {16384, 49152}) {
    Display().Clear();
    ViewCamera camera = StandardCamera();
    camera.xvroff = pitch;
    UseCamera(camera);
    DrawBackdrop();
    ASSERT_EQ(Display().spans.size(), 1u) << pitch;
    EXPECT_EQ(Display().spans[0].first, 0);
    EXPECT_EQ(Display().spans[0].count, 240);
    EXPECT_EQ(Display().spans[0].rows[100], (std::vector<int>{0, 319}));
    colours.push_back(Display().spans[0].colour);
  }
  // Sorted because the test leaves open which pitch gives which colour. 200 and 216 are the
  // outermost ground and sky colours of the level view.
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(colours, (std::vector<int>{200, 216}));
}

TEST_F(BackdropTest, BandsOutsideTheViewFillOneColour) {
  BackdropMode = BACKDROP_SKY_AND_GROUND;
  ViewCamera camera = StandardCamera();
  camera.xvroff = 12000;  // pitched far enough that every band line leaves the view
  UseCamera(camera);
  DrawBackdrop();

  ASSERT_EQ(Display().spans.size(), 1u);
  EXPECT_EQ(Display().spans[0].count, 240);
  // An x0 of -1 marks a line that misses the view; its other ends mean nothing then.
  for (const BackdropBandLine& line : BackdropBands) EXPECT_EQ(line.x0, -1);
}

TEST_F(BackdropTest, QuarterRollMakesTheLinesRunDownTheView) {
  BackdropMode = BACKDROP_SKY_AND_GROUND;
  ViewCamera camera = StandardCamera();
  camera.zvroff = 16384;
  UseCamera(camera);
  DrawBackdrop();
  const BackdropBandLine& horizon = BackdropBands[BACKDROP_HORIZON];
  // Checked before the ends are read, because -1 would mean the horizon is not in view at all.
  ASSERT_NE(horizon.x0, -1);
  EXPECT_EQ(horizon.x0, horizon.x1);
  EXPECT_EQ(std::min(horizon.y0, horizon.y1), 0);
  EXPECT_EQ(std::max(horizon.y0, horizon.y1), 239);
  // Rolling changes the direction of the lines but not their number: 11 lines still bound 12
  // regions.
  EXPECT_EQ(Display().spans.size(), 12u);
}

TEST_F(BackdropTest, CornersFollowTheBorderRound) {
  BackdropMode = BACKDROP_SKY_AND_GROUND;
  DrawBackdrop();  // loads the camera the corners are taken from
  std::uint8_t buffer[sizeof(PolygonEntry) + 8 * 20] = {};
  struct Case {
    int xa, ya, xb, yb;
    std::vector<std::pair<int, int>> corners;
  };
  // Going from point a to point b, the border is followed from right to top to left to bottom and
  // back to right. The last case starts on the bottom edge, so it passes (319,239), (319,0) and
  // (0,0) before it reaches the left edge.
  const Case cases[] = {
      {319, 99, 0, 99, {{319, 0}, {0, 0}}},                  // right to left over the top
      {0, 99, 319, 99, {{0, 239}, {319, 239}}},              // left to right under the bottom
      {0, 50, 0, 80, {}},                                    // same side
      {100, 239, 0, 50, {{319, 239}, {319, 0}, {0, 0}}},     // bottom round to the left
  };
  for (const Case& c : cases) {
    std::uint8_t* end = AddBackdropCorners(static_cast<std::int16_t>(c.xa), static_cast<std::int16_t>(c.ya),
                                           static_cast<std::int16_t>(c.xb), static_cast<std::int16_t>(c.yb), buffer);
    std::vector<std::pair<int, int>> got;
    // The returned pointer is the end of the written points; each takes PolygonPointSize bytes,
    // with x at 0 and y at 2.
    for (std::uint8_t* p = buffer; p < end; p += PolygonPointSize) got.emplace_back(ReadI16LE(p), ReadI16LE(p + 2));
    EXPECT_EQ(got, c.corners) << c.xa << "," << c.ya;
  }
}

}  // namespace
