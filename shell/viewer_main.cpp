#include "shell/viewer_main.h"

#include <cstdio>
#include <cstring>

#include "platform/window_message.h"
#include "shell/application.h"
#include "shell/command_line.h"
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
  // The plug-in that started us handed over the run's secret: only messages
  // that carry it are the plug-in's. Otherwise the viewer makes its own.
  TakeInheritedLinkSecret();
  ProcessLinkSecret();
  AssembleViewer();
  static CWinZWDApp app;
  const std::string line = JoinCommandArguments(argc, argv);
  if (!app.InitInstance(line.c_str())) return 1;
  return app.Run();
}
