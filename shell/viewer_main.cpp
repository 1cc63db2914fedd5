#include "shell/viewer_main.h"

#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/viewer_assembly.h"

int RunViewer(int argc, const char* const* argv) {
  AssembleViewer();
  static CWinZWDApp app;
  const std::string line = JoinCommandArguments(argc, argv);
  if (!app.InitInstance(line.c_str())) return 1;
  return app.Run();
}
