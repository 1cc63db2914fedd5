// How the viewer is put together: the one place that fills every table of
// functions, hook and service slot of the viewer, in the order start-up needs
// them, and the list of what is not built yet.
#pragma once

// Joins the subsystems of the viewer. Called once, first thing in the
// viewer's run (and by tests that start the engine as the viewer does).
void AssembleViewer();
