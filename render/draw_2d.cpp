// The viewer's 2-D drawing primitives and the queued forms of texts and
// rectangles.
#include "render/draw_2d.h"

#include <algorithm>
#include <cstring>

#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/view_sources.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"


namespace {

constexpr int kMostPolygonPoints = 63;
constexpr std::int16_t kRatioOne = 32767;

// Static work areas: one of each, reused by every call.
TextDrawParams g_text_request;
char g_text_copy[1024];  // a text whose address does not fit a request field
LineRequest g_line_request;
std::int16_t g_edges[2 * kMostPolygonPoints + 1][2];
// A polygon entry of up to four points of the largest point size.
std::uint8_t g_work_entry[sizeof(PolygonEntry) + 4 * POLYGON_POINT_SIZE_MAX];

// The clip window of the fill in progress: x0, x1, y0, y1.
struct ClipWindow {
  std::int32_t x0, x1, y0, y1;
};
ClipWindow g_clip{0, 0, 0, 0};

// The view's clip window from the camera; without one, the current display.
ClipWindow ViewClipWindow() {
  ViewCamera camera;
  if (ReadViewCamera(&camera)) return ClipWindow{camera.winleft, camera.winright, camera.wintop, camera.winbottom};
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  if (mode == nullptr) return ClipWindow{0, -1, 0, -1};
  return ClipWindow{0, mode->width - 1, 0, mode->height - 1};
}

// A point's fields as far as the point size holds them.
struct EntryPoint {
  std::int16_t x, y;
  std::uint8_t attribute;
  std::uint32_t depth;
};
EntryPoint PointOf(const std::uint8_t* entry, int i) {
  const std::uint8_t* p = entry + sizeof(PolygonEntry) + static_cast<std::size_t>(i) * PolygonPointSize;
  EntryPoint point{ReadI16LE(p), ReadI16LE(p + 2), POINT_NO_ATTRIBUTE, 0};
  if (PolygonPointSize >= 5) point.attribute = p[4];
  if (PolygonPointSize >= 10) point.depth = ReadU32LE(p + 6);
  return point;
}

int PointCount(const std::uint8_t* entry) { return ReadU16LE(entry + 4) & POLYGON_COUNT_MASK; }

// Writes point i of a work entry: x, y, then attribute 255 and depth 0 where
// the point size has room.
void PutWorkPoint(std::uint8_t* entry, int i, std::int16_t x, std::int16_t y) {
  std::uint8_t* p = entry + sizeof(PolygonEntry) + static_cast<std::size_t>(i) * PolygonPointSize;
  std::memset(p, 0, static_cast<std::size_t>(PolygonPointSize));
  WriteU16LE(p, static_cast<std::uint16_t>(x));
  WriteU16LE(p + 2, static_cast<std::uint16_t>(y));
  if (PolygonPointSize >= 5) p[4] = POINT_NO_ATTRIBUTE;
}

void PutWorkHead(std::uint8_t* entry, std::uint8_t flags, std::uint8_t colour, int count) {
  WriteU16LE(entry, 0);
  entry[2] = flags;
  entry[3] = colour;
  WriteU16LE(entry + 4, static_cast<std::uint16_t>(count));
}

// A four-point entry of a rectangle's corners, for a display that fills
// polygons itself.
const std::uint8_t* RectangleEntryOf(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1,
                                     std::uint8_t colour) {
  PutWorkHead(g_work_entry, 0, colour, 4);
  PutWorkPoint(g_work_entry, 0, x0, y0);
  PutWorkPoint(g_work_entry, 1, x0, y1);
  PutWorkPoint(g_work_entry, 2, x1, y1);
  PutWorkPoint(g_work_entry, 3, x1, y0);
  return g_work_entry;
}

void AddSpanPointClipped(std::int32_t x, std::int32_t y) {
  if (y < g_clip.y0 || y > g_clip.y1 || y < 0 || y >= SPAN_LINES) return;
  x = std::clamp(x, g_clip.x0, std::max(g_clip.x0, g_clip.x1));
  SpanRow& row = SharedSpanList.rows[y];
  if (row.count >= SPAN_ROW_VALUES) return;  // a full row takes no more
  int at = row.count;
  while (at > 0 && row.x[at - 1] > x) {
    row.x[at] = row.x[at - 1];
    --at;
  }
  row.x[at] = static_cast<std::int16_t>(x);
  ++row.count;
}

// The pending range before a fill: its first and last line, or empty.
void PendingRange(std::int32_t* top, std::int32_t* bottom) {
  if (SharedSpanList.lineCount != 0) {
    *top = SharedSpanList.firstLine;
    *bottom = SharedSpanList.firstLine + SharedSpanList.lineCount - 1;
  } else {
    *top = 32767;
    *bottom = -32768;
  }
}

void ClearRows(std::int32_t first, std::int32_t count) {
  for (std::int32_t y = std::max(first, 0); y < first + count && y < SPAN_LINES; ++y) SharedSpanList.rows[y].count = 0;
}

// Hands the span list to the current display's span fill and empties it.
void SendSpans() {
  CallCurrentDisplay(DISPLAY_SLOT_FILL_SPANS, &SharedSpanList);
  // The driver clears the rows it fills; a driver that does not must not
  // leave them for the next fill.
  ClearRows(SharedSpanList.firstLine, SharedSpanList.lineCount);
  SharedSpanList.lineCount = 0;
}

// Ends a software fill: the range clamped to the span lines, then drawn, or
// kept pending when the entry asks for that.
void FinishFill(const std::uint8_t* entry, std::int32_t top, std::int32_t bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, SPAN_LINES - 1);
  if (top > bottom) {
    ClearRows(SharedSpanList.firstLine, SharedSpanList.lineCount);
    SharedSpanList.lineCount = 0;
    return;
  }
  SharedSpanList.firstLine = static_cast<std::uint16_t>(top);
  SharedSpanList.lineCount = static_cast<std::uint16_t>(bottom - top + 1);
  SharedSpanList.colour = entry[3];
  SharedSpanList.attribute = PointCount(entry) > 0 ? PointOf(entry, 0).attribute : POINT_NO_ATTRIBUTE;
  SharedSpanList.zero = 0;
  if ((entry[2] & POLYGON_KEEP_SPANS) == 0) SendSpans();
}

