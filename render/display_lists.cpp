// The three per-frame display lists: building them record by record and
// drawing them, in software or through a display that runs lists itself.
#include "render/display_lists.h"

#include <cstring>

#include "engine/base/viewer_mode.h"
#include "engine/driver_classes.h"
#include "engine/engine_settings.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/draw_2d.h"
#include "render/view_overlay.h"
#include "world/memory_blocks.h"

std::int16_t PolygonSkipCounter = 0;
SpanList SharedSpanList;

namespace {

// What AddDrawCommand remembers of a list between calls.
struct OpenDrawGroup {
  std::uint8_t* header = nullptr;
  std::uint8_t* polygons = nullptr;    // open record of kind 1 or 5
  std::uint8_t* rectangles = nullptr;  // open record of kind 6 or 7
  std::int32_t used = 0;               // from the open header, itself included
  std::uint16_t lastKind = 0;
};
OpenDrawGroup g_open[DISPLAY_LIST_COUNT];

// The buffers' allocation this file last saw: a new one (or none) leaves
// nothing open and no list kept.
std::uint32_t g_generation = 0;

// List 0's start and buffer while the views after the pointer's view use
// the spare half.
std::uint8_t* g_kept_start = nullptr;
std::uint8_t* g_kept_buffer = nullptr;
bool g_kept = false;

// A scene tree deeper than this is not drawn below that depth: the walk
// recurses once per level.
constexpr int kMaxGroupDepth = 1024;

bool IsList(std::int16_t list) { return list >= 0 && list < DISPLAY_LIST_COUNT; }

// Room from `at` to the end of the list's buffer, or -1 when `at` is not in it.
std::int64_t RoomAt(int list, const std::uint8_t* at) {
  const DisplayListBounds b = DisplayListBufferBounds(list);
  if (b.begin == nullptr || at == nullptr || at < b.begin || at > b.end) return -1;
  return b.end - at;
}

void WriteEnd(std::uint8_t* at) { WriteU16LE(at, DRAW_END); }

// The first byte of the spare half: the limit the buffers were made for.
std::int32_t DisplayListLimitInBuffer() {
  const DisplayListBounds b = DisplayListBufferBounds(FRAME_LIST);
  return static_cast<std::int32_t>((b.end - b.begin) / 2);
}

void ClearOpen(int list) { g_open[list] = OpenDrawGroup{}; }

// Buffers allocated anew, or freed, since this file last looked: what was
// open or kept belonged to the old ones.
void FollowBuffers() {
  const std::uint32_t now = DisplayListGeneration();
  if (now == g_generation) return;
  g_generation = now;
  for (int n = 0; n < DISPLAY_LIST_COUNT; ++n) ClearOpen(n);
  g_kept = false;
}

// Draws the list from its start and empties it: the cursor moves past its end
// marker first, so a driver handed the list sees that marker.
void DrawAndEmpty(int list) {
  std::uint8_t* cursor = DisplayListCursors[list];
  if (RoomAt(list, cursor) >= 2) DisplayListCursors[list] = cursor + 2;
  if (DisplayListStarts[list] != nullptr) DrawDisplayList(DisplayListStarts[list]);
  ClearOpen(list);
}

// The characters a text record copies: the text with its NUL, or the limit
// when that is 0 or more and smaller. A text longer than a character limit
// can name is cut there (without NUL then).
std::uint32_t TextCharacters(const TextDrawParams& params, const char* text) {
  constexpr std::size_t kMost = 0x7FFF;
  std::size_t n = text != nullptr ? strnlen(text, kMost) + 1 : 1;
  if (n > kMost) n = kMost;
  if (params.limit >= 0 && static_cast<std::size_t>(params.limit) < n) n = static_cast<std::size_t>(params.limit);
  return static_cast<std::uint32_t>(n);
}

// Bytes a call writes at the cursor (the record or entry, a new entry group
// head included; the closing 0xFFFF not), or -1 for data a record of its kind
// cannot be made from.
std::int32_t RecordBytes(std::int16_t kind, std::uint16_t length, std::uint32_t characters) {
  switch (kind) {
    case DRAW_POLYGONS:
    case DRAW_POLYGONS_PLAIN:
    case DRAW_RECTANGLES:
    case DRAW_RECTANGLES_PLAIN:
      return static_cast<std::int32_t>(sizeof(EntryGroupRecord)) + length;
    case DRAW_TEXT:
      if (length < sizeof(TextDrawParams)) return -1;
      return static_cast<std::int32_t>(TEXT_RECORD_CHARACTERS + characters);
    case DRAW_SPRITE:
      if (length > 0xFFFF - sizeof(DisplayRecord)) return -1;
      return static_cast<std::int32_t>(sizeof(DisplayRecord)) + length;
    default:
      return 0;
  }
}

// Appends an entry to the open entry group record of its kind, or opens a
// new record for it.
void AppendEntry(OpenDrawGroup& open, std::uint8_t** cursor, std::uint8_t** group, std::int16_t kind,
                 const void* data, std::uint16_t length) {
  std::uint8_t* record = *group;
  // The open record is only extended while it is the last thing written and
  // still ends at the cursor.
  bool extend = record != nullptr && open.lastKind == static_cast<std::uint16_t>(kind) &&
                ReadU16LE(record) == static_cast<std::uint16_t>(kind) &&
                record + ReadU16LE(record + 2) == *cursor &&
                ReadU16LE(record + 2) + static_cast<std::int32_t>(length) <= ENTRY_GROUP_MAX_LENGTH;
  if (!extend) {
    record = *cursor;
    WriteU16LE(record, static_cast<std::uint16_t>(kind));
    WriteU16LE(record + 2, sizeof(EntryGroupRecord));
    WriteU16LE(record + 4, 0);
    *cursor += sizeof(EntryGroupRecord);
    open.used += sizeof(EntryGroupRecord);
    *group = record;
  }
  std::memcpy(*cursor, data, length);
  WriteU16LE(record + 4, static_cast<std::uint16_t>(ReadU16LE(record + 4) + 1));
  WriteU16LE(record + 2, static_cast<std::uint16_t>(ReadU16LE(record + 2) + length));
  *cursor += length;
  open.used += length;
}

// ---- Drawing

// One walk of DrawDisplayList: the buffer it stays in and a budget of group
// visits, so a damaged chain (a loop of links) ends.
struct GroupWalk {
  DisplayListBounds bounds;
  std::int32_t budget;
};

void SetPlainColours(std::uint16_t flags) {
  static DisplayModeRequest request;
  request = DisplayModeRequest{static_cast<std::uint16_t>(PolygonPointSize), flags, 255, 0, 0, 0};
  CallCurrentDisplay(DISPLAY_SLOT_SET_MODE, &request);
}

// Calls draw(entry) for each polygon entry of a record whose flags' 0x20 bit
// is `before`, stopping at an entry that runs past the record.
template <typename Draw>
void ForEachPolygonEntry(const std::uint8_t* record, bool before, Draw&& draw) {
  const std::uint8_t* end = record + ReadU16LE(record + 2);
  const std::uint8_t* p = record + sizeof(EntryGroupRecord);
  std::uint16_t count = ReadU16LE(record + 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    if (end - p < static_cast<std::ptrdiff_t>(sizeof(PolygonEntry))) return;
    std::size_t size = PolygonEntrySize(p, PolygonPointSize);
    if (static_cast<std::size_t>(end - p) < size) return;
    if (((p[2] & POLYGON_BEFORE_CHILDREN) != 0) == before) draw(p);
    p += size;
  }
}

void DrawTextRecord(const std::uint8_t* record) {
  TextDrawParams params;
  std::memcpy(&params, record + sizeof(DisplayRecord), sizeof params);
  const char* text = reinterpret_cast<const char*>(record + TEXT_RECORD_CHARACTERS);
  std::int32_t available = ReadU16LE(record + 2) - TEXT_RECORD_CHARACTERS;
  if (available < 0) return;
  // A copy without its NUL must not let the driver read past the record.
  if (std::memchr(text, 0, static_cast<std::size_t>(available)) == nullptr &&
      (params.limit < 0 || params.limit > available)) {
    params.limit = static_cast<std::int16_t>(available);
  }
  DrawText(params.x, params.y, params.colour, params.background, params.font, params.limit, params.alignment,
           params.flags, text);
}

void DrawRectangleRecord(const std::uint8_t* record) {
  std::uint16_t length = ReadU16LE(record + 2);
  std::uint16_t count = ReadU16LE(record + 4);
  const std::uint8_t* p = record + sizeof(EntryGroupRecord);
  for (std::uint16_t i = 0; i < count && p + sizeof(RectangleEntry) <= record + length; ++i) {
    FillRectangle(ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4), ReadI16LE(p + 6), p[8]);
    p += sizeof(RectangleEntry);
  }
}

