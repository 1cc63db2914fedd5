// ORVNET: the desktop bridge. A link goes to the desktop's opener as one
// argument; links of schemes other than http, https, mailto and ftp are not
// taken.
#include <cstdint>

#include "platform/desktop_link.h"

extern "C" __attribute__((visibility("default"))) std::int16_t LinkTo(const char* url, const char*,
                                                                       std::uintptr_t) {
  return OpenLinkOnDesktop(url) ? 1 : 0;
}
