// Spans, lines, rectangles and polygons.
#include <algorithm>
#include <climits>
#include <cstring>

#include "drivers/raster/raster.h"
#include "drivers/raster/raster_internal.h"
#include "drivers/raster/texture_mapper.h"
#include "little_endian.h"
#include "platform/address_space.h"

namespace {

RasterState g_state;
DriverDescriptor g_raster_descriptor{DRIVER_STATUS_OK, 0, "Raster", ""};
RasterModeRecord g_mode{};

struct Point {
  int x;
  int y;
};

// Points follow the 6-byte head at a stride of pointSize, of which the first 4 bytes are read
// here. Nothing is bounded in this function: the caller must have checked that the entry holds
// point i.
Point PointAt(const std::uint8_t* entry, int i) {
  const std::uint8_t* p = entry + 6 + static_cast<std::size_t>(i) * g_state.pointSize;
  return Point{ReadI16LE(p), ReadI16LE(p + 2)};
}

// The group's rows as the span table can hold them.
int LastSpanRow() { return std::min<int>(g_state.height, SPAN_LINES) - 1; }

// Fills the pairs of one span row and empties it. A lone point at the end of
// a row (an odd count) is one pixel.
void FillSpanRow(int y, SpanRow& row, const std::uint8_t* entry) {
  // The count may come from a caller's span list, so it is cut to what the row can hold. Sorted
  // values 10, 20, 30, 40 fill 10 to 20 and 30 to 40.
  int count = std::min<int>(row.count, SPAN_ROW_VALUES);
  for (int i = 0; i < count; i += 2) FillRow(y, row.x[i], i + 1 < count ? row.x[i + 1] : row.x[i], entry);
  row.count = 0;
}

// Keeps the row sorted, which the pairing in FillSpanRow relies on. When widening, a row that
// already has two values is only stretched: 10, 20 with 25 becomes 10, 25, and 15 changes nothing.
// Otherwise the value is inserted, or dropped if the row is full. The row y must already be
// clipped to the span table.
void AddSpanPoint(int y, int x, bool widen) {
  SpanRow& row = g_state.spanRows[y];
  auto value = static_cast<std::int16_t>(std::clamp(x, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
  if (widen && row.count >= 2) {
    row.x[0] = std::min(row.x[0], value);
    row.x[1] = std::max(row.x[1], value);
    return;
  }
  if (row.count >= SPAN_ROW_VALUES) return;
  int at = row.count;
  for (; at > 0 && row.x[at - 1] > value; --at) row.x[at] = row.x[at - 1];
  row.x[at] = value;
  ++row.count;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Collects the polygon's crossings into the span table and, unless the entry
// keeps the group open, fills the group.
void MergedFill(const std::uint8_t* entry, int n, std::uint8_t flags, const std::uint8_t* colour) {
  // The first polygon of a group empties the table and resets the row range; later ones add to
  // what has been collected.
  if (!g_state.pending) {
    for (SpanRow& row : g_state.spanRows) row.count = 0;
    g_state.groupTop = INT_MAX;
    g_state.groupBottom = INT_MIN;
  }
  // Polygons that keep the group open merge into one span per row, while the closing one adds
  // separate crossings. A kept span 10 to 50 closed by a polygon crossing at 20 and 30 gives 10,
  // 20, 30, 50, which leaves a hole between 20 and 30.
  const bool widen = (flags & POLYGON_KEEP_SPANS) != 0;
  const int last = LastSpanRow();
  int minY = INT_MAX, maxY = INT_MIN, minX = INT_MAX, maxX = INT_MIN;
  for (int i = 0; i < n; ++i) {
    Point p = PointAt(entry, i);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  // A flat polygon has no sloped edge to follow, so its whole extent becomes one span.
  if (minY == maxY) {
    if (minY >= 0 && minY <= last) {
      AddSpanPoint(minY, minX, widen);
      AddSpanPoint(minY, maxX, widen);
    }
  } else {
    // Edges cross the rows strictly between their ends.
    for (int i = 0; i < n; ++i) {
      Point a = PointAt(entry, i);
      Point b = PointAt(entry, (i + 1) % n);
      if (a.y == b.y) continue;
      // Edges are taken downwards, so two polygons sharing an edge get the same crossings
      // whichever way each one walks it.
      if (a.y > b.y) std::swap(a, b);
      // 16.16 fixed point, in 64 bits because a 16-bit co-ordinate difference times 65536
      // overflows an int. From (0,0) to (10,4) the step is 2.5, and rows 1 to 3 cross at 2, 5 and
      // 7.
      const std::int64_t step = (static_cast<std::int64_t>(b.x - a.x) * 65536) / (b.y - a.y);
      const int from = std::max(a.y + 1, 0);
      const int to = std::min(b.y - 1, last);
      for (int y = from; y <= to; ++y) {
        std::int64_t x = static_cast<std::int64_t>(a.x) * 65536 + step * (y - a.y);
        AddSpanPoint(y, static_cast<int>(x >> 16), widen);
      }
    }
    // Vertices: the y direction of the nearest sloped edge before and after
    // each. A vertex adds its own point once; inside a horizontal run that
    // keeps the direction only the run's first vertex does.
    int dirBefore = 0;
    // Searches backwards from the edge that closes the outline. The polygon is not flat here, so a
    // sloped edge is found.
    for (int k = n - 1; k >= 0 && dirBefore == 0; --k) {
      dirBefore = Sign(PointAt(entry, (k + 1) % n).y - PointAt(entry, k).y);
    }
    for (int i = 0; i < n; ++i) {
      Point p = PointAt(entry, i);
      Point prev = PointAt(entry, (i + n - 1) % n);
      int dirAfter = 0;
      for (int k = 0; k < n && dirAfter == 0; ++k) {
        dirAfter = Sign(PointAt(entry, (i + k + 1) % n).y - PointAt(entry, (i + k) % n).y);
      }
      // On a ledge from (10,4) to (20,4) between two falling edges only x = 10 is added, so the
      // outline counts as one crossing. At a flat top the direction turns, and both ends are
      // added.
      bool insideRun = prev.y == p.y && dirBefore == dirAfter;
      if (!insideRun && p.y >= 0 && p.y <= last) AddSpanPoint(p.y, p.x, widen);
      // A horizontal edge leaves the direction alone, so it carries across the whole run.
      if (int s = Sign(PointAt(entry, (i + 1) % n).y - p.y); s != 0) dirBefore = s;
    }
  }
  g_state.groupTop = std::min(g_state.groupTop, minY);
  g_state.groupBottom = std::max(g_state.groupBottom, maxY);
  // Nothing is drawn while the group stays open. The polygon that closes it supplies the colour
  // for all of its rows.
  if (widen) {
    g_state.pending = true;
    return;
  }
  const int top = std::max(g_state.groupTop, 0);
  const int bottom = std::min(g_state.groupBottom, last);
  for (int y = top; y <= bottom; ++y) FillSpanRow(y, g_state.spanRows[y], colour);
  g_state.pending = false;
}

// One chain of the convex filler: walks the outline from the top vertex in
// one direction, edge by edge downwards.
struct Chain {
  // The vertex the chain is heading for, once NextEdge has succeeded.
  int index;
  int dir;
  // Edges taken so far, flat ones included; it stops a chain after one full round.
  int walked = 0;
  int x = 0;  // 8.8 fixed point
  int step = 0;
  // Rows left before the current edge reaches its lower vertex.
  int remaining = 0;
};

// Moves the chain to its next falling edge, passing over flat ones. False means that the outline
// turns upwards or is used up, so index then stands on a bottom vertex.
bool NextEdge(Chain& c, const std::uint8_t* entry, int n, bool first) {
  while (c.walked < n) {
    int to = (c.index + c.dir + n) % n;
    Point a = PointAt(entry, c.index);
    Point b = PointAt(entry, to);
    if (b.y < a.y) return false;
    ++c.walked;
    c.index = to;
    if (b.y == a.y) continue;
    // The divisor counts the rows with both ends included. From (0,0) to (10,4) the step is 2560 /
    // 5 = 512, or 2 pixels, so a first edge starts at x = 2 and goes on to 4, 6 and 8; the last
    // row then takes the vertex at 10. Later edges start half a step in.
    c.step = b.x == a.x ? 0 : (b.x - a.x) * 256 / (b.y - a.y + 1);
    c.x = a.x * 256 + (first ? c.step : c.step / 2);
    c.remaining = b.y - a.y;
    return true;
  }
  return false;
}

// Fills the rows between two chains that leave the top vertex in opposite directions. A chain ends
// at its first rising edge, so the outline must fall once and rise once. Which chain is really on
// the left depends on the winding, and FillRow puts the ends in order.
void ConvexFill(const std::uint8_t* entry, int n, const std::uint8_t* colour) {
  int top = 0, minY = INT_MAX, maxY = INT_MIN, minX = INT_MAX, maxX = INT_MIN;
  for (int i = 0; i < n; ++i) {
    Point p = PointAt(entry, i);
    if (p.y < minY) {
      minY = p.y;
      top = i;
    }
    maxY = std::max(maxY, p.y);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  if (minY == maxY) {
    FillRow(minY, minX, maxX, colour);
    return;
  }
  Chain left{top, -1};
  Chain right{top, 1};
  if (!NextEdge(left, entry, n, true) || !NextEdge(right, entry, n, true)) return;
  int y = minY;
  for (int rows = 0; rows <= maxY - minY; ++rows) {
    FillRow(y, left.x >> 8, right.x >> 8, colour);
    // Rows above the frame are still walked, because the chains must advance through them; below
    // the frame nothing more can show.
    if (++y >= g_state.height) return;
    bool bottom = false;
    for (Chain* c : {&left, &right}) {
      if (--c->remaining > 0) {
        c->x += c->step;
      } else if (!NextEdge(*c, entry, n, false)) {
        // If a flat bottom edge follows, each chain has crossed to its far end, so the two ends
        // are exchanged and the last row still spans the whole edge.
        c->x = PointAt(entry, c->index).x * 256;
        bottom = true;
      }
    }
    if (bottom) {
      FillRow(y, left.x >> 8, right.x >> 8, colour);
      return;
    }
  }
}

// Accepts outlines that start with a vertical or a horizontal edge. In both cases points 0 and 2
// are opposite corners, which the caller uses for the fill.
bool IsAxisRectangle(const std::uint8_t* entry) {
  Point p[4];
  for (int i = 0; i < 4; ++i) p[i] = PointAt(entry, i);
  return (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y) ||
         (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x);
}

}  // namespace

RasterState& Raster() { return g_state; }

const std::uint8_t* ColourEntry(std::uint8_t colour) {
  return g_state.currentTable + static_cast<std::size_t>(colour) * COLOUR_ENTRY_SIZE;
}

// No mask byte set and four equal colours: the pattern does not depend on position, so a row can
// be filled with memset.
bool IsSolidEntry(const std::uint8_t* e) {
  return ReadU32LE(e + 4) == 0 && e[0] == e[1] && e[0] == e[2] && e[0] == e[3];
}

bool IsHiddenEntry(const std::uint8_t* e) { return ReadU32LE(e + 4) == 0xFFFFFFFFu; }

// Both ends are inclusive and may come in either order. They are sorted before clipping: in a
// frame 320 wide, 330 and -5 become 0 to 319. Without a frame buffer nothing is drawn.
void FillRow(int y, int x0, int x1, const std::uint8_t* entry) {
  if (g_state.frameBuffer == nullptr || y < 0 || y >= g_state.height) return;
  if (x0 > x1) std::swap(x0, x1);
  x0 = std::max(x0, 0);
  x1 = std::min(x1, g_state.width - 1);
  if (x0 > x1) return;
  std::uint8_t* row = g_state.frameBuffer + static_cast<std::size_t>(y) * g_state.stride;
  if (IsSolidEntry(entry)) {
    std::memset(row + x0, entry[0], static_cast<std::size_t>(x1 - x0 + 1));
    return;
  }
  // Row 3 is odd, so half is 2: colours come from bytes 2 and 3, masks from bytes 6 and 7.
  const int half = (y & 1) * 2;
  const std::uint8_t colour[2] = {entry[half], entry[half + 1]};
  const std::uint8_t mask[2] = {entry[4 + half], entry[5 + half]};
  if (mask[0] == 0xFF && mask[1] == 0xFF) return;
  for (int x = x0; x <= x1; ++x) {
    if (mask[x & 1] == 0) row[x] = colour[x & 1];
  }
}

void PlotPixel(int x, int y, bool evenPair, const std::uint8_t* entry) {
  if (g_state.frameBuffer == nullptr || x < 0 || y < 0 || x >= g_state.width || y >= g_state.height) return;
  std::size_t offset = static_cast<std::size_t>(y) * g_state.stride + static_cast<std::size_t>(x);
  int byte = (evenPair ? 0 : 2) + static_cast<int>(offset & 1);
  if (entry[4 + byte] == 0) g_state.frameBuffer[offset] = entry[byte];
}

// Steps along the longer axis and moves the other when the error runs below zero, drawing both end
// points. From (0,0) to (4,2) the error starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1),
// (4,2). Clipping is left to PlotPixel, so a line partly outside keeps its slope.
void DrawLineWith(int x0, int y0, int x1, int y1, const std::uint8_t* entry) {
  const int adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
  const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  const int major = std::max(adx, ady);
  int error = major / 2;
  bool parity = (y0 & 1) != 0;
  int x = x0, y = y0;
  for (int i = 0; i <= major; ++i) {
    PlotPixel(x, y, parity, entry);
    if (adx >= ady) {
      x += sx;
      error -= ady;
      if (error < 0) {
        error += adx;
        y += sy;
        parity = !parity;
      }
    } else {
      y += sy;
      parity = !parity;
      error -= adx;
      if (error < 0) {
        error += ady;
        x += sx;
      }
    }
  }
}

DriverWord RasterInit(const DriverInitRecord* record) {
  if (record != nullptr) RasterInitScreen(static_cast<const DisplayScreenRecord*>(PointerFrom32(record->settings)));
  return reinterpret_cast<DriverWord>(&g_raster_descriptor);
}

void RasterInitScreen(const DisplayScreenRecord* screen) {
  if (screen == nullptr) return;
  const ScreenDescription& v = screen->viewer;
  g_state.fontBank = static_cast<const std::uint8_t*>(PointerFrom32(v.fontRecords));
  g_state.allocator = reinterpret_cast<RasterReallocate>(PointerFrom32(v.reallocate));
  // The font bank and allocator are already taken at this point; an existing frame stays in use.
  if (screen->frameBuffer == 0 || screen->secondBuffer == 0) return;
  g_state.frameBuffer = static_cast<std::uint8_t*>(PointerFrom32(screen->frameBuffer));
  g_state.width = screen->width;
  g_state.height = screen->height;
  g_state.stride = screen->width;
  // The frame's size follows from its shape, so no field of the record can
  // make a write reach past the buffer.
  g_state.frameSize = static_cast<std::uint32_t>(screen->width) * screen->height;
  // One work area serves every later initialisation.
  if (g_state.allocator != nullptr) {
    // The first call passes a null block. If the allocator answers null, the former area is kept.
    void* area = g_state.allocator(g_state.workArea, RASTER_WORK_AREA_SIZE);
    if (area != nullptr) g_state.workArea = static_cast<std::uint8_t*>(area);
  }
  const auto* palette = static_cast<const std::uint8_t*>(PointerFrom32(v.palette));
  if (palette != nullptr && v.firstPaletteIndex < 256) {
    // Starting at index 250, a count of 20 is cut to 6, so the copy ends with the palette.
    int count = std::min<int>(v.paletteCount, 256 - v.firstPaletteIndex);
    std::memcpy(g_state.palette + 3 * v.firstPaletteIndex, palette, static_cast<std::size_t>(count) * 3);
  }
  const auto* table = static_cast<const std::uint8_t*>(PointerFrom32(v.colourTable));
  // Reads all 256 entries, 2048 bytes, so the caller's table must be complete. Without one the
  // previous table stays.
  if (table != nullptr) std::memcpy(g_state.colourTable, table, sizeof g_state.colourTable);
  // The plain table maps each index to itself without masks: entry 7 is 7, 7, 7, 7, 0, 0, 0, 0.
  for (int i = 0; i < 256; ++i) {
    std::uint8_t* e = g_state.plainTable + i * COLOUR_ENTRY_SIZE;
    std::memset(e, i, 4);
    std::memset(e + 4, 0, 4);
  }
  g_state.currentTable = g_state.colourTable;
  // The descriptor is a pointer into an earlier entry and an open group belongs to the previous
  // frame; neither may carry over.
  g_state.texture = nullptr;
  g_state.pending = false;
  g_state.countdown = 0;
}

// The null frame buffer is what FillRow and PlotPixel test for. Palette, colour tables, font bank
// and work area survive.
void RasterDetach() {
  g_state.frameBuffer = nullptr;
  g_state.width = g_state.height = 0;
  g_state.stride = g_state.frameSize = 0;
  g_state.pending = false;
  g_state.texture = nullptr;
}

RasterModeRecord* RasterSetMode(const DisplayModeRequest* request) {
  if (request != nullptr) {
    // A point is at least its two co-ordinates.
    g_state.pointSize = std::max<std::uint16_t>(request->pointSize, 4);
    g_state.currentTable = (request->flags & 1) != 0 ? g_state.plainTable : g_state.colourTable;
    SetFrameSaveEntry();
  }
  // The answer is one static record, overwritten by the next call.
  g_mode = RasterModeRecord{g_state.width, g_state.height};
  return &g_mode;
}

// Rows outside the frame are neither drawn nor read.
void RasterFillSpans(SpanList* spans) {
  if (spans == nullptr || spans->lineCount == 0) return;
  const std::uint8_t* entry = ColourEntry(spans->colour);
  // The end is clipped to the span table as well as the frame. FillSpanRow empties the rows it
  // draws, so the caller must fill the list again before the next call.
  const int end = std::min({spans->firstLine + spans->lineCount, static_cast<int>(g_state.height), SPAN_LINES});
  for (int y = spans->firstLine; y < end; ++y) FillSpanRow(y, spans->rows[y], entry);
}

void RasterDrawLine(const LineRequest* request) {
  if (request == nullptr) return;
  DrawLineWith(request->x0, request->y0, request->x1, request->y1, ColourEntry(request->colour));
}

void RasterFillRectangle(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  const std::uint8_t* entry = ColourEntry(colour);
  // Rows are clipped here to keep the loop short; FillRow clips the columns.
  int top = std::max(std::min(y0, y1), 0);
  int bottom = std::min(std::max(y0, y1), g_state.height - 1);
  for (int y = top; y <= bottom; ++y) FillRow(y, x0, x1, entry);
}

void RasterDrawPolygon(const std::uint8_t* entry, std::size_t length) {
  if (entry == nullptr || length < 6) return;
  const std::uint8_t flags = entry[2];
  const std::uint8_t* colour = ColourEntry(entry[3]);
  const int n = ReadU16LE(entry + 4) & 0x7FFF;
  // This check covers every PointAt call below: four points of 4 bytes need 22 bytes.
  if (6 + static_cast<std::size_t>(n) * g_state.pointSize > length) return;
  if ((flags & POLYGON_TEXTURE_DESCRIPTOR) != 0) {
    // Only the pointer is kept, so the entry must stay readable until the polygon that uses it has
    // been drawn.
    g_state.texture = entry;
    g_state.textureLength = 6 + static_cast<std::size_t>(n) * g_state.pointSize;
    return;
  }
  if (n == 0) return;
  if (n == 1) {
    Point p = PointAt(entry, 0);
    // A single point takes the entry's first colour and ignores its masks.
    std::uint8_t solid[COLOUR_ENTRY_SIZE] = {colour[0], colour[0], colour[0], colour[0], 0, 0, 0, 0};
    FillRow(p.y, p.x, p.x, solid);
    g_state.texture = nullptr;
    return;
  }
  if (n == 2) {
    Point a = PointAt(entry, 0), b = PointAt(entry, 1);
    DrawLineWith(a.x, a.y, b.x, b.y, colour);
    g_state.texture = nullptr;
    return;
  }
  if (g_state.texture != nullptr) {
    const std::uint8_t* descriptor = g_state.texture;
    // A descriptor serves one polygon, so it is forgotten before drawing; points and lines use it
    // up too.
    g_state.texture = nullptr;
    DrawTexturedPolygon(descriptor, g_state.textureLength, entry, length, n);
    return;
  }
  if (IsHiddenEntry(colour)) return;
  // An open group also takes polygons without the flag, since such a polygon is what closes and
  // draws it.
  if ((flags & POLYGON_KEEP_SPANS) != 0 || g_state.pending) {
    MergedFill(entry, n, flags, colour);
  } else if (n == 4 && IsAxisRectangle(entry)) {
    Point a = PointAt(entry, 0), b = PointAt(entry, 2);
    int top = std::max(std::min(a.y, b.y), 0), bottom = std::min(std::max(a.y, b.y), g_state.height - 1);
    for (int y = top; y <= bottom; ++y) FillRow(y, a.x, b.x, colour);
  } else {
    ConvexFill(entry, n, colour);
  }
}
