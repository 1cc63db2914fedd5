// Visibility and clipping.
#include "render/clipping.h"

#include <algorithm>
#include <cstdlib>

#include "little_endian.h"
#include "render/camera.h"
#include "render/segment_clip.h"
#include "display_list.h"
#include "engine/display_list_buffers.h"

// Tests view points against the frustum, clips and projects edges, and closes a clipped facet's
// outline along the view border. EdgeEnds turns a facet's edge references into point indices,
// ClipAndProjectEdge yields the screen ends plus their view-space copy in ClippedEnds, and
// AddViewportCorners fills in the window corners between two border points. Corner depths come
// from ComputeFacePlane, which also feeds TexturePoints. These steps share Outline, whose flags
// and cached plane are only set here, so a caller must reset it before each new outline.
std::int16_t ClippedEnds[2][3];
OutlineState Outline;
std::int16_t TexturePoints[TEXTURE_POINT_LIMIT][3];
std::uint16_t TexturePointCount = 0;
// While this is 0, EdgeEnds refuses every reference, so it must be set before a shape's facets are
// walked.
std::uint16_t ActiveEdgeCount = 0;

std::uint8_t PointOutcode(std::int32_t x, std::int32_t y, std::int32_t w) { return ClipOutcode({x, y, w}); }

// A zero high byte means all points are inside; a nonzero low byte means all lie beyond one common
// side. Codes 0x01 and 0x05 give 0x0501: some clipping, and everything off to the right.
std::uint16_t ComputeClipOutcodes(const ViewPoint* points, std::uint8_t* codes, std::int16_t n) {
  std::uint8_t orCodes = 0;
  std::uint8_t andCodes = 0xFF;
  for (std::int16_t i = 0; i < n; ++i) {
    const std::uint8_t c = PointOutcode(points[i].x, points[i].y, points[i].w);
    codes[i] = c;
    orCodes |= c;
    andCodes &= c;
  }
  return static_cast<std::uint16_t>(orCodes << 8 | andCodes);
}

