// ORVNP: the plug-in bridge. A link and its target frame go to the plug-in
// window, which asks the browser to open them.
#include <cstdint>

#include "platform/window_message.h"

extern "C" __attribute__((visibility("default"))) std::int16_t LinkTo(const char* url,
                                                                       const char* target,
                                                                       std::uintptr_t window) {
  return SendUrlToPluginWindow(window, url, target) ? 1 : 0;
}