// Where the walk stands in one chain of groups.
struct ChainFrame {
  const std::uint8_t* group = nullptr;
  DisplayRecordWalk records;
  // A polygon record whose entries without 0x20 wait until the group's
  // children are drawn.
  const std::uint8_t* waiting = nullptr;
  bool childrenDrawn = false;
};

bool IsPlainKind(const std::uint8_t* record) {
  std::uint16_t kind = ReadU16LE(record);
  return kind == DRAW_POLYGONS_PLAIN || kind == DRAW_RECTANGLES_PLAIN;
}

// Draws a chain of groups and, depth first, their children. The walk keeps
// its own stack rather than recursing, so a deep or damaged tree cannot
// exhaust the machine's; a tree deeper than the stack is not drawn below it.
void DrawChain(GroupWalk& walk, const std::uint8_t* first) {
  if (first == nullptr || walk.budget <= 0) return;
  ChainFrame stack[kMaxGroupDepth];
  int depth = 0;
  --walk.budget;
  stack[0].group = first;
  stack[0].records = DisplayRecordWalk(walk.bounds, first);
  // Starts the child chain of the frame on top, if it has one and the
  // stack and the budget allow: true when one was started.
  auto enterChildren = [&](ChainFrame& frame) {
    frame.childrenDrawn = true;
    const std::uint8_t* child = walk.bounds.GroupAt(ReadU32LE(frame.group + GROUP_FIRST_CHILD));
    if (child == nullptr || depth + 1 >= kMaxGroupDepth || walk.budget <= 0) return false;
    --walk.budget;
    // A child chain is drawn as a list of its own: spans left pending by
    // the parent do not carry into it.
    DiscardPendingSpans();
    ++depth;
    stack[depth] = ChainFrame{};
    stack[depth].group = child;
    stack[depth].records = DisplayRecordWalk(walk.bounds, child);
    return true;
  };
  while (depth >= 0) {
    ChainFrame& frame = stack[depth];
    if (frame.waiting != nullptr) {
      ForEachPolygonEntry(frame.waiting, false, DrawPolygonRecord);
      if (IsPlainKind(frame.waiting)) SetPlainColours(0);
      frame.waiting = nullptr;
    }
    if (const std::uint8_t* record = frame.records.Next()) {
      std::uint16_t kind = ReadU16LE(record);
      std::uint16_t length = ReadU16LE(record + 2);
      switch (kind) {
        case DRAW_POLYGONS:
        case DRAW_POLYGONS_PLAIN:
          if (length < sizeof(EntryGroupRecord)) break;
          if (IsPlainKind(record)) SetPlainColours(1);
          ForEachPolygonEntry(record, true, DrawPolygonRecord);
          if (!frame.childrenDrawn && enterChildren(frame)) {
            frame.waiting = record;
            continue;
          }
          ForEachPolygonEntry(record, false, DrawPolygonRecord);
          if (IsPlainKind(record)) SetPlainColours(0);
          break;
        case DRAW_TEXT:
          DrawTextRecord(record);
          break;
        case DRAW_SPRITE:
          if (length >= sizeof(DisplayRecord) + sizeof(SpritePlacement)) {
            CallCurrentDisplay(DISPLAY_SLOT_DRAW_SPRITE, record + sizeof(DisplayRecord));
          }
          break;
        case DRAW_RECTANGLES:
        case DRAW_RECTANGLES_PLAIN:
          if (length < sizeof(EntryGroupRecord)) break;
          if (IsPlainKind(record)) SetPlainColours(1);
          DrawRectangleRecord(record);
          if (IsPlainKind(record)) SetPlainColours(0);
          break;
        default:
          break;
      }
      continue;
    }
    if (!frame.childrenDrawn && enterChildren(frame)) continue;
    const std::uint8_t* next = walk.bounds.GroupAt(ReadU32LE(frame.group + GROUP_NEXT));
    if (next != nullptr && walk.budget > 0) {
      --walk.budget;
      frame = ChainFrame{};
      frame.group = next;
      frame.records = DisplayRecordWalk(walk.bounds, next);
      continue;
    }
    --depth;
  }
}

}  // namespace

