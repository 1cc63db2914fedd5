// How the viewer is put together: the one place that fills every table of
// functions, hook and service slot of the viewer, in the order start-up needs
// them, and the list of what is not built yet.
#pragma once

#include <cstddef>

// Joins the subsystems of the viewer. Called once, first thing in the
// viewer's run (and by tests that start the engine as the viewer does).
void AssembleViewer();

// A hook, phase or slot that keeps its default because what serves it is not
// built yet: the table entry ("Table.entry", or "service slot N") and what
// it waits for.
struct NotBuiltEntry {
  const char* entry;
  const char* waitsFor;
};
extern const NotBuiltEntry ViewerNotBuilt[];
extern const std::size_t ViewerNotBuiltCount;
