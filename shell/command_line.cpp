#include "shell/command_line.h"

#include <cstring>

namespace {

constexpr char kPluginSwitch[] = "/plugin:";
constexpr char kSixteenBitSwitch[] = "/16bit ";

std::size_t SkipBlanks(const std::string& text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

}  // namespace

ViewerCommandLine ParseViewerCommandLine(const std::string& line) {
  ViewerCommandLine result;
  std::size_t at = 0;
  if (line.compare(0, std::strlen(kPluginSwitch), kPluginSwitch) == 0) {
    result.pluginMode = true;
    at = std::strlen(kPluginSwitch);
    std::uintptr_t window = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
      // A handle wider than an X11 window id is no window of ours.
      if (window > 0xFFFFFFFFu) break;
      window = window * 10 + static_cast<std::uintptr_t>(line[at] - '0');
      ++at;
    }
    result.hostWindow = window <= 0xFFFFFFFFu ? window : 0;
    // The world file follows only after a blank.
    while (at < line.size() && line[at] != ' ') ++at;
    if (at >= line.size()) return result;
    at = SkipBlanks(line, at);
    if (line.compare(at, std::strlen(kSixteenBitSwitch), kSixteenBitSwitch) == 0) {
      at = SkipBlanks(line, at + std::strlen(kSixteenBitSwitch));
    }
  }
  std::string path = line.substr(at);
  if (path.size() > WORLD_PATH_LIMIT) {
    result.pathTooLong = true;
    return result;
  }
  result.worldPath = std::move(path);
  return result;
}

std::string JoinCommandArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(' ');
    line.append(argv[i] != nullptr ? argv[i] : "");
  }
  return line;
}
