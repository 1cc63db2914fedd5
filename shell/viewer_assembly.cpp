#include "shell/viewer_assembly.h"

#include "dialogue/dialogue_entry.h"
#include "engine/base/alert_box.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_startup.h"
#include "engine/frame_phases.h"
#include "engine/viewpoints.h"
#include "render/drawing_phases.h"
#include "render/render_phases.h"
#include "script/dde_client.h"
#include "script/script_machine.h"
#include "script/script_windows.h"
#include "shell/dde_filter.h"
#include "shell/main_frame.h"

void AssembleViewer() {
  // The leaf services, which know nothing of the engine above them.
  AlertReleaseHeldKeys = ReleaseHeldKeys;

  // A new display mode refits the viewpoints.
  DriverEnv.refitViewsToDisplay = RefitViewsToDisplay;

  // The frame's drawing.
  UseRenderFramePhases();
  UseDrawingFramePhases();

  // The script windows, shown by the frame when a script printed or failed.
  FrameCalls.showScriptWindows = ShowPendingScriptWindows;
  // Shutdown frees the text the dialogues copied.
  EngineStartup.freeClipboard = [] { CopyToClipboardBuffer(nullptr, -1); };

  // The scripts' DDE client: the main frame is its window, and the filter of
  // the message pump completes its conversations. Start-up empties its
  // tables; every world set-up closes its conversations.
  DdeClient.clientWindow = [] { return static_cast<std::uintptr_t>(FrameWindowHandle); };
  DdeClient.filter = FilterDdeMessage;
  EngineStartup.clearDdeTables = ClearDdeTables;
  SetScriptResetHook(ResetDdeClient);
}
