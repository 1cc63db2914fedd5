// Visibility and clipping against the fixed 90-degree frustum: a view point
// (x, y, w) is inside when |x| <= w, |y| <= w and w >= 0.
#pragma once

#include <cstdint>

#include "render/render_state.h"

constexpr std::uint8_t OUT_RIGHT = 0x01;
constexpr std::uint8_t OUT_LEFT = 0x02;
constexpr std::uint8_t OUT_ABOVE = 0x04;
constexpr std::uint8_t OUT_BELOW = 0x08;
constexpr std::uint8_t OUT_BEHIND = 0x10;

std::uint8_t PointOutcode(std::int32_t x, std::int32_t y, std::int32_t w);

// Writes the n codes; returns OR << 8 | AND (0x00FF for n < 1).
std::uint16_t ComputeClipOutcodes(const ViewPoint* points, std::uint8_t* codes, std::int16_t n);

// The two screen ends of a clipped edge; a rejected edge has sy0 = -1.
struct ClippedEdge {
  std::int16_t sx0, sy0, sx1, sy1;
};
// View-space (x, y, w) of the clipped ends of the last ClipAndProjectEdge.
extern std::int16_t ClippedEnds[2][3];

// Clips the edge from point a to point b (PointBuffer indices below
// PointLimit) and projects its ends: 1, or 0 when nothing of it is inside.
std::int16_t ClipAndProjectEdge(std::int16_t a, std::int16_t b, ClippedEdge* out);

// The side of the view a clipped screen point lies on: 0 left, 1 bottom,
// 2 right, 3 top, -1 none.
std::int16_t ViewSide(std::int16_t sx, std::int16_t sy);

// The outline being built into one PolygonEntry.
struct OutlineState {
  bool hasLast;
  std::int16_t lastX, lastY;
  bool hasFirstBoundary;
  std::int16_t firstX, firstY, firstSide;
  bool textured;
  bool planeReady;
  std::int32_t normal[3];
  std::int32_t plane;
  const std::uint8_t* facet;  // for the facet plane
  const std::uint8_t* limit;  // no byte of a point is written at or past it
  bool overflow;              // a point did not fit
};
extern OutlineState Outline;

// Clipped points of a textured facet: (x, y, w) each.
constexpr int TEXTURE_POINT_LIMIT = 2048;
extern std::int16_t TexturePoints[TEXTURE_POINT_LIMIT][3];
extern std::uint16_t TexturePointCount;
void AddTexturePoint(std::int32_t x, std::int32_t y, std::int32_t w);

// Writes one outline point of PolygonPointSize bytes at `write` (when it
// fits before Outline.limit) and counts it in the entry; returns the next
// write position. The point becomes the last appended one.
std::uint8_t* AppendOutlinePoint(std::uint8_t* write, std::uint8_t* entry, std::int16_t sx,
                                 std::int16_t sy, std::uint8_t attribute, std::uint32_t depth);

// Appends the viewport corners passed between lastSide and the side of
// (x, y); records the outline's first boundary point on its first call.
std::uint8_t* AddViewportCorners(std::int16_t x, std::int16_t y, std::uint8_t attribute,
                                 std::uint8_t* write, std::uint8_t* entry, std::int16_t lastSide);

// Appends to TexturePoints the point of the current facet's plane seen
// through viewport corner k (0..3); returns its w.
std::int16_t ComputeFacePlane(std::uint16_t k);

// 0 when the view centre lies inside the facet's outline, 1 otherwise.
std::int16_t CentreInsideFacet(const std::uint8_t* facet, const std::uint8_t* edges);

// The PointBuffer indices of an edge reference in traversal order, false
// when the reference or its points lie outside the current shape.
bool EdgeEnds(const std::uint8_t* edges, std::uint16_t reference, std::uint16_t* from,
              std::uint16_t* to);
// The current shape's edge count, for EdgeEnds.
extern std::uint16_t ActiveEdgeCount;
