#include "shell/viewer_main.h"

#include <cstdio>
#include <cstring>

#include "engine/engine_startup.h"
#include "platform/window_message.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/view_engine.h"
#include "shell/viewer_assembly.h"

namespace {

// What `orvane --help` prints: a person starting the viewer from a shell
// expects the usual answer rather than a search for a world called "--help".
constexpr char kUsage[] =
    "Usage: orvane [WORLD]\n"
    "Shows and runs the virtual world WORLD: a world file (.ZWD), a compressed\n"
    "world (.ZWC) or a configuration part; without one, the built-in world.\n"
    "The browser plug-in starts the viewer as: orvane /plugin:WINDOW [/16bit] WORLD\n"
    "Options:\n"
    "  --help  show this text and end\n";

}  // namespace

int RunViewer(int argc, const char* const* argv) {
  if (argc == 2 && argv[1] != nullptr && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The command line, read once: the plug-in's switches and the world, which
  // is handed on as it was given.
  const ViewerCommandLine command = ParseViewerArguments(argc, argv);
  // The plug-in that started us handed over the run's secret: only messages
  // sealed with it are the plug-in's. Otherwise the viewer makes its own.
  TakeInheritedLinkSecret();
  ProcessLink();

  // 1. Every hook, frame phase and service slot joined to its part.
  AssembleViewer();
  // 2. The frame and its view, not yet shown: the engine's display draws into
  //    the view's window.
  static CWinZWDApp app;
  if (!app.OpenWindows(command)) return 1;
  // 3. The engine on the world the command line names (or the built-in one),
  //    which checks it; its box has said why when it does not start.
  if (StartViewEngine(command.worldPath) == 0) {
    app.EndFailedStart();
    return 1;
  }
  // 4. The world: its objects, first viewpoint, start values and the
  //    libraries' start-up hook; then the view takes it.
  StartWorld();
  BeginViewing();
  // 5. The web link. Without it the main loop ends at once on the quit
  //    message its box left.
  if (ConnectWebLink()) {
    app.ShowWindows();
  } else {
    app.EndFailedStart();
  }
  // 6. The main loop, one world frame a pass.
  return app.Run();
}
