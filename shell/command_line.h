// The viewer's command line: what the plug-in or a person hands the program.
//
//   [/plugin:<window> <blanks> [/16bit <blanks>]] <world file>
//
// The switches are matched case-sensitively; the world file is the rest taken
// whole, blanks included and quotes kept. Without "/plugin:" the whole line
// is the world file, so "/16bit " alone is part of a name.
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

ViewerCommandLine ParseViewerCommandLine(const std::string& line);

// The text after the program name, the arguments joined by single blanks as
// the classic platform hands a program its command line.
std::string JoinCommandArguments(int argc, const char* const* argv);
