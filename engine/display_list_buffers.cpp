// The memory of the three per-frame display lists: allocated at start-up,
// read by picking and binning, written by the renderer and the 2-D drawing.
#include "engine/display_list_buffers.h"

#include "little_endian.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"

std::uint8_t* DisplayListBuffers[DISPLAY_LIST_COUNT] = {};
std::uint8_t* DisplayListStarts[DISPLAY_LIST_COUNT] = {};
std::uint8_t* DisplayListCursors[DISPLAY_LIST_COUNT] = {};
std::int32_t DisplayListLimit = DISPLAY_LIST_LIMIT_DEFAULT;
std::int16_t PolygonPointSize = 10;

namespace {

// Each buffer as allocated and its size. DisplayListBuffers and
// DisplayListLimit are variables the frame and libraries can change, so the
// buffers' real extent is kept here and bounds every write and walk.
std::uint8_t* g_allocated[DISPLAY_LIST_COUNT] = {};
std::int32_t g_buffer_size = 0;
std::uint32_t g_generation = 1;

}  // namespace

std::int16_t AllocateDisplayLists(std::int32_t limit) {
  FreeDisplayLists();
  if (limit < DISPLAY_LIST_LIMIT_MIN) limit = DISPLAY_LIST_LIMIT_MIN;
  if (limit > 0x3FFFFFFF) return -1;
  for (int n = 0; n < DISPLAY_LIST_COUNT; ++n) {
    auto* buffer = static_cast<std::uint8_t*>(AllocateMemory(2 * limit));
    if (buffer == nullptr || !IsLowAddress(buffer, static_cast<std::size_t>(2) * limit)) {
      FreeMemory(buffer);
      FreeDisplayLists();
      return -1;
    }
    DisplayListBuffers[n] = buffer;
    g_allocated[n] = buffer;
  }
  DisplayListLimit = limit;
  g_buffer_size = 2 * limit;
  ++g_generation;
  for (int n = 0; n < DISPLAY_LIST_COUNT; ++n) {
    DisplayListStarts[n] = DisplayListBuffers[n];
    DisplayListCursors[n] = DisplayListBuffers[n];
    WriteU16LE(DisplayListBuffers[n], DRAW_END);
  }
  return 0;
}

void FreeDisplayLists() {
  for (int n = 0; n < DISPLAY_LIST_COUNT; ++n) {
    FreeMemory(g_allocated[n]);
    g_allocated[n] = nullptr;
    DisplayListBuffers[n] = nullptr;
    DisplayListStarts[n] = nullptr;
    DisplayListCursors[n] = nullptr;
  }
  g_buffer_size = 0;
  ++g_generation;
}

DisplayListBounds DisplayListBufferBounds(int list) {
  if (list < 0 || list >= DISPLAY_LIST_COUNT || g_allocated[list] == nullptr) return {};
  return DisplayListBounds{g_allocated[list], g_allocated[list] + g_buffer_size};
}

std::uint32_t DisplayListGeneration() { return g_generation; }

int DisplayListHolding(const void* p) {
  for (int n = 0; n < DISPLAY_LIST_COUNT; ++n) {
    if (DisplayListBufferBounds(n).Holds(p, 1)) return n;
  }
  return -1;
}

void SetPolygonPointSize(std::int32_t size) {
  if (size >= POLYGON_POINT_SIZE_MIN && size <= POLYGON_POINT_SIZE_MAX) {
    PolygonPointSize = static_cast<std::int16_t>(size);
  }
}
