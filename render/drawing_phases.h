// Hands the frame its drawing phases: the lists between views, the present,
// the backdrop, the end-of-frame flush and the frame's immediate texts.
#pragma once

// Stores the renderer's 2-D functions into the frame's table of phases
// (engine/frame_phases.h); start-up calls it once the displays are open.
void UseDrawingFramePhases();
