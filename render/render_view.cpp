// View rendering: set-up and tree walk.
#include "render/render_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display_list.h"
#include "driver_records.h"
#include "engine/base/viewer_mode.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/engine_settings.h"
#include "engine/object_geometry.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "render/clipping.h"
#include "render/draw_2d.h"
#include "display_list.h"
#include "render/facets.h"
#include "render/lighting.h"
#include "render/render_state.h"
#include "render/shape_points.h"
#include "world/insert_world_bytes.h"
#include "world/layers.h"
#include "world/object_index.h"
#include "world/script_reach.h"
#include "world/shape_store.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"

std::uint8_t* RenderWritePosition = nullptr;

namespace {

constexpr std::uint8_t BYTE61_NEVER_CULLED = 0x04;
constexpr std::uint8_t BYTE61_NOT_WALKED = 0x10;
constexpr std::int32_t LIST_RESERVE = 5000;
// A group header has kind 0, its length at 2, the object number at 4, the object address at 6, the
// next group at 10, the previous at 14 and the first child group at 18. Records follow it up to a
// 0xFFFF word.
constexpr int GROUP_BYTES = 24;
// Bounds on a walk through world data that may be broken: no view visits
// more nodes or nests deeper than this.
constexpr int WALK_DEPTH_LIMIT = 512;
constexpr int WALK_NODE_LIMIT = 200000;

// RenderView zeroes both. g_depth falls again as each call returns, while g_nodes runs on through
// the two walks of a view.
int g_depth = 0;
int g_nodes = 0;

void PutWord(std::vector<std::uint8_t>& v, std::uint16_t w) {
  v.push_back(static_cast<std::uint8_t>(w));
  v.push_back(static_cast<std::uint8_t>(w >> 8));
}

void PutRecord(std::vector<std::uint8_t>& v, std::uint16_t kind, const std::vector<std::uint8_t>& body) {
  PutWord(v, kind);
  PutWord(v, static_cast<std::uint16_t>(body.size() + 4));
  v.insert(v.end(), body.begin(), body.end());
}

// The built-in marker shape drawn for shapeless objects.
const std::vector<std::uint8_t>& MarkerShape() {
  // Built once and kept, because DefaultShape and ShapeIndex hold addresses inside this run from
  // one view to the next.
  static const std::vector<std::uint8_t> run = [] {
    std::vector<std::uint8_t> v;
    std::vector<std::uint8_t> points;
    PutWord(points, 3);
    PutWord(points, 1);
    for (std::uint16_t towards : {3, 6, 0}) {
      PutWord(points, 2);
      PutWord(points, 2);
      PutWord(points, towards);
      points.push_back(3);
      points.push_back(0);
    }
    PutRecord(v, 0, points);
    static constexpr std::uint16_t kEdges[18][2] = {{2, 8}, {8, 10}, {10, 2}, {10, 9}, {9, 2}, {9, 8},
                                                     {3, 2}, {3, 1}, {1, 5}, {5, 7}, {7, 3}, {7, 6},
                                                     {5, 4}, {1, 0}, {2, 0}, {2, 6}, {0, 4}, {6, 4}};
    std::vector<std::uint8_t> edges;
    PutWord(edges, 18);
    for (const auto& e : kEdges) {
      PutWord(edges, e[0]);
      PutWord(edges, e[1]);
    }
    PutRecord(v, 1, edges);
    // Marks an edge taken from its end to its start. The second triangle, {2 | R, 3, 4}, runs from
    // 2 to 10, 10 to 9 and 9 to 2, and so closes.
    constexpr std::uint16_t R = 0x8000;
    const std::vector<std::vector<std::uint16_t>> triangles = {
        {0, 1, 2}, {2 | R, 3, 4}, {5, 0 | R, 4 | R}, {5 | R, 3 | R, 1 | R}};
    std::vector<std::uint8_t> facets;
    PutWord(facets, 16);
    for (std::uint16_t t = 0; t < 4; ++t) {
      facets.push_back(3);
      facets.push_back(0);
      PutWord(facets, static_cast<std::uint16_t>(t + 1));
      for (std::uint16_t r : triangles[t]) PutWord(facets, r);
    }
    for (std::uint16_t k = 0; k < 12; ++k) {
      facets.push_back(2);
      facets.push_back(0);
      PutWord(facets, static_cast<std::uint16_t>(5 + k));
      PutWord(facets, static_cast<std::uint16_t>(6 + k));
      PutWord(facets, static_cast<std::uint16_t>((6 + k) | R));
    }
    PutRecord(v, 2, facets);
    std::vector<std::uint8_t> colours(18, 8);
    for (int i = 0; i < 4; ++i) colours[i] = 2;
    PutRecord(v, 3, colours);
    std::vector<std::uint8_t> extent;
    for (int i = 0; i < 3; ++i) {
      PutWord(extent, 10000);
      PutWord(extent, 0);
    }
    PutRecord(v, 6, extent);
    PutWord(v, 0xFFFF);
    return v;
  }();
  return run;
}

// A run's view with its edge and facet lists, each checked against its
// record's length. `edgesBody` and `facetsBody` are record bodies (count
// first), null when absent.
ShapeView MakeShapeView(const std::uint8_t* run, std::uint32_t runLength, const std::uint8_t* edgesBody,
                        const std::uint8_t* facetsBody) {
  ShapeView s{};
  s.run = run;
  s.runLength = run != nullptr ? runLength : 0;
  if (edgesBody != nullptr) {
    // The body starts 4 bytes into the record, so the length word is 2 bytes before it. The
    // marker's 18 edges need 6 + 72 = 78 bytes, exactly its record's length; a count that needs
    // more leaves the list null.
    const std::uint16_t length = ReadU16LE(edgesBody - 2);
    const std::uint16_t count = ReadU16LE(edgesBody);
    if (length >= 6 && 6u + 4u * count <= length) {
      s.edges = edgesBody;  // moved past the count by the walk
      s.edgeCount = count;
    }
  }
  if (facetsBody != nullptr) {
    const std::uint16_t length = ReadU16LE(facetsBody - 2);
    if (length >= 6) {
      s.facets = facetsBody;
      s.facetBytes = length - 4u;
    }
  }
  return s;
}

// Gives the bytes from the run to the end of the used bank, an upper bound and not the run's own
// length. A run outside the bank gets 0, so FindShapeRecord finds nothing in it.
std::uint32_t ShapeRunLength(const std::uint8_t* run) {
  const std::uint8_t* bank = *ShapeBankFields.buffer;
  if (run == nullptr || bank == nullptr) return 0;
  const auto at = reinterpret_cast<std::uintptr_t>(run);
  const auto start = reinterpret_cast<std::uintptr_t>(bank);
  if (at < start || at - start >= *ShapeBankFields.used) return 0;
  return static_cast<std::uint32_t>(*ShapeBankFields.used - (at - start));
}

ShapeView ShapeOfRun(int n) {
  const auto* run = static_cast<const std::uint8_t*>(PointerFrom32(ShapeIndex.runs[n]));
  return MakeShapeView(run, ShapeRunLength(run), static_cast<const std::uint8_t*>(PointerFrom32(ShapeIndex.edges[n])),
                       static_cast<const std::uint8_t*>(PointerFrom32(ShapeIndex.facets[n])));
}

void SetUpDefaultShape() {
  if ((ViewFlags & VIEW_FLAG_MARKER_SHAPE) != 0) {
    const std::vector<std::uint8_t>& run = MarkerShape();
    // Each record's length leads to the next head, and 4 more bytes to its body. The point record
    // is 32 bytes long, so the edge body is at 36; the edge record's 78 bytes put the facet body
    // at 114.
    const std::uint8_t* edges = run.data() + ReadU16LE(run.data() + 2) + 4;
    const std::uint8_t* facets = edges - 4 + ReadU16LE(edges - 2) + 4;
    DefaultShape = MakeShapeView(run.data(), static_cast<std::uint32_t>(run.size()), edges, facets);
    std::uint32_t e = 0;
    std::uint32_t f = 0;
    if (TryAddress32(edges, &e) && TryAddress32(facets, &f)) {
      ShapeIndex.edges[0] = e;
      ShapeIndex.facets[0] = f;
    }
  } else {
    const std::uint8_t* bank = *ShapeBankFields.buffer;
    const std::uint8_t* run = bank != nullptr && *ShapeBankFields.used > 256 ? bank + 256 : nullptr;
    DefaultShape = MakeShapeView(run, ShapeRunLength(run), nullptr, nullptr);
    ShapeIndex.edges[0] = 0;
    ShapeIndex.facets[0] = 0;
  }
}

void WriteGroupHeader(std::uint8_t* at, std::uint16_t number, const std::uint8_t* object) {
  std::memset(at, 0, GROUP_BYTES);
  WriteU16LE(at + 2, GROUP_BYTES);
  WriteU16LE(at + 4, number);
  WriteU32LE(at + 6, object != nullptr ? Address32(object) : 0);
}

std::uint8_t* GroupNext(const std::uint8_t* group) {
  return static_cast<std::uint8_t*>(PointerFrom32(ReadU32LE(group + 10)));
}

std::uint8_t* ListLimit() {
  return DisplayListBuffers[0] != nullptr ? DisplayListBuffers[0] + DisplayListLimit : nullptr;
}

// A node is begun only while more than LIST_RESERVE bytes remain, as the size of its records is
// not known beforehand. With a limit of 6000, writing may begin at offsets 0 to 999. The limit is
// tested first so that the subtraction can't pass below the buffer.
bool SpaceLeft(const std::uint8_t* write) {
  const std::uint8_t* limit = ListLimit();
  return limit != nullptr && DisplayListLimit > LIST_RESERVE &&
         reinterpret_cast<std::uintptr_t>(write) <
             reinterpret_cast<std::uintptr_t>(limit) - LIST_RESERVE;
}

// True when some polygon-group record of the group holds an entry.
bool GroupHasPolygons(const std::uint8_t* group) {
  const std::uint8_t* at = group + GROUP_BYTES;
  while (at + 4 <= ListWriteLimit && ReadU16LE(at) != 0xFFFF) {
    const std::uint16_t length = ReadU16LE(at + 2);
    if (ReadU16LE(at) == 1 && length >= 6 && ReadU16LE(at + 4) != 0) return true;
    if (length < 4) break;
    at += length;
  }
  return false;
}

// The group's end mark.
std::uint8_t* GroupEnd(std::uint8_t* group) {
  std::uint8_t* at = group + GROUP_BYTES;
  while (at + 2 <= ListWriteLimit && ReadU16LE(at) != 0xFFFF) {
    const std::uint16_t length = ReadU16LE(at + 2);
    if (length < 4) break;
    at += length;
  }
  return at;
}

std::uint8_t* ObjectOf(std::uint16_t n) { return ObjectRecordByNumber(n); }

// Adds a level to RotationStack for an object that turns, with its pivot relative to the eye. The
// object's position must already be in AccumulatedPosition. False means that no level was added,
// for an unturned object or a full stack, and the caller must then not pop one.
bool PushRotation(const std::uint8_t* object) {
  const std::uint16_t n = ReadU16LE(object + OBJECT_NUMBER);
  const std::uint8_t* r = TurningRotation(n);
  if (r == nullptr || RotationDepth >= ROTATION_STACK_LIMIT) return false;
  const std::int32_t eye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
  std::int64_t d[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = std::int64_t{AccumulatedPosition[i]} - eye[i] + ReadI32LE(r + 18 + 4 * i);
  }
  // Only the outermost rotation picks the shift, so nested levels share one scale. It counts the
  // halvings that bring the summed distance and box reach to 18688 or less: 40000 goes to 20000,
  // then 10000, giving a shift of 2.
  if (RotationDepth == 0) {
    std::int64_t total = std::llabs(d[0]) + std::llabs(d[1]) + std::llabs(d[2]);
    for (int i = 0; i < 3; ++i) {
      const std::int64_t h = ReadI32LE(object + OBJECT_SIZE + 4 * i) >> 1;
      const std::int64_t c = ReadI32LE(r + 18 + 4 * i);
      total += h > c ? h - c : c;
    }
    ScaleShift = 0;
    while (total > 18688) {
      total >>= 1;
      ++ScaleShift;
    }
  }
  RotationLevel& level = RotationStack[RotationDepth];
  for (int i = 0; i < 3; ++i) level.pivot[i] = static_cast<std::int16_t>(d[i] >> std::min<std::uint16_t>(ScaleShift, 62));
  level.code = RotationMatrixB(ReadU16LE(r + 4), ReadU16LE(r + 6), ReadU16LE(r + 8), level.matrix);
  ++RotationDepth;
  return true;
}

// Works modulo 2^32, so the subtraction on leaving an object restores the exact position even
// where the addition wrapped.
void Accumulate(const std::uint8_t* object, int sign) {
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t p = static_cast<std::uint32_t>(ReadI32LE(object + OBJECT_POSITION + 4 * i));
    AccumulatedPosition[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(AccumulatedPosition[i]) +
                                                       (sign > 0 ? p : 0u - p));
  }
}