// One side of a polygon's outline, walked down line by line.
struct EdgeWalker {
  int vertex;           // where the current edge starts (edge table index)
  int step;             // +1 forward, -1 backward
  std::int32_t x = 0;   // 1/256 pixel
  std::int32_t dx = 0;
  std::int32_t endY = 0;
  bool started = false;

  // Takes the next edge whose far end lies below line y, stopping where the
  // other walker stands. False when the outline is used up.
  bool Take(std::int32_t y, int limit, bool* horizontal) {
    while (step > 0 ? vertex < limit : vertex > limit) {
      int next = vertex + step;
      std::int32_t y0 = g_edges[vertex][1], y1 = g_edges[next][1];
      if (y1 > y) {
        std::int32_t x0 = g_edges[vertex][0], x1 = g_edges[next][0];
        dx = ((x1 - x0) * 256) / (y1 - y0);
        x = x0 * 256 + ((dx + 256) >> 1);
        endY = y1;
        started = true;
        return true;
      }
      if (y0 == y1 && y1 == y) *horizontal = true;
      vertex = next;
    }
    return false;
  }
};

}  // namespace

int CurrentDisplayIndex() { return CurrentDriverIndex[DRIVER_CLASS_DISPLAY]; }

const DisplayModeRecord* CurrentDisplayModeRecord() {
  int index = CurrentDisplayIndex();
  return index >= 0 && index < DRIVERS_PER_CLASS ? DisplayRecords[index] : nullptr;
}

void CurrentDisplaySize(std::int32_t* w, std::int32_t* h) {
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  *w = mode != nullptr ? mode->width : 0;
  *h = mode != nullptr ? mode->height : 0;
}

std::uint32_t CurrentDisplayFlags() {
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  return mode != nullptr ? mode->flags : 0;
}

DriverWord CallCurrentDisplay(int slot, const void* request) {
  return CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDisplayIndex(), slot, reinterpret_cast<DriverWord>(request));
}

void DiscardPendingSpans() {
  ClearRows(SharedSpanList.firstLine, SharedSpanList.lineCount);
  SharedSpanList.lineCount = 0;
}

