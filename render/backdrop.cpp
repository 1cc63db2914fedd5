// Backdrops of the views.
#include "render/backdrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display_list.h"
#include "driver_records.h"
#include "engine/base/viewer_mode.h"
#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/draw_2d.h"
#include "render/view_sources.h"
#include "world/instantiate.h"
#include "engine/display_list_buffers.h"

// Draws what lies behind a view: a cleared viewport, a stored picture, or bands of sky and ground,
// as BackdropMode selects. For the last two, DrawBackdrop first fills g_camera, which the helpers
// read in place of parameters. Sky and ground turn the camera's orientation into parallel lines in
// BackdropBands, clip them to the window, then fill the regions between neighbours as polygons.
// Each polygon is built in the one buffer g_band_entry, so it must be started, appended to and
// filled before the next begins.
std::uint16_t PictureOffsets[BACKDROP_PICTURES][2] = {};
// The entry at BACKDROP_HORIZON is the horizon, lower indices are ground lines and higher ones sky
// lines. An x0 of -1 marks a line that does not cross the window.
BackdropBandLine BackdropBands[BACKDROP_BAND_LINES] = {};

namespace {

constexpr std::uint8_t kMarginColour = 1;
constexpr std::uint16_t kPictureDrawn = 0x02;
constexpr std::uint16_t kPictureMapPalette = 0x04;
constexpr int kMostGroundBands = 10;
constexpr int kMostSkyBands = 9;
// A band polygon: two lines' ends and the corners between them.
constexpr int kMostBandPoints = 16;

PictureRequest g_picture_request;
// A band needs at most 10 points: four line ends and up to three corners from each of two
// AddBackdropCorners calls.
std::uint8_t g_band_entry[sizeof(PolygonEntry) + kMostBandPoints * POLYGON_POINT_SIZE_MAX];
ViewCamera g_camera;  // the camera of the backdrop being drawn

// A division of the clipping: a zero divisor gives -1.
std::int64_t Divide(std::int64_t a, std::int64_t b) { return b == 0 ? -1 : a / b; }

int PointCount() { return ReadU16LE(g_band_entry + 4); }

// Appends a point (attribute 255, depth 0) to the band entry; a full entry
// takes no more.
std::uint8_t* AppendPoint(std::uint8_t* at, std::int16_t x, std::int16_t y) {
  if (PointCount() >= kMostBandPoints) return at;
  std::memset(at, 0, static_cast<std::size_t>(PolygonPointSize));
  WriteU16LE(at, static_cast<std::uint16_t>(x));
  WriteU16LE(at + 2, static_cast<std::uint16_t>(y));
  if (PolygonPointSize >= 5) at[4] = POINT_NO_ATTRIBUTE;
  // The count lives in the entry's own header, so AppendPoint works only after StartBand has
  // zeroed it. Callers must carry on from the returned pointer, or the next point overwrites this
  // one.
  WriteU16LE(g_band_entry + 4, static_cast<std::uint16_t>(PointCount() + 1));
  return at + PolygonPointSize;
}

std::uint8_t* StartBand(std::uint8_t colour) {
  g_band_entry[0] = g_band_entry[1] = 0;
  g_band_entry[2] = 0;
  g_band_entry[3] = colour;
  WriteU16LE(g_band_entry + 4, 0);
  return g_band_entry + sizeof(PolygonEntry);
}

// Numbers the window's sides in the order left 0, bottom 1, right 2, top 3, which
// AddBackdropCorners walks. The left test comes first, so both left corners count as side 0; a
// point on no side also gives 0.
int BorderSide(std::int32_t x, std::int32_t y) {
  if (x <= g_camera.winleft) return 0;
  if (y >= g_camera.winbottom) return 1;
  if (x >= g_camera.winright) return 2;
  if (y <= g_camera.wintop) return 3;
  return 0;
}

void DrawPicture() {
  std::int16_t p = g_camera.backdrop;
  if (p < 0 || p >= BACKDROP_PICTURES || ViewInputs.binaryBlock == nullptr) return;
  const void* data = nullptr;
  std::int32_t size = 0;
  if (!ViewInputs.binaryBlock(p, &data, &size) || data == nullptr || size <= 0) return;
  std::uint32_t address = 0;
  // The request carries a 32-bit address, so a picture whose data has no such address is not
  // drawn.
  if (!TryAddress32(data, &address)) return;
  const std::int32_t ox = PictureOffsets[p][0], oy = PictureOffsets[p][1];
  const std::int32_t x0 = g_camera.winleft, x1 = g_camera.winright, y0 = g_camera.wintop, y1 = g_camera.winbottom;
  // The left margin takes the full height and the top margin starts to its right, so the two
  // strips do not overlap.
  if (ox != 0) {
    FillRectangle(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x0 + ox - 1),
                  static_cast<std::int16_t>(y1), kMarginColour);
  }
  if (oy != 0) {
    FillRectangle(static_cast<std::int16_t>(x0 + ox), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x1),
                  static_cast<std::int16_t>(y0 + oy - 1), kMarginColour);
  }
  // The palette flag is added only when the picture differs from the last one drawn; drawing the
  // same picture again sends 0x02 alone.
  std::uint16_t flags = kPictureDrawn;
  if (p != LastPictureDrawn) {
    flags |= kPictureMapPalette;
    LastPictureDrawn = p;
  }
  // The size shrinks by the margins, and the 1 counts both end pixels: xwinsize 160 with ox 10
  // gives 2 * 160 - 10 + 1 = 311 columns. The request outlives this function, so the pointer
  // passed on stays valid.
  g_picture_request = PictureRequest{address,
                                     size,
                                     flags,
                                     static_cast<std::int16_t>(x0 + ox),
                                     static_cast<std::int16_t>(y0 + oy),
                                     static_cast<std::uint16_t>(2 * g_camera.xwinsize - ox + 1),
                                     static_cast<std::uint16_t>(2 * g_camera.ywinsize - oy + 1),
                                     0,
                                     0};
  CallCurrentDisplay(DISPLAY_SLOT_DRAW_PICTURE, &g_picture_request);
}