void SetUpShape(const std::uint8_t* object) {
  const std::uint16_t shape = ReadU16LE(object + OBJECT_SHAPE);
  if (shape != 0xFFFF) {
    const int n = shape + 1;
    CurrentShape = n < SHAPE_RUN_LIMIT ? ShapeOfRun(n) : ShapeView{};
    if (CurrentShape.run == nullptr) {
      CurrentShape.run = DefaultShape.run;
      CurrentShape.runLength = DefaultShape.runLength;
    }
  } else {
    CurrentShape = DefaultShape;
  }
  std::uint16_t points = 0;
  if (CurrentShape.run != nullptr && CurrentShape.runLength >= 8 && ReadU16LE(CurrentShape.run) == 0) {
    points = ReadU16LE(CurrentShape.run + 4);
  }
  // The eight box corners share PointBuffer with the shape's points, so 2040 points is the most
  // that fits. A larger shape is replaced by an empty view, for which no facets are prepared.
  if (points + 8 > POINT_BUFFER_SIZE || (CurrentShape.edges != nullptr && ReadU16LE(CurrentShape.edges) > 2048)) {
    CurrentShape = ShapeView{};
    return;
  }
  // Moves past the count only after the test above has read it. CurrentShape is a copy, so
  // DefaultShape keeps its own start for the next object.
  if (CurrentShape.edges != nullptr) CurrentShape.edges += 2;
}

