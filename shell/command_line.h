// The viewer's command line: the arguments the plug-in or a person hands the
// program, read as the program receives them.
//
//   [/plugin:<window> [/16bit]] <world file>
//
// The switches are matched case-sensitively, each a whole argument (digits
// that follow the window number are ignored). The world file is the rest of
// the arguments, joined by single blanks as a name with blanks that a person
// typed without quotes reached the program, quotes kept. Without "/plugin:"
// every argument is part of the world file, so "/16bit" alone is part of a
// name; "/16bit" is a switch only when a world file follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/path_map.h"

// The longest world file name kept, as long as a path may be on Linux; a
// longer one is refused rather than cut, since a cut name would open some
// other file.
constexpr std::size_t WORLD_PATH_LIMIT = MAX_PATH_TEXT;

struct ViewerCommandLine {
  bool pluginMode = false;
  std::uintptr_t hostWindow = 0;  // the plug-in window, 0 on the desktop
  std::string worldPath;          // empty: no world file
  bool pathTooLong = false;       // the named world file was longer than the limit
};

// Reads the arguments after the program name (argv[0]).
ViewerCommandLine ParseViewerArguments(int argc, const char* const* argv);
