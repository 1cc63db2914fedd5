/*
 * Stands in for a display driver: each slot function defined here copies the request it gets into
 * the one live recorder instead of drawing. The constructor publishes the recorder through a
 * file-wide pointer, fills two static driver tables and registers as many as asked for, after
 * which requests sent through those tables land here. Each slot stores its details in a typed
 * vector and also adds a word to calls, which keeps the order across the different kinds. The
 * destructor withdraws the registration, so recorders must not overlap in time.
 */
#include "render/tests/recording_display.h"

#include <cstring>

#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "engine/display_list_buffers.h"

namespace {

// Slot functions receive a single word and no object, so they find the recorder through this
// pointer. It is null outside a recorder's lifetime.
RecordingDisplay* g_recorder = nullptr;
DriverTable g_tables[2];
TextExtent g_extent{1, 2, 3, 4};

// The request does not say which display it is for, so N fixes the number at compile time and
// picks the mode record whose address is returned.
template <int N>
DriverWord SetMode(DriverWord argument) {
  const auto* request = reinterpret_cast<const DisplayModeRequest*>(argument);
  g_recorder->calls.push_back("mode " + std::to_string(request->flags));
  return reinterpret_cast<DriverWord>(&g_recorder->mode[N]);
}

template <int N>
DriverWord FillSpans(DriverWord argument) {
  auto* list = reinterpret_cast<SpanList*>(argument);
  RecordedSpans r{N, list->firstLine, list->lineCount, list->colour, list->attribute, {}};
  for (int y = list->firstLine; y < list->firstLine + list->lineCount && y < SPAN_LINES; ++y) {
    SpanRow& row = list->rows[y];
    r.rows.emplace_back(row.x, row.x + row.count);
    // The row is emptied only after its x values were copied.
    row.count = 0;
  }
  g_recorder->spans.push_back(r);
  g_recorder->calls.push_back("spans");
  return 0;
}

DriverWord DrawLine(DriverWord argument) {
  const auto* l = reinterpret_cast<const LineRequest*>(argument);
  g_recorder->lines.push_back(RecordedLine{l->x0, l->y0, l->x1, l->y1, l->colour, l->attribute});
  g_recorder->calls.push_back("line");
  return 0;
}

DriverWord DrawTextSlot(DriverWord argument) {
  const auto* t = reinterpret_cast<const TextDrawParams*>(argument);
  const char* text = static_cast<const char*>(PointerFrom32(t->text));
  std::string s;
  // A negative limit means no limit: "abc" gives "abc" for -1, "ab" for 2 and nothing for 0. A
  // null text is recorded as an empty string.
  for (int i = 0; text != nullptr && text[i] != 0 && (t->limit < 0 || i < t->limit); ++i) s += text[i];
  g_recorder->texts.push_back(
      RecordedText{t->x, t->y, t->colour, t->background, t->font, t->limit, t->alignment, t->flags, s});
  g_recorder->calls.push_back("text " + s);
  return reinterpret_cast<DriverWord>(&g_extent);
}

DriverWord DrawPicture(DriverWord argument) {
  g_recorder->pictures.push_back(*reinterpret_cast<const PictureRequest*>(argument));
  g_recorder->calls.push_back("picture");
  return 0;
}

DriverWord DrawSprite(DriverWord argument) {
  SpritePlacement p;
  std::memcpy(&p, reinterpret_cast<const void*>(argument), sizeof p);
  g_recorder->sprites.push_back(p);
  g_recorder->calls.push_back("sprite");
  return 0;
}

DriverWord Present(DriverWord argument) {
  g_recorder->presents.push_back(*reinterpret_cast<const std::uint8_t*>(argument));
  g_recorder->calls.push_back("present");
  return 0;
}

DriverWord DrawPolygon(DriverWord argument) {
  const auto* e = reinterpret_cast<const std::uint8_t*>(argument);
  RecordedPolygon p{e[2], e[3], ReadU16LE(e + 4) & POLYGON_COUNT_MASK, {}};
  for (int i = 0; i < p.count; ++i) {
    // Points follow the entry header at a stride of PolygonPointSize; only the two leading words,
    // x and y, are kept.
    const std::uint8_t* q = e + sizeof(PolygonEntry) + i * PolygonPointSize;
    p.points.emplace_back(ReadI16LE(q), ReadI16LE(q + 2));
  }
  g_recorder->polygons.push_back(p);
  g_recorder->calls.push_back("polygon");
  return 0;
}

// A driver that runs lists walks only the bytes it was handed.
DriverWord DrawList(DriverWord argument) {
  const auto* request = reinterpret_cast<const DisplayListRequest*>(argument);
  const auto* start = static_cast<const std::uint8_t*>(PointerFrom32(request->start));
  DisplayListBounds bounds{start, start + request->length};
  RecordedList r{*request, 0, 0};
  // Each link goes through the bounds before it is followed, and the cap of 10000 groups ends a
  // chain that loops back on itself.
  for (const std::uint8_t* g = bounds.GroupAt(request->start); g != nullptr && r.groups < 10000;
       g = bounds.GroupAt(ReadU32LE(g + GROUP_NEXT))) {
    ++r.groups;
    DisplayRecordWalk walk(bounds, g);
    while (walk.Next() != nullptr) ++r.records;
  }
  g_recorder->lists.push_back(r);
  g_recorder->calls.push_back("list");
  return 0;
}

template <int N>
void FillTable(DriverTable& t) {
  // The defaults go in first so that the recording slots assigned below have the last word.
  FillDefaultDriverSlots(&t);
  t.slot[DISPLAY_SLOT_SET_MODE] = SetMode<N>;
  t.slot[DISPLAY_SLOT_FILL_SPANS] = FillSpans<N>;
  t.slot[DISPLAY_SLOT_DRAW_LINE] = DrawLine;
  t.slot[DISPLAY_SLOT_DRAW_TEXT] = DrawTextSlot;
  t.slot[DISPLAY_SLOT_DRAW_PICTURE] = DrawPicture;
  t.slot[DISPLAY_SLOT_DRAW_SPRITE] = DrawSprite;
  t.slot[DISPLAY_SLOT_PRESENT] = Present;
  t.slot[DISPLAY_SLOT_DRAW_POLYGON] = DrawPolygon;
  t.slot[DISPLAY_SLOT_DRAW_LIST] = DrawList;
}

}  // namespace

