// Texture-mapped polygons. Both modes walk the polygon from its top vertex
// down two chains of edges, one through decreasing and one through
// increasing vertex numbers, as the convex filler does; they differ in what
// a "row" is (a frame row, or a line of constant depth) and in how the
// texture co-ordinates step along edges and spans. No division is made per
// pixel, and nothing is allocated: every table is the mapper's own.
#include "drivers/raster/texture_mapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drivers/raster/raster.h"
#include "little_endian.h"
#include "platform/address_space.h"

namespace {

// Descriptor fields, from the entry's byte 6.
constexpr std::size_t kWidth = 0;
constexpr std::size_t kHeight = 2;
constexpr std::size_t kTexels = 4;
constexpr std::size_t kURepeat = 8;
constexpr std::size_t kVRepeat = 10;
constexpr std::size_t kUOffset = 12;
constexpr std::size_t kVOffset = 14;
constexpr std::size_t kBlockShift = 16;
constexpr std::size_t kP0 = 18;
constexpr std::size_t kP1 = 24;
constexpr std::size_t kP2 = 30;
constexpr std::size_t kFx = 36;
constexpr std::size_t kFy = 38;
constexpr int kMaxBlockRows = 8;

struct Vertex {
  int x;
  int y;
  int secondary;  // exact mode: the vertex's own row (x-major) or column
  std::int32_t depth;
  std::int64_t u;
  std::int64_t v;
};

struct Texture {
  const std::uint8_t* texels;
  std::int64_t width;
  std::int64_t height;
  std::int64_t count;
  bool wrap;
  int shift;  // e: blocks of N = 1 << e pixels
  int block;
};

Texture g_texture;
Vertex g_vertices[TEXTURE_MAX_POINTS];
int g_count = 0;

// Exact mode's line tables, by primary co-ordinate.
std::int16_t g_secondary[TEXTURE_MAX_FRAME];
std::int32_t g_offset[TEXTURE_MAX_FRAME];
// One sample per block column.
std::uint8_t g_sampleLine[TEXTURE_MAX_FRAME];

// The block collection: up to 8 rows (or lines) of span ends.
struct BlockSpan {
  int x0;  // the ends as the row's chains gave them, inside the frame
  int x1;
  bool empty;
};
struct BlockCollection {
  BlockSpan spans[kMaxBlockRows];
  int count = 0;
  int firstRow = 0;
  int minX = 0;
  int maxX = -1;
};
BlockCollection g_blocks;

std::int32_t Wrap32(std::int64_t value) { return static_cast<std::int32_t>(value); }

// The texel at (u, v), or 0 (transparent) where there is none.
std::uint8_t TexelAt(std::int64_t u, std::int64_t v) {
  const Texture& t = g_texture;
  if (t.wrap) {
    // Most co-ordinates lie in the texture's first copy: no division then.
    const std::int64_t wu = t.width << 16;
    const std::int64_t wv = t.height << 16;
    if (u < 0 || u >= wu) {
      u %= wu;
      if (u < 0) u += wu;
    }
    if (v < 0 || v >= wv) {
      v %= wv;
      if (v < 0) v += wv;
    }
  }
  const std::int64_t index = (v >> 16) * t.width + (u >> 16);
  if (index < 0 || index >= t.count) return 0;
  return t.texels[index];
}

void ClearBlocks() {
  g_blocks.count = 0;
  g_blocks.minX = 0;
  g_blocks.maxX = -1;
}

// Adds one row's span ends (inside the frame, in either order), or an empty
// row.
void CollectSpan(int row, int x0, int x1, bool empty) {
  BlockCollection& b = g_blocks;
  if (b.count == 0) {
    b.firstRow = row;
    b.minX = TEXTURE_MAX_FRAME;
    b.maxX = -1;
  }
  b.spans[b.count++] = BlockSpan{x0, x1, empty};
  if (!empty) {
    b.minX = std::min(b.minX, std::min(x0, x1));
    b.maxX = std::max(b.maxX, std::max(x0, x1));
  }
}

// Writes the collected rows: pixel x of collected row i lies at
// rowStart(i) + offset(x), and takes the sample of its block column.
template <typename RowStart, typename Offset>
void WriteBlocks(RowStart rowStart, Offset offset) {
  std::uint8_t* frame = Raster().frameBuffer;
  const int e = g_texture.shift;
  for (int i = 0; i < g_blocks.count; ++i) {
    const BlockSpan& s = g_blocks.spans[i];
    if (s.empty) continue;
    const std::int64_t start = rowStart(i);
    for (int x = std::min(s.x0, s.x1); x <= std::max(s.x0, s.x1); ++x) {
      const std::uint8_t sample = g_sampleLine[x >> e];
      if (sample != 0) frame[start + offset(x)] = sample;
    }
  }
  ClearBlocks();
}

// ---- Approximate mode ----

std::int64_t QuadraticAt(std::int64_t a, std::int64_t f, std::int64_t g, std::int64_t k) {
  return a + k * f + g * (k * (k - 1) / 2);
}

// Where a chain of either mode stands on the polygon's outline.
struct ChainWalk {
  int index;
  int dir;
  int walked = 0;
  int remaining = 0;
  std::int64_t x = 0;  // 16.16
  std::int64_t xStep = 0;
};

// Moves the chain onto its next edge downwards, horizontal edges skipped, and
// sets its x stepping; answers the edge's upper vertex, or null when the
// chain has no edge left.
const Vertex* TakeNextEdge(ChainWalk& c, bool first) {
  const int n = g_count;
  while (c.walked < n) {
    const int to = (c.index + c.dir + n) % n;
    const Vertex& a = g_vertices[c.index];
    const Vertex& b = g_vertices[to];
    if (b.y < a.y) return nullptr;
    ++c.walked;
    c.index = to;
    if (b.y == a.y) continue;
    c.xStep = b.x == a.x ? 0 : (std::int64_t{b.x - a.x} * 65536) / (b.y - a.y + 1);
    c.x = std::int64_t{a.x} * 65536 + (first ? c.xStep : c.xStep / 2);
    c.remaining = b.y - a.y;
    return &a;
  }
  return nullptr;
}

struct ApproximateChain : ChainWalk {
  std::int64_t u = 0, uf = 0, ug = 0;
  std::int64_t v = 0, vf = 0, vg = 0;
  std::int64_t z = 0, zf = 0, zg = 0;
};

void Quadratic(std::int64_t a, std::int64_t b, std::int64_t za, std::int64_t zb, std::int64_t n,
               std::int64_t* f, std::int64_t* g) {
  std::int32_t f32 = 0;
  std::int32_t g32 = 0;
  QuadraticSteps(Wrap32(a), Wrap32(b), Wrap32(za), Wrap32(zb), Wrap32(n), &f32, &g32);
  *f = f32;
  *g = g32;
}

// Sets the chain on its next edge downwards; false when it has none.
bool NextApproximateEdge(ApproximateChain& c, int row, bool first) {
  const Vertex* upper = TakeNextEdge(c, first);
  if (upper == nullptr) return false;
  const Vertex& a = *upper;
  const Vertex& b = g_vertices[c.index];
  const std::int64_t steps = std::int64_t{b.y} - row + 2;
  const std::int64_t za = std::int64_t{a.depth} * 65536;
  const std::int64_t zb = std::int64_t{b.depth} * 65536;
  Quadratic(a.u, b.u, za, zb, steps, &c.uf, &c.ug);
  Quadratic(a.v, b.v, za, zb, steps, &c.vf, &c.vg);
  Quadratic(za, zb, za, zb, steps, &c.zf, &c.zg);
  c.u = a.u + (first ? c.uf : c.uf / 2);
  c.v = a.v + (first ? c.vf : c.vf / 2);
  c.z = za;
  return true;
}

void StepApproximateChain(ApproximateChain& c) {
  c.x += c.xStep;
  c.u += c.uf;
  c.uf += c.ug;
  c.v += c.vf;
  c.vf += c.vg;
  c.z += c.zf;
  c.zf += c.zg;
}

// A chain that ran out of edges stands on its last vertex.
void EndApproximateChain(ApproximateChain& c) {
  const Vertex& p = g_vertices[c.index];
  c.x = std::int64_t{p.x} * 65536;
  c.u = p.u;
  c.v = p.v;
  c.z = std::int64_t{p.depth} * 65536;
}

void DrawApproximateTextureSpan(const ApproximateChain& l, const ApproximateChain& r, int row) {
  RasterState& raster = Raster();
  if (row < 0 || row >= raster.height) return;
  const int x0 = static_cast<int>(l.x >> 16);
  const int x1 = static_cast<int>(r.x >> 16);
  const int dir = x1 >= x0 ? 1 : -1;
  const std::int64_t n = std::abs(std::int64_t{x1} - x0) + 1;
  std::int64_t fu, gu, fv, gv;
  Quadratic(l.u, r.u, l.z, r.z, n, &fu, &gu);
  Quadratic(l.v, r.v, l.z, r.z, n, &fv, &gv);
  // Only the pixels inside the frame are stepped through; the first of them
  // takes its co-ordinates in one jump.
  const int lo = std::max(std::min(x0, x1), 0);
  const int hi = std::min(std::max(x0, x1), raster.width - 1);
  if (lo > hi) return;
  std::int64_t k = dir > 0 ? lo - x0 : x0 - hi;
  std::int64_t u = QuadraticAt(l.u, fu, gu, k);
  std::int64_t v = QuadraticAt(l.v, fv, gv, k);
  fu += k * gu;
  fv += k * gv;
  std::uint8_t* line = raster.frameBuffer + static_cast<std::size_t>(row) * raster.stride;
  for (int x = dir > 0 ? lo : hi; x >= lo && x <= hi; x += dir) {
    const std::uint8_t texel = TexelAt(u, v);
    if (texel != 0) line[x] = texel;
    u += fu;
    fu += gu;
    v += fv;
    fv += gv;
  }
}

void FlushApproximateBlocks(const ApproximateChain& l, const ApproximateChain& r) {
  if (g_blocks.count == 0) return;
  RasterState& raster = Raster();
  if (g_blocks.maxX >= g_blocks.minX) {
    const int e = g_texture.shift;
    const int first = g_blocks.minX >> e;
    const int last = g_blocks.maxX >> e;
    const int count = last - first + 1;
    bool ascending = false;
    for (int i = 0; i < g_blocks.count; ++i) {
      const BlockSpan& s = g_blocks.spans[i];
      if (!s.empty && s.x0 != s.x1) {
        ascending = s.x0 < s.x1;
        break;
      }
    }
    std::int64_t fu, gu, fv, gv;
    Quadratic(l.u, r.u, l.z, r.z, count, &fu, &gu);
    Quadratic(l.v, r.v, l.z, r.z, count, &fv, &gv);
    std::int64_t u = l.u;
    std::int64_t v = l.v;
    for (int k = 0; k < count; ++k) {
      g_sampleLine[ascending ? first + k : last - k] = TexelAt(u, v);
      u += fu;
      fu += gu;
      v += fv;
      fv += gv;
    }
  }
  const std::int64_t stride = raster.stride;
  const int firstRow = g_blocks.firstRow;
  WriteBlocks([&](int i) { return (firstRow + i) * stride; }, [](int x) { return x; });
}

// One row of the walk: drawn at once, or collected for the blocks.
void ApproximateRow(const ApproximateChain& l, const ApproximateChain& r, int row, bool final) {
  if (g_texture.block == 1) {
    DrawApproximateTextureSpan(l, r, row);
    return;
  }
  const RasterState& raster = Raster();
  int x0 = static_cast<int>(l.x >> 16);
  int x1 = static_cast<int>(r.x >> 16);
  if (row < 0 || row >= raster.height || std::max(x0, x1) < 0 || std::min(x0, x1) >= raster.width) {
    CollectSpan(row, 0, 0, true);
  } else {
    // Kept in their own order: the first span whose ends differ decides
    // which way the samples run.
    CollectSpan(row, std::clamp(x0, 0, raster.width - 1), std::clamp(x1, 0, raster.width - 1), false);
  }
  if (g_blocks.count == g_texture.block || final) FlushApproximateBlocks(l, r);
}

template <typename Chain, typename Next, typename Step, typename End, typename Row>
void WalkPolygon(int top, Next next, Step step, End end, Row drawRow) {
  Chain left{{top, -1}};
  Chain right{{top, 1}};
  int row = g_vertices[top].y;
  if (!next(left, row, true) || !next(right, row, true)) return;
  // A walk never takes more rows than the polygon is high.
  int maxY = row;
  for (int i = 0; i < g_count; ++i) maxY = std::max(maxY, g_vertices[i].y);
  for (int rows = row; rows <= maxY; ++rows) {
    drawRow(left, right, row, false);
    ++row;
    bool bottom = false;
    for (Chain* c : {&left, &right}) {
      if (--c->remaining > 0) {
        step(*c);
      } else if (!next(*c, row, false)) {
        end(*c);
        bottom = true;
      }
    }
    if (bottom) break;
  }
  drawRow(left, right, row, true);
}

int TopVertex() {
  int top = 0;
  for (int i = 1; i < g_count; ++i) {
    if (g_vertices[i].y < g_vertices[top].y) top = i;
  }
  return top;
}

void DrawApproximate() {
  WalkPolygon<ApproximateChain>(TopVertex(), NextApproximateEdge, StepApproximateChain, EndApproximateChain,
                                ApproximateRow);
}

// ---- Exact mode ----

struct DepthLines {
  bool xMajor;
  int major;
  int minor;
  int secondaryStep;  // -1 or 1
  int primaryLimit;   // frame columns (x-major) or rows
  int secondaryMin;   // the polygon's extent across the lines, in the frame
  int secondaryMax;
};
DepthLines g_lines;

// The secondary co-ordinate of the line table at primary p, for any p.
int SecondaryAt(int p) {
  if (p >= 0 && p < TEXTURE_MAX_FRAME) return g_secondary[p];
  if (g_lines.major <= 0) return p * g_lines.secondaryStep;
  const std::int64_t wraps =
      (std::int64_t{g_lines.major >> 1} + std::int64_t{p} * g_lines.minor) / g_lines.major;
  return static_cast<int>(wraps * g_lines.secondaryStep);
}

void BuildDepthLines(const TextureFrame& frame, std::uint16_t fx, std::uint16_t fy) {
  const RasterState& raster = Raster();
  const std::int64_t nx = std::int64_t{frame.a[1]} * frame.b[2] - std::int64_t{frame.b[1]} * frame.a[2];
  const std::int64_t ny = std::int64_t{frame.a[2]} * frame.b[0] - std::int64_t{frame.a[0]} * frame.b[2];
  std::int32_t bd = Wrap32((ny * fy) >> 14);
  std::int32_t cd = Wrap32((nx * fx) >> 14);
  if (bd < 0) {
    bd = Wrap32(-std::int64_t{bd});
    cd = Wrap32(-std::int64_t{cd});
  }
  const std::int64_t absCd = std::abs(std::int64_t{cd});
  DepthLines& d = g_lines;
  d.secondaryStep = cd < 0 ? -1 : 1;
  d.xMajor = bd >= absCd;
  const std::int64_t major = d.xMajor ? bd : absCd;
  const std::int64_t minor = d.xMajor ? absCd : bd;
  // The ratio is all that matters; keep both within int.
  const int scale = major > 0x3FFFFFFF ? 2 : 1;
  d.major = static_cast<int>(major / scale);
  d.minor = static_cast<int>(minor / scale);
  const std::int64_t stride = raster.stride;
  const std::int64_t primaryStep = d.xMajor ? 1 : stride;
  const std::int64_t secondaryOffsetStep = d.xMajor ? d.secondaryStep * stride : d.secondaryStep;
  std::int64_t s = 0;
  std::int64_t off = 0;
  std::int64_t error = d.major >> 1;
  for (int k = 0; k < TEXTURE_MAX_FRAME; ++k) {
    g_secondary[k] = static_cast<std::int16_t>(s);
    g_offset[k] = static_cast<std::int32_t>(off);
    off += primaryStep;
    error += d.minor;
    // A plane that faces the viewer has one depth everywhere: its lines are
    // the frame's rows.
    if (d.major > 0 && error >= d.major) {
      error -= d.major;
      s += d.secondaryStep;
      off += secondaryOffsetStep;
    }
  }
  d.primaryLimit = d.xMajor ? raster.width : raster.height;
}

struct ExactChain : ChainWalk {
  bool linear = true;
  std::int64_t u = 0, v = 0, du = 0, dv = 0;
  // Along an edge whose depth changes, u and v follow the reciprocal depth.
  float w = 0, dw = 0, ku = 0, kv = 0;
  std::int64_t uU = 0, vU = 0;
  std::int32_t zU = 1;
  bool uFixed = false, vFixed = false;
  // An edge that lies along one frame row (x-major) or column.
  bool flat = false;
  int flatCoordinate = 0, flatMin = 0, flatMax = 0;
};

void ReciprocalStep(ExactChain& c) {
  const float z = 1.0f / c.w - static_cast<float>(c.zU);
  c.u = c.uFixed ? c.uU : c.uU + std::llround(z * c.ku);
  c.v = c.vFixed ? c.vU : c.vU + std::llround(z * c.kv);
}

bool NextExactEdge(ExactChain& c, int line, bool first) {
  const Vertex* upper = TakeNextEdge(c, first);
  if (upper == nullptr) return false;
  const Vertex& a = *upper;
  const Vertex& b = g_vertices[c.index];
  const std::int64_t steps = std::int64_t{b.y} - line + 1;
  c.flat = a.secondary == b.secondary;
  c.flatCoordinate = a.secondary;
  c.flatMin = std::min(a.x, b.x);
  c.flatMax = std::max(a.x, b.x);
  // A depth below 1 has no reciprocal: such an edge steps linearly.
  c.linear = a.depth == b.depth || a.depth < 1 || b.depth < 1;
  if (c.linear) {
    c.du = (b.u - a.u) / steps;
    c.dv = (b.v - a.v) / steps;
    c.u = a.u + c.du - (first ? 0 : c.du / 2);
    c.v = a.v + c.dv - (first ? 0 : c.dv / 2);
    return true;
  }
  const float zU = static_cast<float>(a.depth);
  const float zL = static_cast<float>(b.depth);
  c.uU = a.u;
  c.vU = a.v;
  c.zU = a.depth;
  c.uFixed = a.u == b.u;
  c.vFixed = a.v == b.v;
  c.w = 1.0f / zU;
  c.dw = (1.0f / zU - 1.0f / zL) / static_cast<float>(steps);
  c.ku = static_cast<float>(b.u - a.u) / (zL - zU);
  c.kv = static_cast<float>(b.v - a.v) / (zL - zU);
  c.w -= (first ? 0.95f : 0.5f) * c.dw;
  ReciprocalStep(c);
  return true;
}

void StepExactChain(ExactChain& c) {
  c.x += c.xStep;
  if (c.linear) {
    c.u += c.du;
    c.v += c.dv;
  } else {
    c.w -= c.dw;
    ReciprocalStep(c);
  }
}

void EndExactChain(ExactChain& c) {
  const Vertex& p = g_vertices[c.index];
  c.x = std::int64_t{p.x} * 65536;
  c.u = p.u;
  c.v = p.v;
}

bool OutsideExtent(int line, int x) {
  const int s = line + SecondaryAt(x);
  return s < g_lines.secondaryMin || s > g_lines.secondaryMax;
}

// Orders the ends (and their chains) and moves them onto the pixels of the
// polygon that this line of constant depth crosses; false for an empty span.
bool TrimDepthLineSpan(int& x0, int& x1, const ExactChain*& c0, const ExactChain*& c1, int line, bool final) {
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(c0, c1);
  }
  // Only ends inside the frame are moved, so no line takes more steps than
  // the frame is wide.
  const int limit = g_lines.primaryLimit - 1;
  x0 = std::clamp(x0, 0, limit);
  x1 = std::clamp(x1, 0, limit);
  if (!final) {
    if (c0->flat) {
      const int floor = std::max(c0->flatMin, 0);
      while (x0 > floor && line + SecondaryAt(x0) != c0->flatCoordinate) --x0;
      while (x0 > floor && SecondaryAt(x0 - 1) == SecondaryAt(x0)) --x0;
    }
    if (c1->flat) {
      const int ceiling = std::min(c1->flatMax, limit);
      while (x1 < ceiling && line + SecondaryAt(x1) != c1->flatCoordinate) ++x1;
      while (x1 < ceiling && SecondaryAt(x1 + 1) == SecondaryAt(x1)) ++x1;
    }
  }
  while (x0 <= x1 && OutsideExtent(line, x0)) ++x0;
  while (x1 >= x0 && OutsideExtent(line, x1)) --x1;
  return x0 <= x1;
}