std::uint16_t ShapePointCount() {
  if (CurrentShape.run != nullptr && CurrentShape.runLength >= 8 && ReadU16LE(CurrentShape.run) == 0) {
    return ReadU16LE(CurrentShape.run + 4);
  }
  return 0;
}

}  // namespace

// Picks which object of a detail chain stands in for the node, by the distance of the node's
// centre from the eye. The word at 12 of each detail record names the next object, and a record
// naming its own object ends the chain. Null means that none is near enough or that one has
// another parent, and WalkRenderTree then draws nothing for the node.
std::uint8_t* SelectLevelOfDetail(std::uint8_t* node) {
  const std::uint16_t number = ReadU16LE(node + OBJECT_NUMBER);
  const std::uint8_t* v = ObjectSlot(number, SLOT_DETAIL, 14);
  if (v == nullptr || ReadU16LE(v + 12) == number) return node;
  const std::int32_t size[3] = {ReadI32LE(node + OBJECT_SIZE), ReadI32LE(node + OBJECT_SIZE + 4),
                                ReadI32LE(node + OBJECT_SIZE + 8)};
  std::int32_t centre[3] = {size[0] >> 1, size[1] >> 1, size[2] >> 1};
  GetObjectWorldPosition(centre, number, 0, nullptr);
  std::int64_t d = std::llabs(std::int64_t{centre[0]} - CameraRecord.xview) +
                   std::llabs(std::int64_t{centre[1]} - CameraRecord.yview) +
                   std::llabs(std::int64_t{centre[2]} - CameraRecord.zview);
  // A zoom of 0 or below has no doubling that reaches 1.0: distances stay.
  std::int32_t z = CameraRecord.zoom;
  // Halves the distance once for each doubling the zoom needs to reach 16384: at 4096 a distance
  // of 8000 counts as 2000.
  while (z > 0 && z < 16384) {
    z *= 2;
    d >>= 1;
  }
  // Each positive step shortens the distance by a fifth, each negative one lengthens it by a
  // quarter: a bias of 2 takes 1000 to 640, a bias of -1 takes it to 1250.
  const int bias = std::clamp<int>(DetailBias, -10, 10);
  for (int i = 0; i < bias; ++i) d = (d * 4) / 5;
  for (int i = 0; i < -bias; ++i) d = (d * 5) >> 2;
  std::uint8_t* cur = node;
  std::uint16_t n = number;
  const std::uint32_t parent = ReadU32LE(node + OBJECT_PARENT);
  std::uint8_t* chosen = nullptr;
  for (int guard = 0; guard < OBJECT_NUMBER_LIMIT; ++guard) {
    if (n == 0) return chosen;
    std::uint32_t flags = ReadU32LE(cur + OBJECT_FLAGS);
    // Two limits keep the choice from flipping back and forth. With 1000 at offset 4 and 1200 at
    // 8, an object in use stays until 1200, while one marked as other detail is taken only below
    // 1000. An object with no detail record is taken at any distance. After the choice the loop
    // goes on to mark the rest of the chain, and the next view reads those marks.
    if (chosen != nullptr) {
      flags |= OBJECT_FLAG_OTHER_DETAIL;
    } else if (v == nullptr || d < ReadI32LE(v + 4) ||
               (d < ReadI32LE(v + 8) && (flags & OBJECT_FLAG_OTHER_DETAIL) == 0)) {
      chosen = cur;
      flags &= ~OBJECT_FLAG_OTHER_DETAIL;
    } else {
      flags |= OBJECT_FLAG_OTHER_DETAIL;
    }
    WriteU32LE(cur + OBJECT_FLAGS, flags);
    if (v == nullptr || ReadU16LE(v + 12) == n) return chosen;
    n = ReadU16LE(v + 12);
    if (n == 0 || n >= OBJECT_NUMBER_LIMIT) return chosen;
    cur = ObjectOf(n);
    if (cur == nullptr) return chosen;
    if (ReadU32LE(cur + OBJECT_PARENT) != parent) return nullptr;
    v = ObjectSlot(n, SLOT_DETAIL, 14);
  }
  return chosen;
}