// Moves a point whose co-ordinate c lies beyond [lo, hi] along its line onto
// that edge: c becomes the edge and `other` follows.
template <typename Along>
void OntoEdge(std::int64_t* c, std::int64_t* other, std::int64_t lo, std::int64_t hi, Along along) {
  if (*c > hi) {
    *c = hi;
    *other = along(hi);
  } else if (*c < lo) {
    *c = lo;
    *other = along(lo);
  }
}

// Clips the line through (px, py) with direction (dirX, dirY) to the clip
// window into band line `line`.
void ClipBandLine(BackdropBandLine& line, std::int64_t px, std::int64_t py, std::int64_t dirX, std::int64_t dirY) {
  const std::int64_t x0 = g_camera.winleft, x1 = g_camera.winright, y0 = g_camera.wintop, y1 = g_camera.winbottom;
  const std::int64_t hw = g_camera.xwinsize, hh = g_camera.ywinsize;
  std::int64_t ax, ay, bx, by;  // right (or a) and left (or b)
  bool visible;
  auto xAt = [&](std::int64_t y) { return px + Divide((y - py) * dirX, dirY); };
  auto yAt = [&](std::int64_t x) { return py + Divide((x - px) * dirY, dirX); };
  // A line flatter than the window's diagonal is met with the left and right edges, a steeper one
  // with top and bottom. This keeps the divisor in the first pair of divisions the larger part of
  // the slope.
  if (std::llabs(dirY) * hw < std::llabs(dirX) * hh) {
    ax = x1;
    ay = yAt(x1);
    bx = x0;
    by = yAt(x0);
    OntoEdge(&ay, &ax, y0, y1, xAt);
    OntoEdge(&by, &bx, y0, y1, xAt);
    // A level line above or below the window would otherwise be "moved"
    // onto the edge through a zero divisor and count as crossing it.
    bool parallelOutside = dirY == 0 && (py < y0 || py > y1);
    // Testing one end is enough, because a line that misses the window has both ends moved to the
    // same outside point. In a window of 0 to 100, the line through (50, 150) with direction (2,
    // 1) has ay = 175, moved to y = 100, where ax = 50 - 100 = -50: not visible.
    visible = !parallelOutside && ax >= x0 && ax <= x1;
  } else {
    // Picks the edge where the right end lies: with dirX and dirY both positive the line falls to
    // the right, so a is at the bottom.
    bool differ = ((-dirX) < 0) != (dirY < 0);
    ay = differ ? y1 : y0;
    by = differ ? y0 : y1;
    ax = xAt(ay);
    bx = xAt(by);
    OntoEdge(&ax, &ay, x0, x1, yAt);
    OntoEdge(&bx, &by, x0, x1, yAt);
    bool parallelOutside = dirX == 0 && (px < x0 || px > x1);
    visible = !parallelOutside && ay >= y0 && ay <= y1;
  }
  if (!visible) {
    line = BackdropBandLine{-1, 0, 0, 0};
    return;
  }
  auto i16 = [](std::int64_t v) { return static_cast<std::int16_t>(v); };
  // Point 0 is the end towards which the direction points, and point 1 the other. All band lines
  // share one direction, so the polygons below can rely on this order.
  if (dirX >= 1) {
    line = BackdropBandLine{i16(ax), i16(ay), i16(bx), i16(by)};
  } else {
    line = BackdropBandLine{i16(bx), i16(by), i16(ax), i16(ay)};
  }
}