std::int64_t LineStart(int line) {
  return g_lines.xMajor ? std::int64_t{line} * Raster().stride : line;
}

void DrawExactTextureSpan(int x0, int x1, const ExactChain& c0, const ExactChain& c1, int line) {
  if (x1 <= x0) return;
  const std::int64_t n = std::int64_t{x1} - x0 + 1;
  const std::int64_t du = (c1.u - c0.u) / (n - 1);
  const std::int64_t dv = (c1.v - c0.v) / (n - 1);
  std::int64_t u = c0.u;
  std::int64_t v = c0.v;
  std::uint8_t* frame = Raster().frameBuffer;
  const std::int64_t start = LineStart(line);
  for (int x = x0; x <= x1; ++x) {
    const std::uint8_t texel = TexelAt(u, v);
    if (texel != 0) frame[start + g_offset[x]] = texel;
    u += du;
    v += dv;
  }
}

struct ExactSampleRow {
  std::int64_t u0, v0, u1, v1;
};
ExactSampleRow g_exactRow;

void FlushExactBlocks() {
  if (g_blocks.count == 0) return;
  if (g_blocks.maxX >= g_blocks.minX) {
    const int e = g_texture.shift;
    const int first = g_blocks.minX >> e;
    const int count = (g_blocks.maxX >> e) - first + 1;
    const ExactSampleRow& r = g_exactRow;
    const std::int64_t du = (r.u1 - r.u0) / count;
    const std::int64_t dv = (r.v1 - r.v0) / count;
    for (int k = 0; k < count; ++k) g_sampleLine[first + k] = TexelAt(r.u0 + k * du, r.v0 + k * dv);
  }
  const int firstLine = g_blocks.firstRow;
  WriteBlocks([&](int i) { return LineStart(firstLine + i); }, [](int x) { return g_offset[x]; });
}