// Must follow the facet step, because it takes its anchor from the points written into the group's
// first polygon record. It appends a sprite, a text or both, then shifts them together towards the
// window.
void AddObjectLabel(std::uint8_t* group) {
  const std::uint8_t* r = ObjectSlot(CurrentObject, SLOT_LABEL, 22);
  if (r == nullptr || RenderWritePosition == nullptr) return;
  std::int32_t s = ReadI16LE(r + 8);
  if (const std::uint8_t* map = ObjectSlot(CurrentObject, SLOT_TEXTURE_MAP, 6)) {
    // A texture map redirects the number: index 2 needs a record of 12 bytes and is read from
    // offset 10. A negative number becomes 0, which means no sprite, and one past the map's count
    // is used as it is.
    if (s < 0) {
      s = 0;
    } else if (s < ReadU16LE(map + 4) && 6u + 2u * (s + 1) <= RecordLength(map)) {
      s = ReadI16LE(map + 6 + 2 * s);
    }
  }
  const int display = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  const SpritePlacement* sprites =
      display >= 0 && display < DRIVERS_PER_CLASS ? WorldSpritePlacements[display] : nullptr;
  const bool spriteUsable = s > 0 && s < WorldSpriteCount && sprites != nullptr;
  // The text pointer is the world's to set: only a text its scripts may read
  // is drawn.
  const char* text = TextScriptsMayRead(ReadU32LE(r + LABEL_TEXT_POINTER));
  if (!spriteUsable && text == nullptr) return;
  // The first polygon-group record gives the anchor.
  const std::uint8_t* record = group + GROUP_BYTES;
  while (record + 4 <= ListWriteLimit && ReadU16LE(record) != 0xFFFF && ReadU16LE(record) != 1) {
    if (ReadU16LE(record + 2) < 4) return;
    record += ReadU16LE(record + 2);
  }
  if (record + 6 > ListWriteLimit || ReadU16LE(record) != 1) return;
  const int ps = std::clamp<int>(PolygonPointSize, 4, 20);
  std::int32_t minX = 0x7FFF, minY = 0x7FFF, maxX = -0x8000, maxY = -0x8000;
  bool any = false;
  const std::uint8_t* recordEnd = record + ReadU16LE(record + 2);
  const std::uint8_t* entry = record + 6;
  for (std::uint16_t i = 0; i < ReadU16LE(record + 4) && entry + 6 <= recordEnd; ++i) {
    const std::uint16_t count = ReadU16LE(entry + 4) & 0x7FFF;
    const std::uint32_t bytes = 6u + std::uint32_t{count} * ps;
    if ((entry[2] & FACET_RUN_HEADER) == 0) {
      for (std::uint16_t k = 0; k < count && entry + 6 + ps * (k + 1) <= recordEnd; ++k) {
        const std::int16_t x = ReadI16LE(entry + 6 + ps * k);
        const std::int16_t y = ReadI16LE(entry + 8 + ps * k);
        minX = std::min<std::int32_t>(minX, x);
        maxX = std::max<std::int32_t>(maxX, x);
        minY = std::min<std::int32_t>(minY, y);
        maxY = std::max<std::int32_t>(maxY, y);
        any = true;
      }
    }
    entry += bytes;
  }
  if (!any || maxX <= 0) return;
  const std::int32_t cx = (maxX + minX + 1) >> 1;
  const std::int32_t cy = (maxY + minY + 1) >> 1;
  std::int32_t left = 0x7FFF, top = 0x7FFF, right = -32767, bottom = -32767;
  std::uint8_t* spriteRecord = nullptr;
  std::uint8_t* textRecord = nullptr;
  std::uint8_t* write = RenderWritePosition;
  // Leaves 2 bytes for the end mark that follows each added record. It reads the current write
  // position, so the text is measured against the room left after the sprite.
  auto room = [&](std::uint32_t bytes) {
    return ListWriteLimit != nullptr && static_cast<std::size_t>(ListWriteLimit - write) >= bytes + 2;
  };
  if (spriteUsable) {
    const SpritePlacement& p = sprites[s];
    if (p.width <= 2u * CameraRecord.xwinsize && p.height <= 2u * CameraRecord.ywinsize && room(26)) {
      spriteRecord = write;
      WriteU16LE(write, 3);
      WriteU16LE(write + 2, 26);
      SpritePlacement placed = p;
      placed.x = static_cast<std::uint16_t>(cx + ReadI16LE(r + 4));
      placed.y = static_cast<std::uint16_t>(cy + ReadI16LE(r + 6));
      placed.shown = SPRITE_SHOWN_AT_PRESENT;
      placed.saveArea = 0;
      std::memcpy(write + 4, &placed, sizeof placed);
      write += 26;
      WriteU16LE(write, 0xFFFF);
      GroupFlag = 1;
      left = static_cast<std::int16_t>(placed.x) - p.hotSpotX;
      top = static_cast<std::int16_t>(placed.y) - p.hotSpotY;
      right = left + p.width;
      bottom = top + p.height;
    }
  }
  if (text != nullptr) {
    // A longer text is cut to what a record can hold.
    const std::size_t length = strnlen(text, 255);
    const std::uint32_t bytes = 21u + static_cast<std::uint32_t>(length) + 1u;
    if (room(bytes)) {
      textRecord = write;
      WriteU16LE(write, 2);
      WriteU16LE(write + 2, static_cast<std::uint16_t>(bytes));
      std::uint8_t* params = write + 4;
      WriteU16LE(params, static_cast<std::uint16_t>(cx + ReadI16LE(r + 10)));
      WriteU16LE(params + 2, static_cast<std::uint16_t>(cy + ReadI16LE(r + 12)));
      WriteU16LE(params + 4, 0);
      WriteU16LE(params + 6, 1);
      WriteU16LE(params + 8, 0xFFFF);
      params[10] = r[20];
      params[11] = r[21];
      WriteU32LE(params + 12, Address32(write + 21));
      params[16] = 0;
      std::memcpy(write + 21, text, length);
      write[21 + length] = 0;
      write += bytes;
      WriteU16LE(write, 0xFFFF);
      GroupFlag = 1;
      const auto argument = reinterpret_cast<DriverWord>(params);
      // params[16] is 0 for this call, whose answer is read as the text's extent, and 2 in the
      // record left in the list. An answer of 0, or the argument handed back, supplies no extent.
      const DriverWord answer = CallCurrentDisplay(DISPLAY_SLOT_DRAW_TEXT, params);
      if (answer != 0 && answer != argument) {
        const auto* extent = reinterpret_cast<const std::uint8_t*>(answer);
        const std::int16_t el = ReadI16LE(extent);
        const std::int16_t et = ReadI16LE(extent + 2);
        left = std::min<std::int32_t>(left, el);
        top = std::min<std::int32_t>(top, et);
        right = std::max<std::int32_t>(right, el + ReadU16LE(extent + 4));
        bottom = std::max<std::int32_t>(bottom, et + ReadU16LE(extent + 6));
      }
      params[16] = 2;
    }
  }
  RenderWritePosition = write;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  // The tests on the right and bottom come last and win when the box overhangs both sides. With
  // the window's right edge at 319 and the box ending at 330, dx is -11 for sprite and text alike.
  if (left < CameraRecord.winleft) dx = CameraRecord.winleft - left;
  if (top < CameraRecord.wintop) dy = CameraRecord.wintop - top;
  if (right > CameraRecord.winright) dx = CameraRecord.winright - right;
  if (bottom > CameraRecord.winbottom) dy = CameraRecord.winbottom - bottom;
  auto move = [&](std::uint8_t* at) {
    WriteU16LE(at, static_cast<std::uint16_t>(ReadI16LE(at) + dx));
    WriteU16LE(at + 2, static_cast<std::uint16_t>(ReadI16LE(at + 2) + dy));
  };
  if (spriteRecord != nullptr) move(spriteRecord + 4);
  if (textRecord != nullptr) move(textRecord + 4);
}

