// The renderer's phases of one view in the shape the frame calls them.
#pragma once

#include <cstdint>

// Sorts this view's frame list; list 0 then starts at the sorted group.
void SortFrameList();
// The facets drawn in the last frame.
std::uint32_t FacetsDrawn();