void FillSpanRows(std::int32_t y0, std::int32_t y1, std::int16_t x0, std::int16_t x1, std::uint8_t colour) {
  DiscardPendingSpans();
  y0 = std::max(y0, 0);
  y1 = std::min(y1, SPAN_LINES - 1);
  if (y0 > y1) return;
  for (std::int32_t y = y0; y <= y1; ++y) {
    SpanRow& row = SharedSpanList.rows[y];
    row.count = 2;
    row.x[0] = x0;
    row.x[1] = x1;
  }
  SharedSpanList.firstLine = static_cast<std::uint16_t>(y0);
  SharedSpanList.lineCount = static_cast<std::uint16_t>(y1 - y0 + 1);
  SharedSpanList.colour = colour;
  SharedSpanList.attribute = POINT_NO_ATTRIBUTE;
  SharedSpanList.zero = 0;
  SendSpans();
}

const TextExtent* DrawText(std::int16_t x, std::int16_t y, std::uint8_t colour, std::uint8_t background,
                           std::uint16_t font, std::int16_t limit, std::uint16_t alignment,
                           std::uint8_t flags, const char* text) {
  std::uint32_t address = 0;
  if (!TryAddress32(text, &address)) {
    // The request holds a 32-bit address: a text beyond it is drawn from a
    // copy in the viewer's own data.
    std::size_t n = strnlen(text, sizeof g_text_copy - 1);
    std::memcpy(g_text_copy, text, n);
    g_text_copy[n] = 0;
    address = Address32(g_text_copy);
  }
  g_text_request = TextDrawParams{x, y, alignment, font, limit, background, colour, address, flags};
  if ((flags & TEXT_POINTER_HOOKS) != 0) LeavePointerHook();
  DriverWord extent = CallCurrentDisplay(DISPLAY_SLOT_DRAW_TEXT, &g_text_request);
  if ((flags & TEXT_POINTER_HOOKS) != 0) EnterPointerHook();
  return reinterpret_cast<const TextExtent*>(extent);
}

void QueueText(std::int16_t x, std::int16_t y, std::uint8_t colour, std::uint8_t background,
               std::uint16_t font, std::int16_t limit, std::uint16_t alignment, std::uint8_t flags,
               const char* text) {
  std::uint32_t address = 0;
  if (!TryAddress32(text, &address)) address = 0;  // the copied characters are what is drawn
  TextDrawParams request{x, y, alignment, font, limit, background, colour, address, flags};
  AddTextCommand(request, text, 0, FRAME_LIST);
}

void DrawPolygonRecord(const std::uint8_t* entry) {
  std::uint16_t countWord = ReadU16LE(entry + 4);
  int n = countWord & POLYGON_COUNT_MASK;
  if ((countWord & POLYGON_SKIP_MARK) != 0) --PolygonSkipCounter;
  if (PolygonSkipCounter > 0) return;
  if ((entry[2] & POLYGON_CURVED) != 0) {
    if (n == 2) {
      EntryPoint centre = PointOf(entry, 0);
      EntryPoint axis = PointOf(entry, 1);
      PutWorkHead(g_work_entry, entry[2], entry[3], 3);
      PutWorkPoint(g_work_entry, 0, centre.x, centre.y);
      PutWorkPoint(g_work_entry, 1, centre.x, static_cast<std::int16_t>(centre.y - axis.x));
      PutWorkPoint(g_work_entry, 2, kRatioOne, 0);
      // The spans of the disc take the centre's attribute.
      if (PolygonPointSize >= 5) g_work_entry[sizeof(PolygonEntry) + 4] = centre.attribute;
      FillEllipse(g_work_entry);
    } else if (n == 3) {
      FillEllipse(entry);
    } else {
      FillPolygon(entry);
    }
    return;
  }
  if (n == 0) return;
  if (n <= 2) {
    EntryPoint first = PointOf(entry, 0);
    EntryPoint last = PointOf(entry, n - 1);
    g_line_request = LineRequest{first.x, first.y, first.depth, last.x, last.y, last.depth, entry[3], first.attribute};
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_LINE, &g_line_request);
    return;
  }
  FillPolygon(entry);
}

