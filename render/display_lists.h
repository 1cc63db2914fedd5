// Building the viewer's three per-frame display lists record by record and
// drawing them. Their memory and numbers are engine/display_list_buffers.h;
// the records themselves are display_list.h.
#pragma once

#include <cstdint>

#include "display_list.h"
#include "engine/display_list_buffers.h"

// A list is drawn and emptied before a record would bring it this close to
// its limit.
constexpr std::int32_t DISPLAY_LIST_MARGIN = 1000;
// An open entry group record is extended while it stays within this length.
constexpr std::int32_t ENTRY_GROUP_MAX_LENGTH = 65000;

// Shared by the 3-D pipeline (counts marked facets up) and the drawing of
// entries (counts them down); an entry is drawn while it is 0 or below.
extern std::int16_t PolygonSkipCounter;
// The one span list of every software fill.
extern SpanList SharedSpanList;

// The frame's handling of the lists between views: lists 1 and 2 start at
// their cursors, so that only what is queued from here on belongs to the
// view; KeepPointerViewList keeps list 0 of the view under the pointer (its
// start and buffer) and gives the views that follow the spare half of the
// buffer; RestorePointerViewList puts the kept list back at the frame's end.
void StartViewDisplayLists();
void KeepPointerViewList();
void RestorePointerViewList();
// Forgets the open group header and group records of a list (as drawing and
// emptying it does), e.g. after its cursor was moved back to its buffer.
void ForgetOpenDrawGroup(std::int16_t list);

// Appends one record or entry to list `list` (0..2), drawing and emptying the
// list first when it would come within 1000 bytes of its limit; a nonzero
// `flush` draws and empties the list afterwards. Null data or zero length
// appends nothing: (-1, null, 0, 1, list) only flushes. Kind 2 takes a
// TextDrawParams (length 17) and copies its characters; kind 3 any bytes;
// kinds 1 and 5 a PolygonEntry with its points; kinds 6 and 7 a
// RectangleEntry. A record that cannot fit the list's buffer is refused.
// Service slot 325.
void AddDrawCommand(std::int16_t kind, const void* data, std::uint16_t length, std::uint8_t flush,
                    std::int16_t list);

// AddDrawCommand of a text record whose characters are copied from `text`:
// the request's own address field is only kept (0 when the text lies where
// a 32-bit field cannot name it).
void AddTextCommand(const TextDrawParams& request, const char* text, std::uint8_t flush, std::int16_t list);

// Draws a chain of groups (a list or a sub-tree) now. A group that lies in
// none of the three buffers draws nothing. Service slot 10.
void DrawDisplayList(const void* firstGroup);

// The end-of-frame drawing: the view overlay into list 2, then list 1, list 0
// and list 2 in that order. Lists 1 and 2 are emptied; list 0 is kept.
void FlushDrawLists();
