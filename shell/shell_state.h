// The desktop shell's process-wide state, and what it takes of engine parts
// that are reached through links rather than direct calls.
#pragma once

#include <cstdint>

#include "engine/base/shell_services.h"
#include "platform/path_map.h"
#include "platform/window_message.h"

// 1 when started with "/plugin:", the plug-in window then in HostWindowHandle
// (service slot 504).
extern int PluginMode;
extern WindowHandle HostWindowHandle;
// The shell must not step or paint the world while this is set: from the
// start of the start-up until the view takes the started world
// (BeginViewing), and while the world loader works. One flag with the
// loader's.
extern std::uint32_t& ShellBusy;
// Set by the world's pause command, cleared by a left or right press in the
// view.
extern int WorldPaused;
// Main-loop passes made while the world was not paused.
extern std::uint32_t FramesSincePaint;
// The name the file-information dialogue shows.
extern const char* CurrentWorldName;
// The frame's and the view's windows (service slots 495 and 496).
extern WindowHandle MainWindowHandle;
extern WindowHandle ViewWindowHandle;
// The display driver's output device context, read back each time the view
// is fitted to its display mode, for libraries that draw beside the driver.
extern std::uint32_t DisplayOutputContext;

// Engine services the shell calls that live in parts of the viewer built
// apart from it. A null entry is a step that does nothing.
struct ShellEngineLinks {
  // The world's initial pointer flags (the view copies them, less the
  // capture bits, into the pointer state); null: the pointer state is kept.
  std::uint32_t* initialPointerFlags;
  // The object under the pointer, 0 for none.
  std::uint16_t (*pickObjectAt)(int x, int y);
  // The web-link hover over the picked object.
  void (*updateHyperlinkHover)(std::uint16_t object);
  // The movement bar's drag.
  void (*pollMoveBarDrag)();
  // Asks whether to save modified settings: the answer (a DIALOGUE_RESULT;
  // DIALOGUE_RESULT_CANCEL keeps the world), -1 when the question could not
  // be shown.
  int (*saveDirtySettings)();
  // Saving the preferences part and the system resources part (the settings
  // the popup menu's "Save Settings..." writes besides the world).
  void (*savePreferences)();
  void (*saveSystemResources)();
  // The setup sheet, opened at a page (above 10: the page last shown).
  void (*runSetupSheet)(int page);
  // The user pressed a key or a pointer button in the view (the world's
  // own window, never a message a world can send itself).
  void (*userActedInView)();
};
extern ShellEngineLinks ShellEngine;
