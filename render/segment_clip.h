// Clipping one segment of view space against the view's 90-degree frustum
// and projecting what is left onto the screen.
//
// A view-space point (x, y, w) is inside when |x| <= w, |y| <= w and w >= 0;
// it projects to (cx + hw x / w, cy - hh y / w), or to the centre when w < 1.
#pragma once

#include <cstdint>

struct ViewPoint3 {
  std::int32_t x, y, w;
};

struct ViewProjection {
  std::int32_t hw, hh;  // half the view's width and height
  std::int32_t cx, cy;  // its centre
};

// The out-code of a point: 0x01 right, 0x02 left, 0x04 above, 0x08 below,
// 0x10 behind the eye.
std::uint8_t ClipOutcode(const ViewPoint3& p);

// The screen point of a view-space point.
void ProjectViewPoint(const ViewPoint3& p, const ViewProjection& view, std::int16_t* sx, std::int16_t* sy);

// Moves the ends of the segment a-b onto the frustum where they lie outside
// (as below) without projecting them: false when nothing of it is inside.
bool ClipSegmentToView(ViewPoint3& a, ViewPoint3& b);

// Moves the ends of the segment a-b onto the frustum where they lie outside
// (left, right, below, above, behind, in that order; the first end, then the
// second) and projects both into out {sx0, sy0, sx1, sy1}. Returns 1 when a
// piece of the segment is inside, 0 when it is rejected (out then holds
// {0, -1, 0, 0}).
std::int16_t ClipAndProjectSegment(ViewPoint3 a, ViewPoint3 b, const ViewProjection& view, std::int16_t out[4]);
