#include "shell/viewer_assembly.h"

#include "engine/base/alert_box.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/viewpoints.h"
#include "render/drawing_phases.h"
#include "render/render_phases.h"
#include "script/script_files.h"
#include "script/script_messages.h"
#include "world/instantiate.h"

void AssembleViewer() {
  // The leaf services, which know nothing of the engine above them.
  AlertReleaseHeldKeys = ReleaseHeldKeys;

  // A new display mode refits the viewpoints.
  DriverEnv.refitViewsToDisplay = RefitViewsToDisplay;

  // The frame's drawing.
  UseRenderFramePhases();
  UseDrawingFramePhases();

  // World set-up closes the scripts' file streams and empties their messages.
  WorldSetup.closeScriptFiles = CloseScriptFiles;
  WorldSetup.resetScriptPools = ResetScriptMessages;
}
