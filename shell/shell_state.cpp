/*
 * Gives the shell's globals their starting values; ShellEngine begins with null links, each a
 * no-op until filled.
 */
#include "shell/shell_state.h"

int PluginMode = 0;
WindowHandle HostWindowHandle = 0;
std::uint32_t& ShellBusy = ViewBusy;
int WorldPaused = 0;
std::uint32_t FramesSincePaint = 0;
const char* CurrentWorldName = "UNKNOWN";
WindowHandle MainWindowHandle = 0;
WindowHandle ViewWindowHandle = 0;
std::uint32_t DisplayOutputContext = 0;
ShellEngineLinks ShellEngine = {};