void DrawSkyAndGround() {
  WorldBackdrop world;
  if (ViewInputs.worldBackdrop != nullptr) {
    ViewInputs.worldBackdrop(&world);
  } else {
    // The settings of the world set up last.
    world = {WorldDefaults.skyColour,    WorldDefaults.skyBands,    WorldDefaults.skyStep,
             WorldDefaults.groundColour, WorldDefaults.groundBands, WorldDefaults.groundStep};
  }
  // The caps keep the indices in the table: with the horizon at 10, they run from 10 - 10 = 0 to
  // 10 + 9 = 19.
  const int g = std::min<int>(world.groundBands, kMostGroundBands);
  const int n = std::min<int>(world.skyBands, kMostSkyBands);

  // The camera's orientation in the world and two of its axes.
  std::uint16_t angles[3] = {0, 0, 0};
  bool ortho = ViewInputs.orthoDepth != nullptr && ViewInputs.orthoDepth() != 0;
  if (!ortho && ViewInputs.objectWorldPosition != nullptr && ViewInputs.viewpointObject != nullptr) {
    std::int32_t object = ViewInputs.viewpointObject(g_camera.worldvp);
    std::int32_t origin[3] = {0, 0, 0};
    if (object < 0 || !ViewInputs.objectWorldPosition(origin, static_cast<std::uint16_t>(object), g_camera.vplock,
                                                      angles)) {
      // A failed lookup discards whatever was left in angles, so only the camera's own rotation
      // offsets count.
      angles[0] = angles[1] = angles[2] = 0;
    }
  }
  std::int16_t m1[MATRIX_ELEMENTS], m2[MATRIX_ELEMENTS], r[MATRIX_ELEMENTS];
  RotationMatrixB(angles[0], angles[1], angles[2], m1);
  RotationMatrixB(g_camera.xvroff, static_cast<std::uint16_t>(-g_camera.yvroff), g_camera.zvroff, m2);
  MultiplyMatrices(m1, m2, r);
  // Fixed point with 16384 as one; the z part sits in element 3, not 2.
  std::int16_t ex[4] = {16384, 0, 0, 0};
  std::int16_t ez[4] = {0, 0, 0, 16384};
  RotateVector(ex, r, ROTATION_GENERAL);
  RotateVector(ez, r, ROTATION_GENERAL);
  const std::int64_t exX = ex[0], exY = ex[1], exZ = ex[3];
  const std::int64_t ezX = ez[0], ezY = ez[1], ezZ = ez[3];

  // Turn ex about the vertical so that ez loses its x part.
  const std::int64_t d = static_cast<std::int64_t>(std::sqrt(static_cast<double>(ezX * ezX + ezZ * ezZ)));
  std::int64_t exX2 = 0;
  if (d != 0) exX2 = (ezZ * exX - ezX * exZ) / d;

  // The horizon's pitch and roll, and where its centre lies on the screen.
  const std::uint8_t startColour = ezY >= 0 ? world.groundColour : world.skyColour;
  const std::uint16_t pitch = ArcTangent2(static_cast<std::int32_t>(ezY), static_cast<std::int32_t>(d));
  const std::uint16_t roll = ArcTangent2(static_cast<std::int32_t>(exY), static_cast<std::int32_t>(-exX2));
  const std::uint16_t rho = static_cast<std::uint16_t>(roll + 32768);
  const std::int64_t s = Sine(rho), c = Cosine(rho), sp = Sine(pitch), cp = Cosine(pitch);
  const std::int64_t sx = g_camera.xscale, sy = g_camera.yscale;
  // Adding 8192, half of 16384, before the shift by 14 rounds to the nearest unit.
  const std::int64_t A = ((((s * sp) >> 14) * sx) + 8192) >> 14;
  const std::int64_t B = ((((c * sp) >> 14) * sy) + 8192) >> 14;
  const std::int64_t C = (cp * g_camera.zoom + 8192) >> 14;

  const std::int32_t x0 = g_camera.winleft, x1 = g_camera.winright, y0 = g_camera.wintop, y1 = g_camera.winbottom;
  bool anyVisible = false;
  for (BackdropBandLine& line : BackdropBands) line = BackdropBandLine{-1, 0, 0, 0};
  // C divides the horizon's position. When it is 0 no line is placed and the view gets a single
  // colour.
  if (C != 0) {
    // Band lines 10 - g to 10 + n, one band step apart, clipped to the window.
    const std::int64_t hw = g_camera.xwinsize, hh = g_camera.ywinsize;
    const std::int64_t Z = (ViewFlags & VIEW_FLAG_FIXED_BACKDROP_DEPTH) != 0 ? 16384 : g_camera.zoom;
    const std::int64_t H = (sx * hw) >> 14, V = (sy * hh) >> 14;
    // For a level view with s = 0, c = 16384, V = 120 and Z = 4096, stepX is 128 / 4096 = 0 and
    // stepY is 30848 / 4096 = 7, so the lines are level and 7 rows apart.
    const std::int64_t stepX = Z == 0 ? 0 : ((H * s + 8192) >> 6) / Z;
    const std::int64_t stepY = Z == 0 ? 0 : ((V * c + 8192) >> 6) / Z;
    const std::int64_t dirX = (H * c + 8192) >> 14, dirY = (V * s + 8192) >> 14;
    // Starts g steps on the ground side so that the loop reaches the horizon's centre at i =
    // BACKDROP_HORIZON. With the centre at row 100, g = 3 and stepY = 7, the rows are 121, 114,
    // 107, 100, then 93 for the first sky line.
    std::int16_t px = static_cast<std::int16_t>((A * hw) / C - stepX * g + g_camera.xwincent);
    std::int16_t py = static_cast<std::int16_t>(stepY * g - (B * hh) / C + g_camera.ywincent);
    for (int i = BACKDROP_HORIZON - g; i <= BACKDROP_HORIZON + n; ++i) {
      ClipBandLine(BackdropBands[i], px, py, dirX, dirY);
      if (BackdropBands[i].x0 != -1) anyVisible = true;
      px = static_cast<std::int16_t>(px + stepX);
      py = static_cast<std::int16_t>(py - stepY);
    }
  }
  // No line crosses the view: one colour fills it.
  if (!anyVisible) {
    FillSpanRows(y0, y1, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(x1), startColour);
    return;
  }
  // The regions between the lines, from the sky's far edge downwards.
  std::uint8_t colour = world.skyColour;
  std::int32_t step = world.skyStep;
  bool havePrevious = false;
  BackdropBandLine previous{};
  for (int i = BACKDROP_HORIZON + n; i >= BACKDROP_HORIZON - g; --i) {
    const BackdropBandLine& line = BackdropBands[i];
    if (line.x0 != -1) {
      std::uint8_t* at = StartBand(colour);
      // The first visible line bounds the sky's far region. If it is level with point 0 on the
      // right, the walk from side 2 to side 0 adds corners 2 and 3, closing the region above it.
      if (!havePrevious) {
        at = AppendPoint(at, line.x1, line.y1);
        at = AppendPoint(at, line.x0, line.y0);
        AddBackdropCorners(line.x0, line.y0, line.x1, line.y1, at);
      } else {
        // The ring runs along the previous line, round the border to point 1 of this line, back
        // along this line, and round the border to its start. Swapping either line's ends would
        // cross the outline.
        at = AppendPoint(at, previous.x0, previous.y0);
        at = AppendPoint(at, previous.x1, previous.y1);
        at = AddBackdropCorners(previous.x1, previous.y1, line.x1, line.y1, at);
        at = AppendPoint(at, line.x1, line.y1);
        at = AppendPoint(at, line.x0, line.y0);
        AddBackdropCorners(line.x0, line.y0, previous.x0, previous.y0, at);
      }
      FillPolygon(g_band_entry);
      previous = line;
      havePrevious = true;
    }
    // The colour advances for unseen lines too, so each region keeps its own shade. With
    // groundColour 50, groundStep 2 and g = 3, the ground starts at 44 under the horizon, then
    // takes 46 and 48, and ends at 50.
    if (i == BACKDROP_HORIZON) {
      colour = static_cast<std::uint8_t>(world.groundColour - world.groundStep * g);
      step = -static_cast<std::int32_t>(world.groundStep);
    } else {
      colour = static_cast<std::uint8_t>(colour - step);
    }
  }
  // The region beyond the last visible line. The early return above guarantees that previous holds
  // a real line here.
  std::uint8_t* at = StartBand(colour);
  at = AppendPoint(at, previous.x0, previous.y0);
  at = AppendPoint(at, previous.x1, previous.y1);
  AddBackdropCorners(previous.x1, previous.y1, previous.x0, previous.y0, at);
  FillPolygon(g_band_entry);
}

}  // namespace

