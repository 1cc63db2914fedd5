/*
 * Splits the arguments into the optional plug-in switches, consumed from the front, and a world
 * path joined from whatever remains.
 */
#include "shell/command_line.h"

#include <cstring>

namespace {

constexpr char kPluginSwitch[] = "/plugin:";
constexpr char kSixteenBitSwitch[] = "/16bit";

// The plug-in window named after "/plugin:", 0 for a number too large for a
// window id of ours.
std::uintptr_t WindowNumber(const char* digits) {
  std::uintptr_t window = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
    // Stops long numbers before they grow further; one that passes the limit on its last digit,
    // such as 4294967296, is caught by the return below. No digits give 0.
    if (window > 0xFFFFFFFFu) return 0;
    window = window * 10 + static_cast<std::uintptr_t>(*p - '0');
  }
  return window <= 0xFFFFFFFFu ? window : 0;
}

}  // namespace

ViewerCommandLine ParseViewerArguments(int argc, const char* const* argv) {
  ViewerCommandLine result;
  int at = 1;
  auto argument = [&](int i) { return i < argc && argv[i] != nullptr ? argv[i] : ""; };
  if (argc > at && std::strncmp(argument(at), kPluginSwitch, std::strlen(kPluginSwitch)) == 0) {
    result.pluginMode = true;
    result.hostWindow = WindowNumber(argument(at) + std::strlen(kPluginSwitch));
    ++at;
    // Skipped only if another argument follows; as the last argument it becomes the world path.
    if (at + 1 < argc && std::strcmp(argument(at), kSixteenBitSwitch) == 0) ++at;
  }
  std::string path;
  for (int i = at; i < argc; ++i) {
    if (i > at) path.push_back(' ');
    path.append(argument(i));
    // Tested after each append, so joining stops early, and worldPath stays empty beside
    // pathTooLong.
    if (path.size() > WORLD_PATH_LIMIT) {
      result.pathTooLong = true;
      return result;
    }
  }
  result.worldPath = std::move(path);
  return result;
}
