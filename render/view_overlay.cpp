// The view overlay: editing aids added to the overlay list each frame.
#include "render/view_overlay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display_list.h"
#include "engine/base/viewer_mode.h"
#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "little_endian.h"
#include "render/draw_2d.h"
#include "render/segment_clip.h"
#include "render/view_sources.h"
#include "render/display_lists.h"


namespace {

// Queues the editing aids into the overlay list. DrawViewOverlay reads the camera and view matrix
// once and hands them to one function per aid, in the order cross, motion path, border, axes.
// Cross and border go out as thin rectangles in window pixels, while path markers and axes are
// rotated into view space, projected and queued as lines. Nothing is kept between calls.
constexpr std::uint8_t kCrossColour = 8;
constexpr std::uint8_t kBorderColour = 1;
constexpr std::uint8_t kMarkerColour = 13;
constexpr std::uint8_t kHighlightColour = 15;
constexpr std::uint8_t kAxesColour = 13;
// 0.5 in 2.14. The figure has its own zoom, so the camera's does not change its size.
constexpr std::int32_t kAxesZoom = 8192;
constexpr std::int32_t kAxesOffset[3] = {2800, -2800, 8000};
// A vector with three components of 16384 is about 28378 long, so after a rotation that does not
// scale, each component still fits 16 bits.
constexpr std::int32_t kHalvingLimit = 16384;

struct Segment {
  std::int16_t a[3];
  std::int16_t b[3];
};

// The axes figure: three axes with arrow heads and the letters X, Y and Z.
constexpr Segment kAxes[] = {
    {{0, 0, 0}, {1000, 0, 0}},
    {{0, 0, 0}, {0, 1000, 0}},
    {{0, 0, 0}, {0, 0, 1000}},
    // x arrow head
    {{1000, 0, 0}, {750, 50, 0}},
    {{1000, 0, 0}, {750, -50, 0}},
    {{1000, 0, 0}, {750, 0, 50}},
    {{1000, 0, 0}, {750, 0, -50}},
    {{750, 50, 0}, {750, 0, 50}},
    {{750, 0, 50}, {750, -50, 0}},
    {{750, -50, 0}, {750, 0, -50}},
    {{750, 0, -50}, {750, 50, 0}},
    // y arrow head
    {{0, 1000, 0}, {50, 750, 0}},
    {{0, 1000, 0}, {-50, 750, 0}},
    {{0, 1000, 0}, {0, 750, 50}},
    {{0, 1000, 0}, {0, 750, -50}},
    {{0, 750, 50}, {50, 750, 0}},
    {{50, 750, 0}, {0, 750, -50}},
    {{0, 750, -50}, {-50, 750, 0}},
    {{-50, 750, 0}, {0, 750, 50}},
    // z arrow head
    {{0, 0, 1000}, {50, 0, 750}},
    {{0, 0, 1000}, {-50, 0, 750}},
    {{0, 0, 1000}, {0, 50, 750}},
    {{0, 0, 1000}, {0, -50, 750}},
    {{50, 0, 750}, {0, 50, 750}},
    {{0, 50, 750}, {-50, 0, 750}},
    {{-50, 0, 750}, {0, -50, 750}},
    {{0, -50, 750}, {50, 0, 750}},
    // letter X
    {{1100, 100, 0}, {1200, -100, 0}},
    {{1200, 100, 0}, {1100, -100, 0}},
    // letter Y
    {{-50, 1300, 0}, {0, 1200, 0}},
    {{50, 1300, 0}, {0, 1200, 0}},
    {{0, 1200, 0}, {0, 1100, 0}},
    // letter Z
    {{0, 100, 1100}, {0, 100, 1200}},
    {{0, 100, 1200}, {0, -100, 1100}},
    {{0, -100, 1100}, {0, -100, 1200}},
};
// Three axes, eight strokes for each of the three arrow heads, and 2 + 3 + 3 strokes for the
// letters.
static_assert(std::size(kAxes) == 35);

void OverlayRectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t colour) {
  RectangleEntry entry{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x1),
                       static_cast<std::int16_t>(y1), colour, 0};
  AddDrawCommand(DRAW_RECTANGLES, &entry, sizeof entry, 0, OVERLAY_LIST);
}