// Writes groups for the siblings from `first` on, linked both ways, and puts a node's children
// after its own records through a recursive call. *cursor comes in as the write position and goes
// back moved. The result is the number of nodes kept, by which a parent decides whether its child
// link stands. The shared position, rotation depth and point state belong to the node in hand, so
// the steps below depend on their order.
std::int16_t WalkRenderTree(std::uint8_t* first, std::uint8_t** cursor, std::uint16_t hidden) {
  std::int16_t count = 0;
  std::uint8_t* previous = nullptr;
  std::uint8_t* write = *cursor;
  if (++g_depth > WALK_DEPTH_LIMIT) {
    --g_depth;
    return 0;
  }
  // Steps from `node`, not from the detail variant `o`, so the choice of a variant doesn't change
  // which siblings are visited.
  for (std::uint8_t* node = ObjectRecordInWorld(first) ? first : nullptr; node != nullptr;
       node = LinkedObject(node, ReadI32LE(node + OBJECT_SIBLING))) {
    if (++g_nodes > WALK_NODE_LIMIT) break;
    const std::uint32_t nodeFlags = ReadU32LE(node + OBJECT_FLAGS);
    const bool invisible = (nodeFlags & OBJECT_FLAG_INVISIBLE) != 0;
    const bool notWalked = (node[OBJECT_OPTION_BYTE_61] & BYTE61_NOT_WALKED) != 0;
    std::uint8_t* o = nullptr;
    bool ordinary = false;
    if (!invisible && !notWalked && hidden == 0) {
      o = SelectLevelOfDetail(node);
      ordinary = o != nullptr && SpaceLeft(write);
    }
    if (!ordinary) {
      // A visible node that has no variant or no room is skipped here. Only invisible nodes and
      // those below them go on, and only if the view shows hidden objects; they get boxes but no
      // shape.
      if (!((invisible || hidden != 0) && (ViewFlags & VIEW_FLAG_SHOW_HIDDEN) != 0)) continue;
      o = SelectLevelOfDetail(node);
      if (o == nullptr || !SpaceLeft(write)) continue;
    }
    const std::uint16_t number = ReadU16LE(o + OBJECT_NUMBER);
    CurrentObject = number;
    CurrentObjectRecord = o;
    PointCursor = 0;
    if (ordinary) {
      CurrentBendRecord = ObjectSlot(number, SLOT_BENDS, 6);
      CurrentAnimationRecord = ObjectSlot(number, SLOT_ANIMATION, 4);
      SetUpShape(o);
    }
    // The position must be added before the rotation, whose pivot is measured from it, and both
    // before the corners are made. The end of the loop undoes both, whether the node was culled or
    // not.
    Accumulate(o, 1);
    const bool pushed = PushRotation(o);
    const std::uint16_t corners = GetObjectBoxCorners(o, &PointCursor);
    // A nonzero low byte drops the node together with everything below it, since the children are
    // walked inside the branch that follows. The option bit exempts a node from this.
    const bool culled = (corners & 0xFF) != 0 && (o[OBJECT_OPTION_BYTE_61] & BYTE61_NEVER_CULLED) == 0;
    if (!culled) {
      ++count;
      std::uint16_t codes = 0;
      if (ordinary) codes = TransformShapePoints(&CurrentShape, &PointCursor);
      // Facet preparation is given &group and may move on to a further group, so the first is kept
      // for the emptiness test and the rewind below.
      std::uint8_t* firstGroup = write;
      std::uint8_t* group = write;
      WriteGroupHeader(group, number, o);
      if (previous != nullptr) {
        WriteU32LE(previous + 10, Address32(group));
        WriteU32LE(group + 14, Address32(previous));
      }
      write += GROUP_BYTES;
      const std::uint8_t* sort = ordinary ? ObjectSlot(number, SLOT_SORT, 6) : nullptr;
      if (sort != nullptr) {
        // Each source entry is 6 bytes, of which the word at 2 is copied. Five entries need a
        // source record of 36 bytes and make one of 14 here. The 8 in the room test is for the
        // empty polygon record and end mark that follow.
        std::uint16_t n = std::min<std::uint16_t>(ReadU16LE(sort + 4), (RecordLength(sort) - 6) / 6);
        // A sort list longer than the room left is cut to the room.
        const std::size_t room = static_cast<std::size_t>(ListWriteLimit - write);
        if (room < 4u + 2u * n + 8u) n = static_cast<std::uint16_t>(room > 12 ? (room - 12) / 2 : 0);
        WriteU16LE(write, 4);
        WriteU16LE(write + 2, static_cast<std::uint16_t>(4 + 2 * n));
        for (std::uint16_t i = 0; i < n; ++i) WriteU16LE(write + 4 + 2 * i, ReadU16LE(sort + 6 + 6 * i + 2));
        write += 4 + 2 * n;
      }
      WriteU16LE(write, 1);
      WriteU16LE(write + 2, 6);
      WriteU16LE(write + 4, 0);
      write += 6;
      WriteU16LE(write, 0xFFFF);
      GroupFlag = 0;
      // A hidden layer skips the object's own drawing only; its children are still walked below.
      if (!LayerHidden(ReadU16LE(o + OBJECT_LAYER))) {
        RenderWritePosition = write;
        if (ordinary) {
          if (CurrentShape.facets != nullptr && CurrentShape.edges != nullptr) {
            if ((codes >> 8) == 0) {
              PrepareShapeFacetsUnclipped(CurrentShape.facets, CurrentShape.edges, &RenderWritePosition, &group,
                                          ShapePointCount());
            } else {
              PrepareShapeFacets(CurrentShape.facets, CurrentShape.edges, &RenderWritePosition, &group);
            }
          }
          DrawObjectBoxes(o, group, 0);
          AddObjectLabel(group);
        } else {
          DrawObjectBoxes(o, group, 1);
        }
        write = RenderWritePosition;
      }
      // Copied now because the recursive call below clears GroupFlag for each child it starts to
      // write.
      const bool groupFlag = GroupFlag != 0;
      write = GroupEnd(group) + 2;
      const std::int32_t childOffset = ReadI32LE(o + OBJECT_CHILD);
      std::uint8_t* child = LinkedObject(o, childOffset);
      if (child != nullptr) {
        // The link is set before the walk and cleared again if no child was kept. Children of an
        // outlined node get a nonzero `hidden`, so they are handled as outlines too.
        WriteU32LE(group + 18, Address32(write));
        WriteU16LE(write, 0xFFFF);
        if (WalkRenderTree(child, &write, ordinary ? 0 : 1) == 0) WriteU32LE(group + 18, 0);
      }
      // An ordinary node with no child group, no polygon and a clear GroupFlag is taken out:
      // writing goes back to its first group, the previous sibling's link is cleared and the count
      // drops. Outlined nodes stay.
      bool empty = ordinary && ReadU32LE(group + 18) == 0 && !groupFlag;
      for (std::uint8_t* g = firstGroup; empty && g != nullptr; g = g == group ? nullptr : GroupNext(g)) {
        if (GroupHasPolygons(g)) empty = false;
      }
      if (empty) {
        write = firstGroup;
        if (previous != nullptr) WriteU32LE(previous + 10, 0);
        --count;
      } else {
        previous = group;
      }
      WriteU16LE(write, 0xFFFF);
    }
    Accumulate(o, -1);
    if (pushed) --RotationDepth;
  }
  *cursor = write;
  --g_depth;
  return count;
}

