// The installer's entry point: everything else is in the installer library.
#include <csignal>
#include <string>

#include "installer/install_window.h"
#include "installer/installer_assembly.h"
#include "platform/library.h"
#include "platform/path_map.h"

int main(int argc, char** argv) {
  // The log also goes to standard output; a reader of it that went away
  // must not end an installation halfway.
  std::signal(SIGPIPE, SIG_IGN);
  AssembleInstaller();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  char folder[260];
  if (!UnmapPath(ProgramFolderPath(), folder, sizeof folder)) folder[0] = 0;
  std::string program = std::string(folder) + "\\SETARA.EXE";
  return RunInstaller(program.c_str(), commandLine.c_str());
}