void StartViewDisplayLists() {
  DisplayListStarts[UNDERLAY_LIST] = DisplayListCursors[UNDERLAY_LIST];
  DisplayListStarts[OVERLAY_LIST] = DisplayListCursors[OVERLAY_LIST];
}

void KeepPointerViewList() {
  FollowBuffers();
  const DisplayListBounds frame = DisplayListBufferBounds(FRAME_LIST);
  if (frame.begin == nullptr || g_kept) return;
  g_kept_start = DisplayListStarts[FRAME_LIST];
  g_kept_buffer = DisplayListBuffers[FRAME_LIST];
  g_kept = true;
  DisplayListBuffers[FRAME_LIST] = const_cast<std::uint8_t*>(frame.begin) + DisplayListLimitInBuffer();
  ClearOpen(FRAME_LIST);
}

void RestorePointerViewList() {
  FollowBuffers();
  if (!g_kept) return;
  DisplayListStarts[FRAME_LIST] = g_kept_start;
  DisplayListBuffers[FRAME_LIST] = g_kept_buffer;
  g_kept = false;
  ClearOpen(FRAME_LIST);
}

void ForgetOpenDrawGroup(std::int16_t list) {
  FollowBuffers();
  if (IsList(list)) ClearOpen(list);
}

namespace {

// Writes one record or entry at the list's cursor (a header first when none
// is open), drawing and emptying the list first when it would come too near
// its limit or its buffer's end. A record that cannot be made, or cannot fit
// even then, is refused and nothing is written.
void AppendRecord(std::int16_t kind, const void* data, std::uint16_t length, std::int16_t list, const char* text) {
  FollowBuffers();
  OpenDrawGroup& open = g_open[list];
  TextDrawParams params{};
  std::uint32_t characters = 0;
  if (kind == DRAW_TEXT && length >= sizeof(TextDrawParams)) {
    std::memcpy(&params, data, sizeof params);
    characters = TextCharacters(params, text);
  }
  std::int32_t bytes = RecordBytes(kind, length, characters);
  if (bytes < 0) return;
  // A text record counts its characters too, not only its request.
  std::int32_t counted = kind == DRAW_TEXT ? bytes : length;
  bool overLimit = static_cast<std::int64_t>(open.used) + counted + DISPLAY_LIST_MARGIN > DisplayListLimit;
  bool pastBuffer = open.header != nullptr && RoomAt(list, DisplayListCursors[list]) < bytes + 2;
  if (overLimit || pastBuffer) DrawAndEmpty(list);

  if (open.header == nullptr) {
    std::uint8_t* start = DisplayListStarts[list];
    if (RoomAt(list, start) < DISPLAY_GROUP_SIZE + bytes + 2) return;  // refused
    std::memset(start, 0, DISPLAY_GROUP_SIZE);
    WriteU16LE(start + 2, DISPLAY_GROUP_SIZE);
    open.header = start;
    open.polygons = nullptr;
    open.rectangles = nullptr;
    open.used = DISPLAY_GROUP_SIZE;
    DisplayListCursors[list] = start + DISPLAY_GROUP_SIZE;
    WriteEnd(DisplayListCursors[list]);
    open.lastKind = 0;
  }
  std::uint8_t* cursor = DisplayListCursors[list];
  if (RoomAt(list, cursor) < bytes + 2) return;  // refused: nothing fits behind a moved cursor

  switch (kind) {
    case DRAW_POLYGONS:
    case DRAW_POLYGONS_PLAIN:
      AppendEntry(open, &cursor, &open.polygons, kind, data, length);
      break;
    case DRAW_RECTANGLES:
    case DRAW_RECTANGLES_PLAIN:
      AppendEntry(open, &cursor, &open.rectangles, kind, data, length);
      break;
    case DRAW_TEXT:
      WriteU16LE(cursor, DRAW_TEXT);
      WriteU16LE(cursor + 2, static_cast<std::uint16_t>(bytes));
      std::memcpy(cursor + sizeof(DisplayRecord), &params, sizeof params);
      if (text != nullptr) {
        std::memcpy(cursor + TEXT_RECORD_CHARACTERS, text, characters);
      } else if (characters > 0) {
        cursor[TEXT_RECORD_CHARACTERS] = 0;
      }
      cursor += bytes;
      open.used += bytes;
      break;
    case DRAW_SPRITE:
      WriteU16LE(cursor, DRAW_SPRITE);
      WriteU16LE(cursor + 2, static_cast<std::uint16_t>(bytes));
      std::memcpy(cursor + sizeof(DisplayRecord), data, length);
      cursor += bytes;
      open.used += bytes;
      break;
    default:
      break;
  }
  DisplayListCursors[list] = cursor;
  open.lastKind = static_cast<std::uint16_t>(kind);
  WriteEnd(cursor);
}

// AddDrawCommand with the characters of a text record taken from `text`
// rather than from the request's address field.
void AppendDrawCommand(std::int16_t kind, const void* data, std::uint16_t length, std::uint8_t flush,
                       std::int16_t list, const char* text) {
  FollowBuffers();
  if (!IsList(list) || DisplayListBufferBounds(list).begin == nullptr) return;
  if (data != nullptr && length != 0) AppendRecord(kind, data, length, list, text);
  if (flush != 0 && g_open[list].header != nullptr && DisplayListStarts[list] != DisplayListCursors[list]) {
    DrawAndEmpty(list);
  }
}

}  // namespace

