// The Active Viewpoints dialog: a small modeless window listing the world's
// available viewpoints; selecting a line switches the view to it at once
// while the world keeps running.
#pragma once

#include "platform/dialog.h"

// "Select Viewpoint...": opens the dialog, or refills and raises the open one.
void OnSelectViewpoint();
// Rebuilds the list from the frame's available viewpoints.
void FillViewpointList();
// The open dialog, null when none (for tests).
Dialog* ViewpointsDialog();
// The viewpoint each line shows, ended by -1.
extern int ViewpointOfRow[101];
