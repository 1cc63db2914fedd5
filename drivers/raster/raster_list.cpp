// Display lists: a chain of groups, each a header, its records and an end
// mark, with a chain of child groups drawn in the middle of the group's
// polygons. Every walk stays inside the bytes the request names and is
// bounded by a count of groups, so a broken or cyclic list ends the drawing
// instead of the program.
#include <cstring>

#include "drivers/raster/raster.h"
#include "drivers/raster/raster_internal.h"
#include "little_endian.h"
#include "platform/address_space.h"

namespace {

constexpr int kMaxDepth = 64;

struct ListWalk {
  DisplayListBounds bounds;
  std::size_t groupsLeft;
};

void DrawGroupChain(std::uint32_t first, int depth, ListWalk& walk);

// One pass over a polygon record: the entries drawn before the group's
// children, or the others.
void DrawPolygonEntries(const std::uint8_t* record, std::size_t length, bool before) {
  RasterState& r = Raster();
  const int count = ReadU16LE(record + 4);
  std::size_t at = sizeof(EntryGroupRecord);
  for (int i = 0; i < count && at + sizeof(PolygonEntry) <= length; ++i) {
    const std::uint8_t* entry = record + at;
    const std::size_t size = PolygonEntrySize(entry, r.pointSize);
    if (size > length - at) return;
    at += size;
    if (((entry[2] & POLYGON_BEFORE_CHILDREN) != 0) != before) continue;
    if ((ReadU16LE(entry + 4) & POLYGON_SKIP_MARK) != 0) --r.countdown;
    if (r.countdown == 0) RasterDrawPolygon(entry, size);
  }
}

void DrawRectangles(const std::uint8_t* record, std::size_t length) {
  const int count = ReadU16LE(record + 4);
  std::size_t at = sizeof(EntryGroupRecord);
  for (int i = 0; i < count && at + sizeof(RectangleEntry) <= length; ++i, at += sizeof(RectangleEntry)) {
    const std::uint8_t* e = record + at;
    RasterFillRectangle(ReadI16LE(e), ReadI16LE(e + 2), ReadI16LE(e + 4), ReadI16LE(e + 6), e[8]);
  }
}

void DrawGroup(const std::uint8_t* group, int depth, ListWalk& walk) {
  RasterState& r = Raster();
  bool childrenDrawn = false;
  auto drawChildren = [&] {
    if (childrenDrawn) return;
    childrenDrawn = true;
    DrawGroupChain(ReadU32LE(group + GROUP_FIRST_CHILD), depth + 1, walk);
  };
  DisplayRecordWalk records(walk.bounds, group);
  while (const std::uint8_t* record = records.Next()) {
    const std::size_t length = ReadU16LE(record + 2);
    switch (ReadU16LE(record)) {
      case DRAW_POLYGONS:
      case DRAW_POLYGONS_PLAIN:
        if (length < sizeof(EntryGroupRecord)) break;
        if (ReadU16LE(record) == DRAW_POLYGONS_PLAIN) r.currentTable = r.plainTable;
        DrawPolygonEntries(record, length, true);
        drawChildren();
        DrawPolygonEntries(record, length, false);
        r.currentTable = r.colourTable;
        break;
      case DRAW_RECTANGLES:
      case DRAW_RECTANGLES_PLAIN:
        if (length < sizeof(EntryGroupRecord)) break;
        if (ReadU16LE(record) == DRAW_RECTANGLES_PLAIN) r.currentTable = r.plainTable;
        DrawRectangles(record, length);
        r.currentTable = r.colourTable;
        break;
      case DRAW_TEXT:
        if (length >= TEXT_RECORD_CHARACTERS) {
          TextDrawParams params;
          std::memcpy(&params, record + 4, sizeof params);
          RasterDrawTextFrom(&params, reinterpret_cast<const char*>(record + TEXT_RECORD_CHARACTERS),
                             length - TEXT_RECORD_CHARACTERS);
        }
        break;
      case DRAW_SPRITE:
        if (length >= 4 + sizeof(SpritePlacement)) {
          SpritePlacement sprite;
          std::memcpy(&sprite, record + 4, sizeof sprite);
          RasterDrawListSprite(&sprite);
        }
        break;
      default:
        break;
    }
  }
  drawChildren();
}

void DrawGroupChain(std::uint32_t first, int depth, ListWalk& walk) {
  if (depth > kMaxDepth) return;
  for (std::uint32_t address = first; address != 0 && walk.groupsLeft > 0;) {
    --walk.groupsLeft;
    // A link that leaves the list ends the chain; a header whose kind word
    // is not 0 is passed over.
    const auto* group = static_cast<const std::uint8_t*>(PointerFrom32(address));
    if (!walk.bounds.Holds(group, DISPLAY_GROUP_SIZE)) return;
    address = ReadU32LE(group + GROUP_NEXT);
    if (ReadU16LE(group) == DRAW_GROUP) DrawGroup(group, depth, walk);
  }
}

}  // namespace

void RasterDrawList(const DisplayListRequest* request) {
  if (request == nullptr) return;
  RasterState& r = Raster();
  r.countdown = request->skipCounter;
  r.listOptions = request->viewFlags;
  auto* start = static_cast<const std::uint8_t*>(PointerFrom32(request->start));
  if (start == nullptr) return;
  ListWalk walk{DisplayListBounds{start, start + request->length}, request->length / DISPLAY_GROUP_SIZE + 1};
  DrawGroupChain(request->first, 0, walk);
}
