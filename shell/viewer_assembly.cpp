#include "shell/viewer_assembly.h"

#include "engine/base/alert_box.h"
#include "engine/driver_open.h"

void AssembleViewer() {
  // The leaf services, which know nothing of the engine above them.
  AlertReleaseHeldKeys = ReleaseHeldKeys;
}