void ExactRow(const ExactChain& l, const ExactChain& r, int line, bool final) {
  int x0 = static_cast<int>(l.x >> 16);
  int x1 = static_cast<int>(r.x >> 16);
  const ExactChain* c0 = &l;
  const ExactChain* c1 = &r;
  const bool some = TrimDepthLineSpan(x0, x1, c0, c1, line, final);
  if (g_texture.block == 1) {
    if (some) DrawExactTextureSpan(x0, x1, *c0, *c1, line);
    return;
  }
  if (!some) {
    FlushExactBlocks();
    return;
  }
  CollectSpan(line, x0, x1, false);
  g_exactRow = ExactSampleRow{c0->u, c0->v, c1->u, c1->v};
  if (g_blocks.count == g_texture.block || final) FlushExactBlocks();
}

void DrawExact(const TextureFrame& frame, std::uint16_t fx, std::uint16_t fy) {
  BuildDepthLines(frame, fx, fy);
  const RasterState& raster = Raster();
  const int secondaryLimit = g_lines.xMajor ? raster.height : raster.width;
  int lo = INT32_MAX;
  int hi = INT32_MIN;
  for (int i = 0; i < g_count; ++i) {
    Vertex& p = g_vertices[i];
    if (!g_lines.xMajor) std::swap(p.x, p.y);
    p.secondary = p.y;
    lo = std::min(lo, p.y);
    hi = std::max(hi, p.y);
    p.y -= SecondaryAt(p.x);
  }
  g_lines.secondaryMin = std::max(lo, 0);
  g_lines.secondaryMax = std::min(hi, secondaryLimit - 1);
  WalkPolygon<ExactChain>(TopVertex(), NextExactEdge, StepExactChain, EndExactChain, ExactRow);
}

}  // namespace