void AddDrawCommand(std::int16_t kind, const void* data, std::uint16_t length, std::uint8_t flush,
                    std::int16_t list) {
  const char* text = nullptr;
  if (kind == DRAW_TEXT && data != nullptr && length >= sizeof(TextDrawParams)) {
    text = static_cast<const char*>(PointerFrom32(ReadU32LE(static_cast<const std::uint8_t*>(data) + 12)));
  }
  AppendDrawCommand(kind, data, length, flush, list, text);
}

void AddTextCommand(const TextDrawParams& request, const char* text, std::uint8_t flush, std::int16_t list) {
  AppendDrawCommand(DRAW_TEXT, &request, sizeof request, flush, list, text);
}

void DrawDisplayList(const void* firstGroup) {
  const auto* group = static_cast<const std::uint8_t*>(firstGroup);
  int list = DisplayListHolding(group);
  if (list < 0) return;
  if ((CurrentDisplayFlags() & DISPLAY_MODE_RUNS_LISTS) != 0) {
    static DisplayListRequest request;
    std::uint32_t address = 0;
    if (!TryAddress32(group, &address)) return;
    const std::uint8_t* cursor = DisplayListCursors[list];
    std::uint32_t length = cursor != nullptr && cursor > group ? static_cast<std::uint32_t>(cursor - group) : 0;
    std::uint32_t flags = ViewFlags;
    if (ViewModeByte != VIEW_MODE_RUNNING && ViewModeByte != VIEW_MODE_LIBRARY_VIEW) flags &= ~VIEW_FLAG_INTERLACED;
    request = DisplayListRequest{address, address, length, static_cast<std::uint16_t>(PolygonSkipCounter), flags};
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_LIST, &request);
    return;
  }
  DiscardPendingSpans();
  DisplayListBounds bounds = DisplayListBufferBounds(list);
  GroupWalk walk{bounds, static_cast<std::int32_t>((bounds.end - bounds.begin) / DISPLAY_GROUP_SIZE + 1)};
  std::uint32_t address = 0;
  if (!TryAddress32(group, &address)) return;
  DrawChain(walk, bounds.GroupAt(address));
}

void FlushDrawLists() {
  FollowBuffers();
  DrawViewOverlay();
  if (DisplayListStarts[UNDERLAY_LIST] != nullptr &&
      DisplayListStarts[UNDERLAY_LIST] != DisplayListCursors[UNDERLAY_LIST]) {
    AddDrawCommand(-1, nullptr, 0, 1, UNDERLAY_LIST);
  }
  if (DisplayListStarts[FRAME_LIST] != nullptr && DisplayListStarts[FRAME_LIST] != DisplayListCursors[FRAME_LIST]) {
    DrawDisplayList(DisplayListStarts[FRAME_LIST]);
  }
  if (DisplayListStarts[OVERLAY_LIST] != nullptr &&
      DisplayListStarts[OVERLAY_LIST] != DisplayListCursors[OVERLAY_LIST]) {
    AddDrawCommand(-1, nullptr, 0, 1, OVERLAY_LIST);
  }
}