namespace {

std::int16_t Low16(std::int32_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

std::int16_t ClipAndProjectEdge(std::int16_t a, std::int16_t b, ClippedEdge* out) {
  if (a < 0 || b < 0 || a >= PointLimit || b >= PointLimit) {
    *out = {0, -1, 0, -1};
    return 0;
  }
  ViewPoint3 p0{PointBuffer[a].x, PointBuffer[a].y, PointBuffer[a].w};
  ViewPoint3 p1{PointBuffer[b].x, PointBuffer[b].y, PointBuffer[b].w};
  if (!ClipSegmentToView(p0, p1)) {
    *out = {0, -1, 0, -1};
    return 0;
  }
  ProjectPoint(p0.x, p0.y, p0.w, &out->sx0, &out->sy0);
  ProjectPoint(p1.x, p1.y, p1.w, &out->sx1, &out->sy1);
  // Written only for an accepted edge; after a rejection ClippedEnds still holds the previous
  // edge.
  const ViewPoint3 ends[2] = {p0, p1};
  for (int e = 0; e < 2; ++e) {
    ClippedEnds[e][0] = Low16(ends[e].x);
    ClippedEnds[e][1] = Low16(ends[e].y);
    ClippedEnds[e][2] = Low16(ends[e].w);
  }
  return 1;
}

// The order of the tests decides corners: a point at bottom left counts as left, one at bottom
// right as bottom.
std::int16_t ViewSide(std::int16_t sx, std::int16_t sy) {
  const ViewpointRecord& c = CameraRecord;
  if (sx <= static_cast<std::int16_t>(c.winleft)) return 0;
  if (sy >= static_cast<std::int16_t>(c.winbottom)) return 1;
  if (sx >= static_cast<std::int16_t>(c.winright)) return 2;
  if (sy <= static_cast<std::int16_t>(c.wintop)) return 3;
  return -1;
}

void AddTexturePoint(std::int32_t x, std::int32_t y, std::int32_t w) {
  if (TexturePointCount >= TEXTURE_POINT_LIMIT) return;
  TexturePoints[TexturePointCount][0] = Low16(x);
  TexturePoints[TexturePointCount][1] = Low16(y);
  TexturePoints[TexturePointCount][2] = Low16(w);
  ++TexturePointCount;
}

// A point that does not fit leaves the write position, the entry's count and the last point
// unchanged, so the entry still matches its bytes.
std::uint8_t* AppendOutlinePoint(std::uint8_t* write, std::uint8_t* entry, std::int16_t sx,
                                 std::int16_t sy, std::uint8_t attribute, std::uint32_t depth) {
  const int ps = PolygonPointSize;
  if (Outline.limit != nullptr && write + ps > Outline.limit) {
    Outline.overflow = true;
    return write;
  }
  std::fill(write, write + ps, std::uint8_t{0});
  WriteU16LE(write, static_cast<std::uint16_t>(sx));
  WriteU16LE(write + 2, static_cast<std::uint16_t>(sy));
  if (ps >= 5) write[4] = attribute;
  if (ps >= 10) WriteU32LE(write + 6, depth);
  WriteU16LE(entry + 4, static_cast<std::uint16_t>(ReadU16LE(entry + 4) + 1));
  Outline.hasLast = true;
  Outline.lastX = sx;
  Outline.lastY = sy;
  return write + ps;
}

std::uint8_t* AddViewportCorners(std::int16_t x, std::int16_t y, std::uint8_t attribute,
                                 std::uint8_t* write, std::uint8_t* entry, std::int16_t lastSide) {
  // A repeat of the last point adds no corners and is not recorded as first boundary point either.
  if (Outline.hasLast && Outline.lastX == x && Outline.lastY == y) return write;
  std::int16_t side = ViewSide(x, y);
  const std::int16_t entrySide = side;
  if (lastSide >= 0 && side >= 0 && lastSide != side) {
    // Corners are walked in one direction only, so a smaller side is reached by wrapping: from 3
    // to 1 becomes 3 to 5 and passes corners 3 and 4. This relies on clipcorners repeating its
    // first corners after the fourth.
    if (lastSide > side) side = static_cast<std::int16_t>(side + 4);
    for (int k = lastSide; k < side && k < 8; ++k) {
      const auto cx = static_cast<std::int16_t>(CameraRecord.clipcorners[2 * k]);
      const auto cy = static_cast<std::int16_t>(CameraRecord.clipcorners[2 * k + 1]);
      std::uint32_t depth = 0;
      if (Outline.textured || PolygonPointSize >= 5) {
        // Besides giving the depth, this call appends the corner to TexturePoints, keeping step
        // with the outline.
        const std::int16_t w = ComputeFacePlane(static_cast<std::uint16_t>(k & 3));
        depth = static_cast<std::uint32_t>(std::int32_t{w}) << std::min<std::uint16_t>(ScaleShift, 31);
      }
      write = AppendOutlinePoint(write, entry, cx, cy, attribute, depth);
    }
  }
  if (!Outline.hasFirstBoundary) {
    Outline.hasFirstBoundary = true;
    Outline.firstX = x;
    Outline.firstY = y;
    // The side before the wrap is kept, so firstSide stays within -1 to 3.
    Outline.firstSide = entrySide;
  }
  return write;
}

bool EdgeEnds(const std::uint8_t* edges, std::uint16_t reference, std::uint16_t* from,
              std::uint16_t* to) {
  // Bit 15 reverses the edge and the rest is its index: 0x8003 reads edge 3 at byte 12 and swaps
  // its ends.
  const std::uint16_t e = reference & 0x7FFF;
  if (edges == nullptr || e >= ActiveEdgeCount) return false;
  std::uint16_t p = ReadU16LE(edges + 4 * e);
  std::uint16_t q = ReadU16LE(edges + 4 * e + 2);
  if (p >= PointLimit || q >= PointLimit) return false;
  if ((reference & 0x8000) != 0) std::swap(p, q);
  *from = p;
  *to = q;
  return true;
}

// The plane comes from the start points of the facet's first three edges and is cached until
// planeReady is cleared. Corner k's ray is t * (ux, uy, 1), so t is plane / d. For a facet facing
// the view squarely at w = 100, corner 0 gives (-100, -100, 100).
std::int16_t ComputeFacePlane(std::uint16_t k) {
  if (!Outline.planeReady) {
    Outline.planeReady = true;
    std::int32_t pts[3][3] = {};
    const std::uint8_t* facet = Outline.facet;
    const int n = facet != nullptr ? facet[0] : 0;
    for (int i = 0; i < 3 && n > 0; ++i) {
      std::uint16_t from = 0;
      std::uint16_t to = 0;
      // With fewer than three edges the last one repeats, which makes the normal zero and leads to
      // the far point below.
      const int ref = std::min(i, n - 1);
      if (CurrentShape.edges != nullptr &&
          EdgeEnds(CurrentShape.edges, ReadU16LE(facet + 4 + 2 * ref), &from, &to)) {
        pts[i][0] = PointBuffer[from].x;
        pts[i][1] = PointBuffer[from].y;
        pts[i][2] = PointBuffer[from].w;
      }
    }
    std::int64_t d1[3];
    std::int64_t d2[3];
    for (int c = 0; c < 3; ++c) {
      d1[c] = Low16(pts[0][c] - pts[1][c]);
      d2[c] = Low16(pts[2][c] - pts[1][c]);
    }
    std::int64_t nx = d1[1] * d2[2] - d1[2] * d2[1];
    std::int64_t ny = d1[2] * d2[0] - d1[0] * d2[2];
    std::int64_t nz = d1[0] * d2[1] - d1[1] * d2[0];
    // Halving all three together roughly keeps the direction, and with 16-bit coordinates the
    // plane sum then fits 32 bits (3 * 32768 * 16384 is below 2^31).
    while (std::llabs(nx) > 16384 || std::llabs(ny) > 16384 || std::llabs(nz) > 16384) {
      nx >>= 1;
      ny >>= 1;
      nz >>= 1;
    }
    Outline.normal[0] = static_cast<std::int32_t>(nx);
    Outline.normal[1] = static_cast<std::int32_t>(ny);
    Outline.normal[2] = static_cast<std::int32_t>(nz);
    Outline.plane = static_cast<std::int32_t>(pts[1][0] * nx + pts[1][1] * ny + pts[1][2] * nz);
  }
  static constexpr int kUx[4] = {-1, 1, 1, -1};
  static constexpr int kUy[4] = {-1, -1, 1, 1};
  const int ux = kUx[k & 3];
  const int uy = kUy[k & 3];
  const std::int32_t d = ux * Outline.normal[0] + uy * Outline.normal[1] + Outline.normal[2];
  // A corner ray parallel to the plane meets it nowhere: a far point stands in.
  const std::int32_t t = d == 0 ? 32767 : Outline.plane / d;
  AddTexturePoint(ux * t, uy * t, t);
  return Low16(t);
}

// Each edge is tested by the sign of its cross product about the centre; w is left out since
// dividing by a positive w keeps the sign. From (10, -10) to (10, 10) c is -200, so the centre is
// on the inner side. An edge through the centre counts as outside, and unreadable edges are
// skipped.
std::int16_t CentreInsideFacet(const std::uint8_t* facet, const std::uint8_t* edges) {
  const int n = facet[0];
  for (int i = 0; i < n; ++i) {
    std::uint16_t p = 0;
    std::uint16_t q = 0;
    if (!EdgeEnds(edges, ReadU16LE(facet + 4 + 2 * i), &p, &q)) continue;
    const std::int64_t c = std::int64_t{PointBuffer[p].y} * PointBuffer[q].x -
                           std::int64_t{PointBuffer[q].y} * PointBuffer[p].x;
    if (c >= 0) return 1;
  }
  return 0;
}