TexturePlane ChooseTexturePlane(const TextureFrame& f, std::int64_t* determinant) {
  const std::int64_t dxy = std::int64_t{f.a[0]} * f.b[1] - std::int64_t{f.a[1]} * f.b[0];
  const std::int64_t dxz = std::int64_t{f.a[0]} * f.b[2] - std::int64_t{f.a[2]} * f.b[0];
  const std::int64_t dyz = std::int64_t{f.a[1]} * f.b[2] - std::int64_t{f.a[2]} * f.b[1];
  TexturePlane plane = TexturePlane::YZ;
  std::int64_t d = dyz;
  if (std::abs(dxz) > std::abs(d)) {
    plane = TexturePlane::XZ;
    d = dxz;
  }
  if (std::abs(dxy) > std::abs(d)) {
    plane = TexturePlane::XY;
    d = dxy;
  }
  *determinant = d != 0 ? d : 32767;
  return plane;
}

void MapTexturePoint(const TextureMapping& m, std::int32_t x, std::int32_t y, std::int32_t z,
                     std::int32_t* u, std::int32_t* v) {
  const TextureFrame& f = m.frame;
  const std::int64_t d[3] = {static_cast<std::int16_t>(x - f.p0[0]), static_cast<std::int16_t>(y - f.p0[1]),
                             static_cast<std::int16_t>(z - f.p0[2])};
  const std::int32_t* a = f.a;
  const std::int32_t* b = f.b;
  std::int64_t sNum = 0;
  std::int64_t tNum = 0;
  switch (m.plane) {
    case TexturePlane::XY:
      sNum = d[0] * b[1] - d[1] * b[0];
      tNum = d[1] * a[0] - d[0] * a[1];
      break;
    case TexturePlane::XZ:
      sNum = d[0] * b[2] - d[2] * b[0];
      tNum = d[2] * a[0] - d[0] * a[2];
      break;
    case TexturePlane::YZ:
      sNum = d[1] * b[2] - d[2] * b[1];
      tNum = d[2] * a[1] - d[1] * a[2];
      break;
  }
  const std::int64_t det = m.determinant != 0 ? m.determinant : 32767;
  std::int64_t s = sNum * 65536 / det;
  std::int64_t t = tNum * 65536 / det;
  if (!m.wrap) {
    s = std::clamp<std::int64_t>(s, 0, 65535);
    t = std::clamp<std::int64_t>(t, 0, 65535);
  } else {
    // A point on a repeat boundary stays in the texture copy before it.
    if (s != 0 && (s & 0xFFFF) == 0) s -= s > 0 ? 1 : -1;
    if (t != 0 && (t & 0xFFFF) == 0) t -= t > 0 ? 1 : -1;
  }
  if (m.uRepeat != 256) s = (s * m.uRepeat) >> 8;
  if (m.vRepeat != 256) t = (t * m.vRepeat) >> 8;
  *u = Wrap32(s * m.width + std::int64_t{m.width} * (m.uOffset & 0xFF) * 256);
  *v = Wrap32(t * m.height + std::int64_t{m.height} * (m.vOffset & 0xFF) * 256);
}

