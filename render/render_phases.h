// Hands the frame the renderer's phases of one view.
#pragma once

// Stores RenderView, the draw-order sort (after which list 0 starts at its
// root group) and the count of facets drawn into FrameCalls.
void UseRenderFramePhases();