// Appends the window corners met between side sa and side sb, going left, bottom, right, top. It
// uses g_camera and the count in g_band_entry, so both must belong to the band being built.
std::uint8_t* AddBackdropCorners(std::int16_t xa, std::int16_t ya, std::int16_t xb, std::int16_t yb,
                                 std::uint8_t* points) {
  int sa = BorderSide(xa, ya), sb = BorderSide(xb, yb);
  if (sa == sb) return points;
  // Adding 4 lets the walk pass the top and come round to the left. The index is not wrapped: sa =
  // 3 and sb = 2 give k = 3, 4, 5, so clipcorners is read up to element 11.
  int e = sb < sa ? sb + 4 : sb;
  for (int k = sa; k < e; ++k) {
    points = AppendPoint(points, static_cast<std::int16_t>(g_camera.clipcorners[2 * k]),
                         static_cast<std::int16_t>(g_camera.clipcorners[2 * k + 1]));
  }
  return points;
}

void DrawBackdrop() {
  switch (BackdropMode) {
    case BACKDROP_PLAIN:
      ClearViewport();
      return;
    case BACKDROP_PICTURE:
      if (ReadViewCamera(&g_camera)) DrawPicture();
      return;
    case BACKDROP_SKY_AND_GROUND:
      if (ReadViewCamera(&g_camera)) DrawSkyAndGround();
      return;
    default:
      return;
  }
}
