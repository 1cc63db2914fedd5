/*
 * Makes the sort's result the start of the frame's list, unless it is null, and reports
 * TriangleCount.
 */
#include "render/render_phases.h"

#include "display_list.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"

void SortFrameList() {
  if (std::uint8_t* root = SortDisplayList()) DisplayListStarts[FRAME_LIST] = root;
}

std::uint32_t FacetsDrawn() { return TriangleCount; }