void QuadraticSteps(std::int32_t a, std::int32_t b, std::int32_t za, std::int32_t zb, std::int32_t n,
                    std::int32_t* f, std::int32_t* g) {
  const std::int64_t diff = std::int64_t{b} - a;
  const std::int64_t zaWhole = za >> 16;
  const std::int64_t zbWhole = zb >> 16;
  // A depth below 1 or no step leaves no ratio to follow: plain linear steps.
  if (n <= 0 || zaWhole == 0) {
    *f = n > 0 ? Wrap32(diff / n) : 0;
    *g = 0;
    return;
  }
  const std::int64_t m = (std::int64_t{n - 1} * zbWhole) / zaWhole + n + 1;
  std::int64_t first = m != 0 ? 2 * diff / m : 0;
  const std::int64_t r = zb / zaWhole;
  std::int64_t second = Wrap32(((r - 65536) * Wrap32(first)) / (std::int64_t{n} * 65536));
  if (second == 0) first = diff / n;
  *f = Wrap32(first);
  *g = Wrap32(second);
}

void DrawTexturedPolygon(const std::uint8_t* descriptor, std::size_t descriptorLength,
                         const std::uint8_t* polygon, std::size_t polygonLength, int n) {
  RasterState& raster = Raster();
  if (descriptor == nullptr || polygon == nullptr || raster.frameBuffer == nullptr) return;
  if (n < 3 || n > TEXTURE_MAX_POINTS) return;
  const std::size_t pointSize = raster.pointSize;
  if (polygonLength < 6 + static_cast<std::size_t>(n) * pointSize) return;
  if (descriptorLength < 6 + TEXTURE_DESCRIPTOR_HEAD + 6 * static_cast<std::size_t>(n)) return;
  const std::uint8_t* d = descriptor + 6;
  Texture& t = g_texture;
  t.width = ReadU16LE(d + kWidth);
  t.height = ReadU16LE(d + kHeight);
  t.count = t.width * t.height;
  const std::uint32_t texels = ReadU32LE(d + kTexels);
  // Texels are read only from an image the rasteriser knows to hold them.
  if (texels == 0 || t.count == 0 || !RasterKnownImage(texels, static_cast<std::uint32_t>(t.count))) return;
  t.texels = static_cast<const std::uint8_t*>(PointerFrom32(texels));
  const std::int16_t shift = ReadI16LE(d + kBlockShift);
  t.shift = shift >= 0 && shift <= 3 ? shift : 3;
  t.block = 1 << t.shift;
  ClearBlocks();

  TextureMapping m{};
  m.width = static_cast<std::int32_t>(t.width);
  m.height = static_cast<std::int32_t>(t.height);
  m.uRepeat = ReadI16LE(d + kURepeat);
  m.vRepeat = ReadI16LE(d + kVRepeat);
  m.uOffset = ReadU16LE(d + kUOffset);
  m.vOffset = ReadU16LE(d + kVOffset);
  const auto sum16 = [](std::int32_t repeat, std::uint16_t offset) {
    return static_cast<std::uint16_t>(repeat + offset);
  };
  m.wrap = !(m.uRepeat >= 0 && m.vRepeat >= 0 && sum16(m.uRepeat, m.uOffset) <= 256 &&
             sum16(m.vRepeat, m.vOffset) <= 256);
  t.wrap = m.wrap;
  for (int i = 0; i < 3; ++i) {
    const std::int16_t p0 = ReadI16LE(d + kP0 + 2 * i);
    const std::int16_t p1 = ReadI16LE(d + kP1 + 2 * i);
    const std::int16_t p2 = ReadI16LE(d + kP2 + 2 * i);
    m.frame.p0[i] = p0;
    m.frame.a[i] = static_cast<std::int16_t>(p2 - p1);
    m.frame.b[i] = static_cast<std::int16_t>(p1 - p0);
  }
  m.plane = ChooseTexturePlane(m.frame, &m.determinant);

  g_count = n;
  for (int k = 0; k < n; ++k) {
    const std::uint8_t* screen = polygon + 6 + static_cast<std::size_t>(k) * pointSize;
    const std::uint8_t* space = d + TEXTURE_DESCRIPTOR_HEAD + 6 * static_cast<std::size_t>(k);
    Vertex& p = g_vertices[k];
    p.x = ReadI16LE(screen);
    p.y = ReadI16LE(screen + 2);
    p.depth = ReadI16LE(space + 4);
    std::int32_t u = 0;
    std::int32_t v = 0;
    MapTexturePoint(m, ReadI16LE(space), ReadI16LE(space + 2), ReadI16LE(space + 4), &u, &v);
    p.u = u;
    p.v = v;
    p.secondary = p.y;
  }
  const bool fitsTables = raster.width <= TEXTURE_MAX_FRAME && raster.height <= TEXTURE_MAX_FRAME;
  if ((raster.listOptions & LIST_OPTION_APPROXIMATE_TEXTURES) != 0 || !fitsTables) {
    DrawApproximate();
  } else {
    DrawExact(m.frame, ReadU16LE(d + kFx), ReadU16LE(d + kFy));
  }
}
