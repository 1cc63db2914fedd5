// Display lists: the 2-D drawing records of a frame, as the viewer builds them
// and the display driver reads them.
//
// A list is a chain of 24-byte group headers. Each header is followed by its
// group's records and a u16 0xFFFF; a group's children form a chain of their
// own, reached through the header. Every record starts with {u16 kind, u16
// length of the whole record}. Addresses inside a list (group links, the
// text pointer of a copied request) are 32-bit fields, so a list is only
// valid in the buffer it was built in, and every buffer lies below 4 GiB.
//
// A list can be damaged by a library that writes into it or by a driver that
// answers oddly, so nothing here trusts its bytes: every walk is bounded by
// the buffer the list lies in (see DisplayListBounds below). A list ends at
// 0xFFFF and also at its buffer's end; a link that leaves the buffer ends its
// chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "little_endian.h"

// ---------------------------------------------------------------------------
// Record kinds and flags

enum DRAW_KIND : std::uint16_t {
  DRAW_GROUP = 0,             // a DisplayGroup header
  DRAW_POLYGONS = 1,          // u16 count, PolygonEntry x count; world colours
  DRAW_TEXT = 2,              // TextDrawParams, then the characters
  DRAW_SPRITE = 3,            // a SpritePlacement (driver_records.h), as given
  DRAW_NOTHING = 4,           // accepted and ignored: never stored, skipped
  DRAW_POLYGONS_PLAIN = 5,    // as 1, colours are plain palette indices
  DRAW_RECTANGLES = 6,        // u16 count, RectangleEntry x count; world colours
  DRAW_RECTANGLES_PLAIN = 7,  // as 6, plain palette indices
  DRAW_END = 0xFFFF,          // a bare u16 that ends a group's records
};

// PolygonEntry flags.
constexpr std::uint8_t POLYGON_KEEP_SPANS = 0x08;       // software fill: spans stay pending
constexpr std::uint8_t POLYGON_CURVED = 0x10;           // 2 points a disc, 3 an ellipse
constexpr std::uint8_t POLYGON_BEFORE_CHILDREN = 0x20;  // drawn before the group's children
// PolygonEntry count word.
constexpr std::uint16_t POLYGON_COUNT_MASK = 0x7FFF;
constexpr std::uint16_t POLYGON_SKIP_MARK = 0x8000;  // counted by PolygonSkipCounter

constexpr std::uint8_t POINT_NO_ATTRIBUTE = 255;
constexpr std::int16_t POLYGON_POINT_SIZE_MIN = 4;
constexpr std::int16_t POLYGON_POINT_SIZE_MAX = 20;

// TextDrawParams alignment: bits 0-1 horizontal, bits 2-3 vertical.
constexpr std::uint16_t TEXT_ALIGN_CENTRE = 0x1;
constexpr std::uint16_t TEXT_ALIGN_RIGHT = 0x2;
constexpr std::uint16_t TEXT_ALIGN_MIDDLE = 0x4;
constexpr std::uint16_t TEXT_ALIGN_BOTTOM = 0x8;
// TextDrawParams flags: both clear measures only.
constexpr std::uint8_t TEXT_POINTER_HOOKS = 0x01;  // an immediate draw brackets the pointer hooks
constexpr std::uint8_t TEXT_WRITE_PIXELS = 0x02;

// ---------------------------------------------------------------------------
// Records (packed byte layouts, little-endian)

#pragma pack(push, 1)

struct DisplayRecord {
  std::uint16_t kind;    // a DRAW_KIND
  std::uint16_t length;  // of the whole record, this head included
};
static_assert(sizeof(DisplayRecord) == 4);

struct DisplayGroup {
  std::uint16_t kind;             // DRAW_GROUP
  std::uint16_t length;           // 24
  std::uint16_t objectNumber;     // groups of the 3-D scene; 0 in 2-D headers
  std::uint32_t objectReference;  // groups of the 3-D scene; 0 otherwise
  std::uint32_t next;             // next sibling group, 0 for the last
  std::uint32_t previous;         // previous sibling, 0 for the first
  std::uint32_t firstChild;       // 0 for none
  std::uint16_t reserved;         // 0
};
static_assert(sizeof(DisplayGroup) == 24);
constexpr std::uint16_t DISPLAY_GROUP_SIZE = 24;

// The head of a record of kind 1, 5, 6 or 7: the entries follow.
struct EntryGroupRecord {
  std::uint16_t kind;
  std::uint16_t length;  // 6 + the entries' bytes
  std::uint16_t count;
};
static_assert(sizeof(EntryGroupRecord) == 6);

// One polygon, line or point; its points follow, PolygonPointSize bytes each.
struct PolygonEntry {
  std::uint16_t facet;  // written by the 3-D pipeline, not read when drawing
  std::uint8_t flags;   // POLYGON_*
  std::uint8_t colour;
  std::uint16_t count;  // bits 0-14 points; bit 15 POLYGON_SKIP_MARK
};
static_assert(sizeof(PolygonEntry) == 6);

// A point as far as the point size allows: x and y always (4 bytes), the
// attribute at +4 and the depth at +6 from a point size of 10.
struct PolygonPoint {
  std::int16_t x;
  std::int16_t y;
  std::uint8_t attribute;  // POINT_NO_ATTRIBUTE for none
  std::uint8_t reserved;
  std::uint32_t depth;  // 0 for none
};
static_assert(sizeof(PolygonPoint) == 10);

struct RectangleEntry {
  std::int16_t x0, y0, x1, y1;  // inclusive corners
  std::uint8_t colour;
  std::uint8_t reserved;
};
static_assert(sizeof(RectangleEntry) == 10);

