#include "shell/viewer_assembly.h"

#include "dialogue/dialogue_index.h"
#include "dialogue/saved_dialogues.h"
#include "dialogue/world_dialogue.h"
#include "engine/base/alert_box.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/frame_phases.h"
#include "engine/viewpoints.h"
#include "render/drawing_phases.h"
#include "render/render_phases.h"
#include "world/instantiate.h"

void AssembleViewer() {
  // The leaf services, which know nothing of the engine above them.
  AlertReleaseHeldKeys = ReleaseHeldKeys;

  // A new display mode refits the viewpoints.
  DriverEnv.refitViewsToDisplay = RefitViewsToDisplay;

  // The frame's drawing.
  UseRenderFramePhases();
  UseDrawingFramePhases();

  // The dialogue system: the open dialogues are closed and opened again
  // around a change of the display mode, setting up a world closes the
  // dialogue chain that holds the focus, and the frame's timing display is
  // a dialogue.
  DriverEnv.saveOpenDialogues = SaveDialoguesForDisplayChange;
  DriverEnv.reopenDialogues = ReopenDialoguesAfterDisplayChange;
  WorldSetup.closeFocusedChain = CloseFocusedChain;
  FrameCalls.openTimingDialogue = OpenTimingDialogue;
  FrameCalls.closeTimingDialogue = CloseTimingDialogue;
  FrameCalls.timingTemplate = TimingTextTemplate;
}