void FillPolygon(const std::uint8_t* entry) {
  if ((CurrentDisplayFlags() & DISPLAY_MODE_DRAWS_POLYGONS) != 0) {
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_POLYGON, entry);
    return;
  }
  g_clip = ViewClipWindow();
  std::int32_t top, bottom;
  PendingRange(&top, &bottom);
  int n = std::min(PointCount(entry), kMostPolygonPoints);
  if (n < 1) return;
  int topVertex = 0;
  for (int i = 0; i < n; ++i) {
    EntryPoint p = PointOf(entry, i);
    g_edges[i][0] = g_edges[i + n][0] = p.x;
    g_edges[i][1] = g_edges[i + n][1] = p.y;
    if (p.y < g_edges[topVertex][1]) topVertex = i;
  }
  std::int32_t y = g_edges[topVertex][1];
  top = std::min(top, y);

  EdgeWalker left{topVertex, +1};
  EdgeWalker right{topVertex + n, -1};
  bool horizontal = false;
  bool leftOn = left.Take(y, right.vertex, &horizontal);
  bool rightOn = leftOn && right.Take(y, left.vertex, &horizontal);
  std::int32_t last = -32768;
  while (leftOn && rightOn) {
    horizontal = false;
    if (y >= left.endY) {
      left.vertex += left.step;
      leftOn = left.Take(y, right.vertex, &horizontal);
    }
    if (leftOn && y >= right.endY) {
      right.vertex += right.step;
      rightOn = right.Take(y, left.vertex, &horizontal);
    }
    if (!leftOn || !rightOn) break;
    AddSpanPointClipped(left.x >> 8, y);
    AddSpanPointClipped(right.x >> 8, y);
    last = y;
    ++y;
    left.x += left.dx;
    right.x += right.dx;
  }
  // An outline that ends in a horizontal edge has that last line drawn too,
  // its ends taken back by half a step.
  if (horizontal && left.started && right.started) {
    left.x -= left.dx >> 1;
    right.x -= right.dx >> 1;
    AddSpanPointClipped(left.x >> 8, y);
    AddSpanPointClipped(right.x >> 8, y);
    last = y;
  }
  bottom = std::max(bottom, last);
  FinishFill(entry, top, bottom);
}

void FillEllipse(const std::uint8_t* entry) {
  g_clip = ViewClipWindow();
  std::int32_t top, bottom;
  PendingRange(&top, &bottom);
  if (PointCount(entry) < 3) return;
  EntryPoint p0 = PointOf(entry, 0), p1 = PointOf(entry, 1), p2 = PointOf(entry, 2);
  std::int64_t cx = p0.x, cy = p0.y, s = p2.x;
  std::int64_t a = p1.x - cx, b = p1.y - cy;
  if (a < 0) {
    a = -a;
    b = -b;
  }
  std::int64_t m = std::max(a < 0 ? -a : a, b);
  m = (5 * m) >> 2;
  int k = 0;
  for (std::int64_t h = m; h > 0; h >>= 1) ++k;
  std::int64_t u = 2 * b * s, w = -2 * a * s;
  if (w > 0) {
    u = -u;
    w = -w;
  }
  std::int64_t X = a * 65536, Y = b * 65536;
  std::int64_t previousRow = b, previousStep = 1;
  const std::int64_t end = 32768 - b * 65536;
  // Half a turn takes about pi x 2^k steps: a ratio that keeps the curve
  // from closing must not keep the walk going.
  std::int64_t budget = (std::int64_t{8} << k) + 64;
  while (Y > end && budget-- > 0) {
    std::int64_t yi = Y >> 16;
    if (yi != previousRow) {
      std::int64_t xi = X >> 16;
      int times = yi - previousRow != previousStep ? 2 : 1;
      for (int t = 0; t < times; ++t) {
        AddSpanPointClipped(static_cast<std::int32_t>(cx + xi), static_cast<std::int32_t>(cy + previousRow));
        AddSpanPointClipped(static_cast<std::int32_t>(cx - xi), static_cast<std::int32_t>(cy - previousRow));
      }
      previousStep = yi - previousRow;
      previousRow = yi;
      bottom = static_cast<std::int32_t>(std::max<std::int64_t>({bottom, cy + yi, cy - yi}));
      top = static_cast<std::int32_t>(std::min<std::int64_t>({top, cy + yi, cy - yi}));
    }
    u += X >> k;
    w += Y >> k;
    X -= u >> k;
    Y -= w >> k;
  }
  FinishFill(entry, top, bottom);
}

void AddSpanPoint(std::int16_t x, std::int16_t y) {
  g_clip = ViewClipWindow();
  AddSpanPointClipped(x, y);
}

