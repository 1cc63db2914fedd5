// ORVNP: the plug-in bridge. A link and its target frame go to the plug-in
// window, which asks the browser to open them. The link comes from a world,
// so only the schemes the desktop bridge allows are passed on: a script link
// opened in the page would run with the page's rights.
#include <cstdint>

#include "platform/desktop_link.h"
#include "platform/window_message.h"

extern "C" __attribute__((visibility("default"))) std::int16_t LinkTo(const char* url,
                                                                       const char* target,
                                                                       std::uintptr_t window) {
  if (!IsAllowedLinkScheme(url)) return 0;
  // Sealed with the viewer's link of the run: the plug-in window knows the
  // link comes from the viewer it started.
  return SendUrlToPluginWindow(window, url, target, ProcessLink()) ? 1 : 0;
}
