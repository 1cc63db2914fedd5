// The memory of the viewer's three per-frame display lists: their buffers,
// where each list starts and ends, their size limit and the point size of
// their polygon entries. The engine allocates them at start-up; the renderer
// and the 2-D drawing write them, picking and binning read them. Drivers see
// none of this, only the record format of display_list.h.
#pragma once

#include <cstdint>

#include "display_list.h"

constexpr int DISPLAY_LIST_COUNT = 3;
constexpr std::int16_t FRAME_LIST = 0;     // the scene, then 2-D items
constexpr std::int16_t UNDERLAY_LIST = 1;  // drawn first
constexpr std::int16_t OVERLAY_LIST = 2;   // drawn last

constexpr std::int32_t DISPLAY_LIST_LIMIT_DEFAULT = 40000;
constexpr std::int32_t DISPLAY_LIST_LIMIT_MIN = 6000;

// Per list: its buffer (2 x DisplayListLimit bytes, service slot 181), where
// drawing begins (slot 182) and the write cursor, which always points at the
// u16 0xFFFF ending what was written (slot 183). The second half of list 0's
// buffer is a spare area for further views and modal dialogues.
extern std::uint8_t* DisplayListBuffers[DISPLAY_LIST_COUNT];
extern std::uint8_t* DisplayListStarts[DISPLAY_LIST_COUNT];
extern std::uint8_t* DisplayListCursors[DISPLAY_LIST_COUNT];
// The size limit of one list (service slot 184).
extern std::int32_t DisplayListLimit;
// Bytes per point of a PolygonEntry, 4 to 20.
extern std::int16_t PolygonPointSize;

// Allocates the three buffers for a limit (below 6000 counts as 6000) and
// points each list's start and cursor at an empty list in its buffer: 0, or
// -1 when memory is short (nothing is kept then).
std::int16_t AllocateDisplayLists(std::int32_t limit);
// Frees the buffers; every list is then absent and nothing is drawn.
void FreeDisplayLists();
// The bytes of the buffer that holds list `list` (empty bounds when absent).
DisplayListBounds DisplayListBufferBounds(int list);
// Counts allocations and frees of the buffers: whoever keeps state about the
// lists between calls forgets it when this changes.
std::uint32_t DisplayListGeneration();
// The buffer holding `p`: its list number, or -1 when p lies in none.
int DisplayListHolding(const void* p);
// Sets PolygonPointSize when `size` lies in 4..20; any other value is ignored.
void SetPolygonPointSize(std::int32_t size);