// Sets up the lists, the eye, the view matrix and the lights before it walks the tree, because
// drawing reads them. The root's children go into the list first and the root's siblings after
// them; if the siblings wrote anything, both parts are handed to BinObjectsByBounds. It stops
// after resetting the lists if list 0 has no buffer or the limit is under 64 bytes.
void RenderView(std::uint8_t* root) {
  if (ViewModeByte != VIEW_MODE_OBJECT_EDITING) SetUpDefaultShape();
  for (int n = 0; n < DISPLAY_LIST_COUNT; ++n) {
    DisplayListCursors[n] = DisplayListBuffers[n];
    if (DisplayListBuffers[n] != nullptr) WriteU16LE(DisplayListBuffers[n], 0xFFFF);
  }
  std::uint8_t* list = DisplayListBuffers[0];
  if (list == nullptr || DisplayListLimit < 64) return;
  // Writing stops at the end of the buffer that holds the list (list 0 may be
  // in its buffer's spare half); without known bounds, at one list's limit.
  const DisplayListBounds bounds = DisplayListBufferBounds(FRAME_LIST);
  ListWriteLimit = bounds.Holds(list, 1) ? const_cast<std::uint8_t*>(bounds.end) : list + DisplayListLimit;
  // The list opens with a group that belongs to no object; its child link leads to firstStart, 26
  // bytes in, where the objects' groups begin.
  WriteGroupHeader(list, 0, nullptr);
  WriteU16LE(list + GROUP_BYTES, 0xFFFF);
  std::uint8_t* firstStart = list + GROUP_BYTES + 2;
  WriteU32LE(list + 18, Address32(firstStart));
  WriteU16LE(firstStart, 0xFFFF);
  DisplayListCursors[0] = firstStart;
  const bool haveRoot = ObjectRecordInWorld(root);
  std::uint16_t ridden = 0xFFFF;
  if (StationInRange(CurrentStation)) ridden = WorldViewpointObject(StationViewpoints[CurrentStation]);
  // A display driver that renders views itself gets the root, the ridden object and the addresses
  // of the shape lists and the list cursor, in 18 packed bytes. Nothing below is done in that
  // case.
  if ((CurrentDisplayFlags() & DISPLAY_MODE_RENDERS_VIEWS) != 0) {
    static std::uint8_t request[18];
    WriteU32LE(request, haveRoot ? Address32(root) : 0);
    WriteU16LE(request + 4, ridden);
    WriteU32LE(request + 6, Address32(&ShapeIndex.edges[0]));
    WriteU32LE(request + 10, Address32(&ShapeIndex.facets[0]));
    WriteU32LE(request + 14, Address32(&DisplayListCursors[0]));
    CallCurrentDisplay(DISPLAY_SLOT_RENDER_VIEW, request);
    return;
  }
  RotationDepth = 0;
  AccumulatedPosition[0] = AccumulatedPosition[1] = AccumulatedPosition[2] = 0;
  PolygonSkipCounter = 0;
  TriangleCount = 0;
  BoxFlag = 0;
  BoxesDoneThisView = 0;
  g_depth = 0;
  g_nodes = 0;
  std::int32_t eye[3] = {CameraRecord.xvoff, CameraRecord.yvoff, CameraRecord.zvoff};
  // The offsets are in the ridden object's own space and are carried to the world here, along with
  // its angles. Without a ridden object, shown by 0xFFFF, they serve as world co-ordinates and the
  // angles stay 0. A nonzero OrthoDepth leaves the ridden object out altogether.
  if (OrthoDepth == 0) {
    std::uint16_t angles[3] = {0, 0, 0};
    if (ridden != 0xFFFF) GetObjectWorldPosition(eye, ridden, CameraRecord.vplock, angles);
    CameraRecord.xviewr = angles[0];
    CameraRecord.yviewr = angles[1];
    CameraRecord.zviewr = angles[2];
  } else {
    CameraRecord.xviewr = CameraRecord.yviewr = CameraRecord.zviewr = 0;
  }
  CameraRecord.xview = eye[0];
  CameraRecord.yview = eye[1];
  CameraRecord.zview = eye[2];
  std::int16_t b[MATRIX_ELEMENTS];
  std::int16_t c[MATRIX_ELEMENTS];
  RotationMatrix(CameraRecord.xviewr, CameraRecord.yviewr, CameraRecord.zviewr, b);
  RotationMatrix(CameraRecord.xvroff, CameraRecord.yvroff, CameraRecord.zvroff, c);
  const std::int16_t s[MATRIX_ELEMENTS] = {static_cast<std::int16_t>(CameraRecord.xscale), 0, 0, 0,
                                           static_cast<std::int16_t>(CameraRecord.yscale), 0, 0, 0, 16384};
  // The view's own turn is combined with the ridden object's angles first, then x and y are
  // scaled; the third factor, 16384, is 1.0 and leaves depth as it is. The second call writes its
  // result over one of its operands.
  MultiplyMatrices(c, b, ViewMatrix);
  MultiplyMatrices(s, ViewMatrix, ViewMatrix);
  if ((ViewFlags & VIEW_FLAG_SHADING) != 0) {
    // The count is cleared first, so a missing or too short bank doesn't leave the last view's
    // lights in force.
    LightCount = 0;
    const std::uint8_t* bank = *WorldBankFields.buffer;
    if (bank != nullptr && *WorldBankFields.used >= 256 + OBJECT_RECORD_SIZE) CollectLights(bank + 256);
  }
  ScaleShift = 0;
  std::uint8_t* cursor = DisplayListCursors[0];
  std::uint8_t* child = haveRoot ? LinkedObject(root, ReadI32LE(root + OBJECT_CHILD)) : nullptr;
  if (child != nullptr) WalkRenderTree(child, &cursor, 0);
  // With nothing written, an empty group is put in, so that the first part of the list still holds
  // one group and secondStart lies past it.
  if (cursor == firstStart) {
    WriteGroupHeader(cursor, 0, nullptr);
    WriteU16LE(cursor + GROUP_BYTES, 0xFFFF);
    cursor += GROUP_BYTES + 2;
    WriteU16LE(cursor, 0xFFFF);
  }
  std::uint8_t* secondStart = cursor;
  if (std::uint8_t* sibling = haveRoot ? LinkedObject(root, ReadI32LE(root + OBJECT_SIBLING)) : nullptr) {
    WalkRenderTree(sibling, &cursor, 0);
    if (cursor != secondStart) {
      // The binning writes its copies of straddling groups at the list's
      // write cursor, which must be where this walk ended.
      DisplayListCursors[0] = cursor;
      BinObjectsByBounds(firstStart, secondStart);
      cursor = DisplayListCursors[0];
    }
  }
  DisplayListCursors[0] = cursor;
}