// Does no clipping itself: path markers are trimmed to the window and axes strokes clipped before
// they get here.
void OverlayLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t colour) {
  QueueLineRecord(x0, y0, x1, y1, colour, OVERLAY_LIST);
}

// Four arms cover offsets 3 to 8 from the centre, which leaves the centre pixel and two on each
// side of it clear.
void DrawCentreCross(const ViewCamera& camera) {
  std::int32_t cx = camera.xwincent, cy = camera.ywincent;
  OverlayRectangle(cx, cy - 8, cx, cy - 3, kCrossColour);
  OverlayRectangle(cx, cy + 3, cx, cy + 8, kCrossColour);
  OverlayRectangle(cx - 8, cy, cx - 3, cy, kCrossColour);
  OverlayRectangle(cx + 3, cy, cx + 8, cy, kCrossColour);
}

void DrawBorder(const ViewCamera& camera) {
  OverlayRectangle(camera.winleft, camera.wintop, camera.winleft, camera.winbottom, kBorderColour);
  OverlayRectangle(camera.winright, camera.wintop, camera.winright, camera.winbottom, kBorderColour);
  OverlayRectangle(camera.winleft, camera.wintop, camera.winright, camera.wintop, kBorderColour);
  OverlayRectangle(camera.winleft, camera.winbottom, camera.winright, camera.winbottom, kBorderColour);
}

// The frame of key i of a path (its first u16).
std::uint16_t KeyFrame(const MotionPathView& path, int i) { return ReadU16LE(path.keys + 16 * i); }

void DrawMotionPath(const ViewCamera& camera, const std::int16_t* viewMatrix) {
  MotionPathView path;
  if (!ReadMotionPath(ShownMotionPath, &path)) return;
  // The frame count is used as a modulus below, so zero has to stop here.
  if (path.frames == nullptr || path.frameCount == 0 || path.frameRecords == 0) return;
  const std::uint32_t n = path.frameCount;
  // Thins long paths to at most 1000 ordinary markers: 999 frames give step 1, 1000 give 2, and
  // 3000 give 4.
  const std::uint32_t step = n / 1000 + 1;
  int keys = path.keyWord & 0xFFF;
  if (path.keys == nullptr) keys = 0;
  // The key word may claim more keys than there are bytes to read.
  keys = std::min<int>(keys, static_cast<int>(path.keyBytes / 16));

  int key = 0;
  // Frame 0 stays the highlighted one when there are no keys, or none at or after the current
  // frame.
  std::uint32_t highlighted = 0;
  for (int k = 0; k < keys; ++k) {
    if (KeyFrame(path, k) >= path.currentFrame) {
      // The modulo wraps after the last key; a single key is followed by itself.
      key = (k + 1) % keys;
      highlighted = KeyFrame(path, key);
      break;
    }
  }
  for (std::uint32_t j = 0; j < n; ++j) {
    std::uint32_t f = (path.currentFrame + j) % n;
    bool isHighlighted = f == highlighted;
    // Testing the frame number rather than j keeps the same frames marked while the current frame
    // moves on. The highlighted frame is exempt from thinning.
    if (!isHighlighted && step != 1 && f % step != 0) continue;
    if (f >= path.frameRecords) continue;
    std::int32_t point[3] = {path.frames[3 * f], path.frames[3 * f + 1], path.frames[3 * f + 2]};
    std::uint16_t angles[3] = {0, 0, 0};
    // With no placement function the points are taken as world co-ordinates already. The angles
    // are required by the call but not used here.
    if (ViewInputs.objectWorldPosition != nullptr &&
        !ViewInputs.objectWorldPosition(point, path.object, camera.vplock, angles)) {
      continue;
    }
    // The difference of two 32-bit positions can overflow 32 bits.
    std::int64_t rel[3] = {std::int64_t{point[0]} - camera.xview, std::int64_t{point[1]} - camera.yview,
                           std::int64_t{point[2]} - camera.zview};
    int h = 0;
    // Halving all three together keeps the direction, so the marker's place changes by no more
    // than rounding. h remembers the scale for the marker size.
    while (std::llabs(rel[0]) > kHalvingLimit || std::llabs(rel[1]) > kHalvingLimit ||
           std::llabs(rel[2]) > kHalvingLimit) {
      for (std::int64_t& c : rel) c >>= 1;
      ++h;
    }
    // RotateVector works on four elements here, with z in the last and the third left at 0.
    std::int16_t v[4] = {static_cast<std::int16_t>(rel[0]), static_cast<std::int16_t>(rel[1]), 0,
                         static_cast<std::int16_t>(rel[2])};
    RotateVector(v, viewMatrix, ROTATION_GENERAL);
    // Zoom scales the depth instead of x and y; afterwards a point is in view when |x| and |y| do
    // not exceed the depth.
    std::int32_t depth = (std::int32_t{v[3]} * camera.zoom) >> 14;
    // The separate zero test protects the divisions below, as a point exactly at the eye lies
    // outside no side plane.
    if (ClipOutcode(ViewPoint3{v[0], v[1], depth}) != 0 || depth == 0) continue;

    // Shifting by h restores the real distance, in 64 bits because it may be large. The 10 limits
    // the size close up: depth 500 gives 1, and beyond 990 it is 0.
    std::int32_t s = static_cast<std::int32_t>(1000 / ((std::int64_t{depth} << h) + 10));
    std::int32_t sx = camera.xwincent + (std::int32_t{v[0]} * camera.xwinsize) / depth;
    // Subtracted because rows count downwards while y points up.
    std::int32_t sy = camera.ywincent - (std::int32_t{v[1]} * camera.ywinsize) / depth;
    std::uint8_t colour = kMarkerColour;
    if (isHighlighted) {
      colour = kHighlightColour;
      // The added 1 keeps a highlighted marker visible at any distance: 0 becomes 1, and 1 becomes
      // 2.
      s = (3 * s) / 2 + 1;
    }
    OverlayLine(std::max<std::int32_t>(sx - s, camera.winleft), sy, std::min<std::int32_t>(sx + s, camera.winright),
                sy, colour);
    OverlayLine(sx, std::max<std::int32_t>(sy - s, camera.wintop), sx, std::min<std::int32_t>(sy + s, camera.winbottom),
                colour);
    // Without keys the modulo would divide by zero.
    if (isHighlighted && keys > 0) {
      key = (key + 1) % keys;
      highlighted = KeyFrame(path, key);
    }
  }
}