// The argument displays may be at most 2, the size of both mode and g_tables. Global records point
// into this object's mode array, so it must stay at its address while registered.
RecordingDisplay::RecordingDisplay(std::uint32_t flags, int displays) {
  g_recorder = this;
  ClearDriverClassTable();
  mode[0] = DisplayModeRecord{640, 480, 256, flags, 8, 1};
  mode[1] = DisplayModeRecord{320, 200, 256, flags, 8, 1};
  FillTable<0>(g_tables[0]);
  FillTable<1>(g_tables[1]);
  SelectedDriverCounts[DRIVER_CLASS_DISPLAY] = static_cast<std::uint8_t>(displays);
  for (int i = 0; i < displays; ++i) {
    RegisterDriverTable(&g_tables[i], DRIVER_CLASS_DISPLAY);
    DisplayRecords[i] = &mode[i];
    SelectedDriverLists[DRIVER_CLASS_DISPLAY][i] = static_cast<std::uint8_t>(i);
  }
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = 0;
}

RecordingDisplay::~RecordingDisplay() {
  ClearDriverClassTable();
  // These pointers aim into this object's mode array and would dangle once it is gone.
  for (auto& record : DisplayRecords) record = nullptr;
  SelectedDriverCounts[DRIVER_CLASS_DISPLAY] = 0;
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = 0;
  g_recorder = nullptr;
}

// Forgets the recorded requests but keeps the registration and mode records, so a test can look at
// one phase alone.
void RecordingDisplay::Clear() {
  calls.clear();
  spans.clear();
  lines.clear();
  texts.clear();
  polygons.clear();
  pictures.clear();
  sprites.clear();
  lists.clear();
  presents.clear();
}

RecordingDisplay& Recorder() { return *g_recorder; }