void FillRectangle(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, std::uint8_t colour) {
  if (colour == 0) return;
  if ((CurrentDisplayFlags() & DISPLAY_MODE_DRAWS_POLYGONS) != 0) {
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_POLYGON, RectangleEntryOf(x0, y0, x1, y1, colour));
    return;
  }
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x0 < 0) x0 = 0;
  FillSpanRows(y0, y1, x0, x1, colour);
}

void QueueLineRecord(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t colour,
                     std::int16_t list) {
  std::uint8_t entry[sizeof(PolygonEntry) + 2 * POLYGON_POINT_SIZE_MAX] = {};
  int size = std::clamp<int>(PolygonPointSize, POLYGON_POINT_SIZE_MIN, POLYGON_POINT_SIZE_MAX);
  entry[3] = colour;
  WriteU16LE(entry + 4, 2);
  const std::int32_t xs[2] = {x0, x1}, ys[2] = {y0, y1};
  for (int i = 0; i < 2; ++i) {
    std::uint8_t* p = entry + sizeof(PolygonEntry) + i * size;
    WriteU16LE(p, static_cast<std::uint16_t>(xs[i]));
    WriteU16LE(p + 2, static_cast<std::uint16_t>(ys[i]));
    if (size >= 5) p[4] = POINT_NO_ATTRIBUTE;
  }
  AddDrawCommand(DRAW_POLYGONS, entry, static_cast<std::uint16_t>(sizeof(PolygonEntry) + 2 * size), 0, list);
}

void QueueRectangle(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, std::uint8_t colour,
                    std::int16_t kind) {
  if (colour == 0) return;
  // Only rectangle kinds: any other kind would read the entry as something
  // it is not.
  if (kind != DRAW_RECTANGLES && kind != DRAW_RECTANGLES_PLAIN) return;
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  if (mode == nullptr) return;
  std::int32_t right = mode->width - 1, lowest = mode->height - 1;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x1 < 0 || x0 > right || y1 < 0 || y0 > lowest) return;
  RectangleEntry entry{};
  entry.x0 = static_cast<std::int16_t>(std::clamp<std::int32_t>(x0, 0, right));
  entry.y0 = static_cast<std::int16_t>(std::clamp<std::int32_t>(y0, 0, lowest));
  entry.x1 = static_cast<std::int16_t>(std::clamp<std::int32_t>(x1, 0, right));
  entry.y1 = static_cast<std::int16_t>(std::clamp<std::int32_t>(y1, 0, lowest));
  entry.colour = colour;
  AddDrawCommand(kind, &entry, sizeof entry, 0, FRAME_LIST);
}

void ClearViewport() {
  ClipWindow clip = ViewClipWindow();
  if ((CurrentDisplayFlags() & DISPLAY_MODE_DRAWS_POLYGONS) != 0) {
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_POLYGON,
                       RectangleEntryOf(static_cast<std::int16_t>(clip.x0), static_cast<std::int16_t>(clip.y0),
                                        static_cast<std::int16_t>(clip.x1), static_cast<std::int16_t>(clip.y1),
                                        BackgroundColour));
    return;
  }
  FillSpanRows(clip.y0, clip.y1, static_cast<std::int16_t>(clip.x0), static_cast<std::int16_t>(clip.x1),
           BackgroundColour);
}

void ClearAllDisplays() {
  std::uint16_t previous = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  int count = std::min<int>(SelectedDriverCounts[DRIVER_CLASS_DISPLAY], DRIVERS_PER_CLASS);
  for (int k = 0; k < count; ++k) {
    std::uint8_t index = SelectedDriverLists[DRIVER_CLASS_DISPLAY][k];
    if (index >= DRIVERS_PER_CLASS || DisplayRecords[index] == nullptr) continue;  // not open
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = index;
    const DisplayModeRecord* mode = DisplayRecords[index];
    std::int32_t lines = std::min<std::int32_t>(mode->height, SPAN_LINES);
    if (lines < 1) continue;
    FillSpanRows(0, lines - 1, 0, static_cast<std::int16_t>(mode->width - 1), 1);
  }
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = previous;
}

void PresentFrame() {
  RepositionViewsAfterPresent();
  CallCurrentDisplay(DISPLAY_SLOT_PRESENT, &PresentMode);
  RefreshCurrentView();
}