void DrawAxesFigure(const ViewCamera& camera, const std::int16_t* viewMatrix) {
  ViewProjection view{camera.xwinsize, camera.ywinsize, camera.xwincent, camera.ywincent};
  // The eye position is left out and the offset added after the rotation, so the figure turns with
  // the view but its origin stays in one place on screen. That origin has depth 8000 * 0.5 = 4000.
  auto toView = [&](const std::int16_t p[3]) {
    std::int16_t v[4] = {p[0], p[1], 0, p[2]};
    RotateVector(v, viewMatrix, ROTATION_GENERAL);
    std::int32_t z = v[3] + kAxesOffset[2];
    return ViewPoint3{v[0] + kAxesOffset[0], v[1] + kAxesOffset[1], (z * kAxesZoom) >> 14};
  };
  for (const Segment& segment : kAxes) {
    std::int16_t out[4];
    // Zero means no part of the stroke is in view, and then out is not used.
    if (ClipAndProjectSegment(toView(segment.a), toView(segment.b), view, out) != 0) {
      OverlayLine(out[0], out[1], out[2], out[3], kAxesColour);
    }
  }
}

}  // namespace

void DrawViewOverlay() {
  ViewCamera camera;
  if (!ReadViewCamera(&camera)) return;
  // Either the function or its result may be null; cross and border need no matrix and are still
  // drawn.
  const std::int16_t* viewMatrix = ViewInputs.viewMatrix != nullptr ? ViewInputs.viewMatrix() : nullptr;
  if ((ViewFlags & VIEW_FLAG_CENTRE_CROSS) != 0) DrawCentreCross(camera);
  // A negative viewpoint number switches the path off.
  if (ShownMotionPath >= 0 && viewMatrix != nullptr) DrawMotionPath(camera, viewMatrix);
  if ((camera.winflags & VIEW_WIN_BORDER) != 0) DrawBorder(camera);
  if ((ViewFlags & VIEW_FLAG_AXES_FIGURE) != 0 && viewMatrix != nullptr) DrawAxesFigure(camera, viewMatrix);
}