// The display driver's text request (display slot 5).
struct TextDrawParams {
  std::int16_t x;  // the anchor point
  std::int16_t y;
  std::uint16_t alignment;  // TEXT_ALIGN_*
  std::uint16_t font;       // unknown numbers take the first font
  std::int16_t limit;       // characters, -1 for the whole text
  std::uint8_t background;  // for the clear bits of each character cell
  std::uint8_t colour;      // for the set bits
  std::uint32_t text;       // NUL-terminated; 13 starts a new line
  std::uint8_t flags;       // TEXT_*
};
static_assert(sizeof(TextDrawParams) == 17);

// A DRAW_TEXT record: the head, the request, the characters from offset 21.
constexpr std::uint16_t TEXT_RECORD_CHARACTERS = 4 + sizeof(TextDrawParams);

// The driver's answer to a text request: the box after alignment.
struct TextExtent {
  std::int16_t left;
  std::int16_t top;
  std::uint16_t width;   // of the widest line
  std::uint16_t height;  // of all lines
};
static_assert(sizeof(TextExtent) == 8);

// The display driver's span fill (display slot 3). One instance serves every
// software fill. Rows are indexed by the screen line itself; each holds up to
// four x values in ascending order, filled pairwise x[0]..x[1], x[2]..x[3].
// The driver fills lineCount rows from firstLine and sets their counts to 0.
constexpr int SPAN_LINES = 1024;
constexpr int SPAN_ROW_VALUES = 4;
struct SpanRow {
  std::uint16_t count;  // 0 to 4
  std::int16_t x[SPAN_ROW_VALUES];
};
static_assert(sizeof(SpanRow) == 10);
struct SpanList {
  std::uint16_t firstLine;
  std::uint16_t lineCount;  // 0: no spans pending
  std::uint8_t colour;
  std::uint8_t attribute;  // the first point's, or 255
  std::uint32_t zero;
  SpanRow rows[SPAN_LINES];
};
static_assert(sizeof(SpanList) == 10 + 10 * SPAN_LINES);

// The display driver's line request (display slot 4).
struct LineRequest {
  std::int16_t x0, y0;
  std::uint32_t depth0;
  std::int16_t x1, y1;
  std::uint32_t depth1;
  std::uint8_t colour;
  std::uint8_t attribute;
};
static_assert(sizeof(LineRequest) == 18);

// A whole list for a display that runs lists itself (display slot 12). The
// driver reads `length` bytes from `start` and must keep its walk inside them.
struct DisplayListRequest {
  std::uint32_t start;
  std::uint32_t first;  // the same address again
  std::uint32_t length;
  std::uint16_t skipCounter;  // PolygonSkipCounter
  std::uint32_t viewFlags;
};
static_assert(sizeof(DisplayListRequest) == 18);

#pragma pack(pop)

// ---------------------------------------------------------------------------
// Bounded reading of a list, for the viewer and for display drivers alike.
//
// A list's bytes are [begin, end): its buffer, or the bytes a driver was
// handed. Nothing is read outside them.

struct DisplayListBounds {
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* end = nullptr;

  // True when [p, p + length) lies inside.
  bool Holds(const void* p, std::size_t length) const {
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(begin);
    std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(end);
    return begin != nullptr && a >= lo && a <= hi && length <= hi - a;
  }
  // The group header at a 32-bit address, or null when the address is 0, the
  // header does not lie wholly inside, or it is not a group header.
  const std::uint8_t* GroupAt(std::uint32_t address) const {
    if (address == 0 || begin == nullptr) return nullptr;
    std::uintptr_t a = address;
    std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(begin);
    std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(end);
    if (a < lo || a > hi || hi - a < DISPLAY_GROUP_SIZE) return nullptr;
    const std::uint8_t* g = begin + (a - lo);
    return ReadU16LE(g) == DRAW_GROUP ? g : nullptr;
  }
};

// Group header fields by offset.
constexpr std::size_t GROUP_OBJECT_NUMBER = 4;
constexpr std::size_t GROUP_OBJECT_REFERENCE = 6;
constexpr std::size_t GROUP_NEXT = 10;
constexpr std::size_t GROUP_PREVIOUS = 14;
constexpr std::size_t GROUP_FIRST_CHILD = 18;

// Steps through the records that follow a group header. Next() gives each
// record in turn and stops (null) at 0xFFFF, at a record shorter than its
// head or running past the bounds, and at the bounds' end.
class DisplayRecordWalk {
 public:
  DisplayRecordWalk() = default;
  DisplayRecordWalk(const DisplayListBounds& bounds, const std::uint8_t* group)
      : bounds_(bounds), at_(group != nullptr ? group + DISPLAY_GROUP_SIZE : nullptr) {}

  const std::uint8_t* Next() {
    if (at_ == nullptr || !bounds_.Holds(at_, 2)) return nullptr;
    std::uint16_t kind = ReadU16LE(at_);
    if (kind == DRAW_END || !bounds_.Holds(at_, sizeof(DisplayRecord))) return Stop();
    std::uint16_t length = ReadU16LE(at_ + 2);
    if (length < sizeof(DisplayRecord) || !bounds_.Holds(at_, length)) return Stop();
    const std::uint8_t* record = at_;
    at_ += length;
    return record;
  }

 private:
  const std::uint8_t* Stop() {
    at_ = nullptr;
    return nullptr;
  }
  DisplayListBounds bounds_;
  const std::uint8_t* at_ = nullptr;
};

// The byte size of a polygon entry: 6 + points x point size.
inline std::size_t PolygonEntrySize(const std::uint8_t* entry, int pointSize) {
  return sizeof(PolygonEntry) +
         std::size_t{static_cast<std::uint16_t>(ReadU16LE(entry + 4) & POLYGON_COUNT_MASK)} *
             static_cast<std::size_t>(pointSize);
}
