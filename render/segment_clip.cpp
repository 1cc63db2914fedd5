#include "render/segment_clip.h"

namespace {

constexpr std::uint8_t kRight = 0x01, kLeft = 0x02, kAbove = 0x04, kBelow = 0x08, kBehind = 0x10;

std::int32_t Towards(std::int64_t from, std::int64_t to, std::int64_t k, std::int64_t d) {
  return static_cast<std::int32_t>(from + ((to - from) * k) / d);
}

// The planes of the frustum in the order ends are moved onto them: the
// co-ordinate the plane bounds (0 x, 1 y, 2 none: w = 0) and the sign that
// makes w + sign c the distance inside the plane.
struct Plane {
  std::uint8_t bit;
  int axis;
  int sign;
};
constexpr Plane kPlanes[] = {{kLeft, 0, 1}, {kRight, 0, -1}, {kBelow, 1, 1}, {kAbove, 1, -1}, {kBehind, 2, 0}};

// Moves p onto the planes its code names, against q; false when the segment
// turns out to lie wholly outside one plane (or a plane cannot be met).
bool ClipEnd(ViewPoint3& p, const ViewPoint3& q, std::uint8_t qCode) {
  for (const Plane& plane : kPlanes) {
    std::uint8_t code = ClipOutcode(p);
    if ((code & qCode) != 0) return false;
    if ((code & plane.bit) == 0) continue;
    if (plane.axis == 2) {
      std::int64_t k = p.w, d = std::int64_t{p.w} - q.w;
      if (d == 0) return false;
      p.x = Towards(p.x, q.x, k, d);
      p.y = Towards(p.y, q.y, k, d);
      p.w = 0;
      continue;
    }
    std::int32_t& c = plane.axis == 0 ? p.x : p.y;
    std::int32_t& other = plane.axis == 0 ? p.y : p.x;
    std::int32_t qc = plane.axis == 0 ? q.x : q.y;
    std::int32_t qOther = plane.axis == 0 ? q.y : q.x;
    std::int64_t k = std::int64_t{p.w} + plane.sign * std::int64_t{c};
    std::int64_t d = k - (std::int64_t{q.w} + plane.sign * std::int64_t{qc});
    if (d == 0) return false;
    other = Towards(other, qOther, k, d);
    p.w = Towards(p.w, q.w, k, d);
    c = -plane.sign * p.w;
  }
  return (ClipOutcode(p) & qCode) == 0;
}

}  // namespace

std::uint8_t ClipOutcode(const ViewPoint3& p) {
  std::int64_t x = p.x, y = p.y, w = p.w;
  std::uint8_t code = 0;
  if (x > w) code |= kRight;
  if (-x > w) code |= kLeft;
  if (y > w) code |= kAbove;
  if (-y > w) code |= kBelow;
  if (w < 0) code |= kBehind;
  return code;
}

void ProjectViewPoint(const ViewPoint3& p, const ViewProjection& view, std::int16_t* sx, std::int16_t* sy) {
  if (p.w < 1) {
    *sx = static_cast<std::int16_t>(view.cx);
    *sy = static_cast<std::int16_t>(view.cy);
    return;
  }
  *sx = static_cast<std::int16_t>(view.cx + (std::int64_t{view.hw} * p.x) / p.w);
  *sy = static_cast<std::int16_t>(view.cy - (std::int64_t{view.hh} * p.y) / p.w);
}

bool ClipSegmentToView(ViewPoint3& a, ViewPoint3& b) {
  std::uint8_t ca = ClipOutcode(a), cb = ClipOutcode(b);
  bool inside = (ca & cb) == 0;
  if (inside && (ca | cb) != 0) {
    inside = ClipEnd(a, b, cb) && ClipEnd(b, a, ClipOutcode(a));
  }
  return inside;
}

std::int16_t ClipAndProjectSegment(ViewPoint3 a, ViewPoint3 b, const ViewProjection& view, std::int16_t out[4]) {
  if (!ClipSegmentToView(a, b)) {
    out[0] = 0;
    out[1] = -1;
    out[2] = 0;
    out[3] = 0;
    return 0;
  }
  ProjectViewPoint(a, view, &out[0], &out[1]);
  ProjectViewPoint(b, view, &out[2], &out[3]);
  return 1;
}
